#pragma once

// The files of an image series as one ZIP archive made in memory, which the page hands to the
// browser as one download. Written with minizip (zlib's contrib): JPEG files stored as they are,
// bitmap files deflated; each file named by the name part of its series name only, so that no
// name in the archive reaches outside the folder it is unpacked in.

#include <cstdint>
#include <string>
#include <vector>

#include "export/ImageFileWriters.h"
#include "base/Result.h"

namespace tarvomi::web {

class ZipArchive final : public SeriesOutput {
 public:
  ZipArchive() = default;
  ~ZipArchive() override;
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // Starts an empty archive; an archive begun before is dropped.
  Result<> Begin();
  Result<> WriteFile(const std::string& fileName, const std::vector<std::uint8_t>& bytes) override;
  // Ends the archive: its bytes hold the whole archive afterwards, the files written into it
  // are counted by Files.
  Result<> Finish();
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
  int Files() const { return files_; }
  // Drops the archive's bytes.
  void Clear();

 private:
  friend struct ArchiveFile;  // minizip's file functions over bytes_
  std::vector<std::uint8_t> bytes_;
  std::size_t position_ = 0;  // where minizip writes next; it moves back to complete a header
  bool failed_ = false;       // memory ran out
  void* zip_ = nullptr;
  int files_ = 0;
};

}  // namespace tarvomi::web
