#pragma once

// The two image files of an export: a Windows bitmap of 16 bits per pixel, and a JPEG.

#include <cstdint>
#include <string>
#include <vector>

#include "export/ExportNaming.h"
#include "frames/Bitmap15.h"
#include "frames/BitmapRecord.h"
#include "base/Result.h"

namespace tarvomi {

// The bitmap file of a 15-bit picture: a 14-byte file header "BM", a 40-byte information
// header, 16 bits per pixel without compression, colour table or masks, rows bottom-up padded
// to 4 bytes, each pixel the picture's 15-bit word little-endian. 54 + 2788 x 713 =
// 1,987,898 bytes for 1393 x 713.
std::vector<std::uint8_t> EncodeBitmapFile(const Bitmap15& bitmap);
// The same into `file`, whose memory is reused: a series encodes frame after frame without
// touching fresh memory.
void EncodeBitmapFile(const Bitmap15& bitmap, std::vector<std::uint8_t>& file);

// The JPEG file of a 15-bit picture, its channels expanded to 8 bits by copying their top three
// bits below them (31 becomes 255, as a 24-bit screen shows it): the library's defaults for RGB
// input, quality `quality` with baseline tables, the floating-point DCT, sequential, all tables
// written. A failure carries the library's message. `rgb`, when given, holds the 24-bit
// picture handed to the library, its memory reused from one frame to the next.
Result<> EncodeJpegFile(const Bitmap15& bitmap, int quality, std::vector<std::uint8_t>& jpeg,
                        std::vector<std::uint8_t>* rgb = nullptr);
// The same of a frame record of `width` x `height` pixels, read where it lies.
Result<> EncodeJpegFile(const BitmapRecord& frame, std::int32_t width, std::int32_t height,
                        int quality, std::vector<std::uint8_t>& jpeg,
                        std::vector<std::uint8_t>* rgb = nullptr);

// Writes the bitmap file of a frame record of `width` x `height` pixels straight from its
// lines, which become the file's rows without being copied (EncodeBitmapFile's bytes).
Result<> WriteBitmapFile(const BitmapRecord& frame, std::int32_t width, std::int32_t height,
                         const std::string& fileName);

// The same bytes as WriteBitmapFile's, into `file`.
void EncodeBitmapFile(const BitmapRecord& frame, std::int32_t width, std::int32_t height,
                      std::vector<std::uint8_t>& file);

// Creates or replaces the file with all bytes, whole or not at all (ReplacingFile): an old file
// of that name survives a failure, whose message names the file and the system's cause.
Result<> WriteWholeFile(const std::string& fileName, const std::vector<std::uint8_t>& bytes);

// Where the files of an image series go: the file system (FileSeriesOutput), or an archive the
// browser player hands to the browser as one download.
class SeriesOutput {
 public:
  virtual ~SeriesOutput() = default;
  // Writes the file whole, or says why it could not.
  virtual Result<> WriteFile(const std::string& fileName,
                             const std::vector<std::uint8_t>& bytes) = 0;
  // The bitmap file of a frame record of `width` x `height` pixels; by default encoded
  // (EncodeBitmapFile) and written with WriteFile.
  virtual Result<> WriteBitmap(const BitmapRecord& frame, std::int32_t width, std::int32_t height,
                               const std::string& fileName);

 private:
  std::vector<std::uint8_t> bitmap_;  // the default WriteBitmap's file, its memory reused
};

// Files created or replaced whole (WriteWholeFile); bitmap files written straight from the
// frame's lines (WriteBitmapFile).
class FileSeriesOutput final : public SeriesOutput {
 public:
  Result<> WriteFile(const std::string& fileName, const std::vector<std::uint8_t>& bytes) override {
    return WriteWholeFile(fileName, bytes);
  }
  Result<> WriteBitmap(const BitmapRecord& frame, std::int32_t width, std::int32_t height,
                       const std::string& fileName) override {
    return WriteBitmapFile(frame, width, height, fileName);
  }
};

// Where the export reports a file it could not write: a message box in the window, a line on
// stderr in the tool.
class ExportFailureReporter {
 public:
  virtual ~ExportFailureReporter() = default;
  virtual void ReportSaveFailure(ImageFileFormat format, const std::string& fileName,
                                 const std::string& reason) = 0;
};

// Write the picture as one file.
Result<> SaveBitmapFile(const Bitmap15& bitmap, const std::string& fileName);
Result<> SaveJpegFile(const Bitmap15& bitmap, std::uint8_t quality, const std::string& fileName);

}  // namespace tarvomi
