#include "player/web/ZipArchive.h"

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <new>

#include "export/ExportNaming.h"

namespace tarvomi::web {

// minizip's file functions over the archive's bytes in memory.
struct ArchiveFile {
  static ZipArchive& Of(voidpf stream) { return *static_cast<ZipArchive*>(stream); }

  static voidpf ZCALLBACK Open(voidpf opaque, const void*, int) { return opaque; }

  static uLong ZCALLBACK Read(voidpf, voidpf, void*, uLong) {
    return 0;  // an archive being written is never read back
  }

  static uLong ZCALLBACK Write(voidpf, voidpf stream, const void* buffer, uLong size) {
    ZipArchive& archive = Of(stream);
    try {
      const std::size_t end = archive.position_ + size;
      if (end < archive.position_) throw std::bad_alloc();  // past the address space
      if (end > archive.bytes_.size()) archive.bytes_.resize(end);
      std::memcpy(archive.bytes_.data() + archive.position_, buffer, size);
      archive.position_ = end;
      return size;
    } catch (const std::bad_alloc&) {
      archive.failed_ = true;
      return 0;
    }
  }

  static ZPOS64_T ZCALLBACK Tell(voidpf, voidpf stream) { return Of(stream).position_; }

  static long ZCALLBACK Seek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    ZipArchive& archive = Of(stream);
    const std::uint64_t base = origin == ZLIB_FILEFUNC_SEEK_SET   ? 0
                               : origin == ZLIB_FILEFUNC_SEEK_CUR ? archive.position_
                                                                  : archive.bytes_.size();
    if (base + offset > archive.bytes_.size()) return -1;
    archive.position_ = static_cast<std::size_t>(base + offset);
    return 0;
  }

  static int ZCALLBACK Close(voidpf, voidpf) { return 0; }

  static int ZCALLBACK Error(voidpf, voidpf stream) { return Of(stream).failed_ ? 1 : 0; }
};

namespace {

zip_fileinfo Now() {
  zip_fileinfo info{};
  const std::time_t now = std::time(nullptr);
  if (const std::tm* local = std::localtime(&now)) {
    info.tmz_date = tm_zip{local->tm_sec,  local->tm_min, local->tm_hour,
                           local->tm_mday, local->tm_mon, local->tm_year};
  }
  return info;
}

}  // namespace

ZipArchive::~ZipArchive() {
  Clear();
}

void ZipArchive::Clear() {
  if (zip_ != nullptr) zipClose(zip_, nullptr);
  zip_ = nullptr;
  bytes_ = {};
  position_ = 0;
  failed_ = false;
  files_ = 0;
}

Result<> ZipArchive::Begin() {
  Clear();
  zlib_filefunc64_def functions{
      ArchiveFile::Open, ArchiveFile::Read,  ArchiveFile::Write, ArchiveFile::Tell,
      ArchiveFile::Seek, ArchiveFile::Close, ArchiveFile::Error, this};
  zip_ = zipOpen2_64("archive.zip", APPEND_STATUS_CREATE, nullptr, &functions);
  if (zip_ == nullptr) return Failure("the archive could not be started");
  return {};
}

Result<> ZipArchive::WriteFile(const std::string& fileName,
                               const std::vector<std::uint8_t>& bytes) {
  if (zip_ == nullptr) return Failure("no archive is being written");
  const std::string name = NamePart(fileName);
  const bool jpeg = name.ends_with(".jpg");
  zip_fileinfo info = Now();
  // Made on a Unix system, as a regular file readable by all: tools then take the name's UTF-8
  // mark as it is (for an MS-DOS entry some convert the name from a DOS code page first) and
  // give the file ordinary permissions.
  constexpr unsigned long kMadeBy = (3u << 8) | 20u;  // Unix, format version 2.0
  info.external_fa = 0100644ul << 16;
  const int large = bytes.size() >= 0xffffffffu ? 1 : 0;
  // A name beyond ASCII is marked as UTF-8 (general purpose bit 11), as unzip tools expect;
  // without the mark they read it in an old code page.
  const bool ascii = std::all_of(name.begin(), name.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  constexpr unsigned long kUtf8Name = 1u << 11;
  bool written =
      zipOpenNewFileInZip4_64(zip_, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                              jpeg ? 0 : Z_DEFLATED, jpeg ? 0 : Z_DEFAULT_COMPRESSION, /*raw=*/0,
                              -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, /*password=*/nullptr,
                              0, kMadeBy, ascii ? 0 : kUtf8Name, large) == ZIP_OK;
  for (std::size_t at = 0; written && at < bytes.size();) {
    const auto piece = static_cast<unsigned>(std::min<std::size_t>(bytes.size() - at, 1u << 30));
    written = zipWriteInFileInZip(zip_, bytes.data() + at, piece) == ZIP_OK;
    at += piece;
  }
  written = zipCloseFileInZip(zip_) == ZIP_OK && written;
  if (!written) {
    return Failure(failed_ ? "not enough memory for the archive" : "the archive could not take it");
  }
  ++files_;
  return {};
}

Result<> ZipArchive::Finish() {
  if (zip_ == nullptr) return Failure("no archive is being written");
  const bool closed = zipClose(zip_, nullptr) == ZIP_OK;
  zip_ = nullptr;
  if (!closed || failed_) return Failure("not enough memory for the archive");
  return {};
}

}  // namespace tarvomi::web
