/*
 * Encodes 15-bit pictures as 16-bit bitmaps or as JPEG files and writes them to disk through
 * ReplacingFile. The overloads for Bitmap15 and BitmapRecord differ in how they fetch line y; they
 * pass that as a callable to EncodeBitmapLines or EncodeJpeg, which do the work. Bitmaps are
 * written either from such an encoded buffer or, in WriteBitmapFile, from a list of spans over the
 * frame's own lines. Both routes take their header from BitmapHeaders and must yield the same
 * bytes. File writes run inside Written, which turns system errors and failed allocations into
 * results.
 */
#include "export/ImageFileWriters.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <system_error>
#include <vector>

#include "export/JpegCompress.h"
#include "export/ReplacingFile.h"

namespace tarvomi {
namespace {

// Runs a write through ReplacingFile, whose failures are exceptions inside this library; they
// leave it as results: the system's error and its own words, without the file's name, which
// the caller adds once.
template <typename Write>
Result<> Written(Write write) {
  try {
    write();
    return {};
  } catch (const std::system_error& failure) {
    return Failure{failure.code()};
  } catch (const std::bad_alloc&) {
    return Failure{"not enough memory"};
  }
}

void PutLittleEndian16(std::uint8_t* out, std::uint32_t value) {
  out[0] = static_cast<std::uint8_t>(value);
  out[1] = static_cast<std::uint8_t>(value >> 8);
}

void PutLittleEndian32(std::uint8_t* out, std::uint32_t value) {
  PutLittleEndian16(out, value & 0xFFFF);
  PutLittleEndian16(out + 2, value >> 16);
}

// 5-bit channel values expanded to 8 bits: the top three bits repeated below.
constexpr std::array<std::uint8_t, 32> kChannelTo8Bits = [] {
  std::array<std::uint8_t, 32> table{};
  for (unsigned value = 0; value < 32; ++value) {
    // For example, 19 gives 152 + 4 = 156 and 31 gives 248 + 7 = 255, so full intensity stays full
    // and 0 stays 0.
    table[value] = static_cast<std::uint8_t>(value << 3 | value >> 2);
  }
  return table;
}();

}  // namespace

namespace {

// The 54 bytes of headers of a 16-bit bitmap file of `width` x `height` pixels.
std::array<std::uint8_t, 54> BitmapHeaders(std::uint32_t width, std::uint32_t height) {
  // Rounds the row up to a multiple of four: width 3 needs 6 bytes and takes 8, width 4 takes
  // exactly 8. WriteBitmapFile and EncodeBitmapLines work out the padding for themselves and must
  // agree with this.
  const std::uint32_t rowBytes = (width * 2 + 3) & ~3u;
  const std::uint32_t imageBytes = rowBytes * height;
  constexpr std::uint32_t kHeaders = 14 + 40;
  std::array<std::uint8_t, 54> headers{};
  std::uint8_t* h = headers.data();
  h[0] = 'B';  // bfType
  h[1] = 'M';
  PutLittleEndian32(h + 2, kHeaders + imageBytes);  // bfSize
  PutLittleEndian32(h + 6, 0);                      // bfReserved1, bfReserved2
  PutLittleEndian32(h + 10, kHeaders);              // bfOffBits
  PutLittleEndian32(h + 14, 40);                    // biSize
  PutLittleEndian32(h + 18, width);                 // biWidth
  PutLittleEndian32(h + 22, height);                // biHeight: positive, rows bottom-up
  PutLittleEndian16(h + 26, 1);                     // biPlanes
  PutLittleEndian16(h + 28, 16);                    // biBitCount
  PutLittleEndian32(h + 30, 0);                     // biCompression: BI_RGB, 5-5-5
  PutLittleEndian32(h + 34, imageBytes);            // biSizeImage
  PutLittleEndian32(h + 38, 0);                     // biXPelsPerMeter
  PutLittleEndian32(h + 42, 0);                     // biYPelsPerMeter
  PutLittleEndian32(h + 46, 0);                     // biClrUsed
  PutLittleEndian32(h + 50, 0);                     // biClrImportant
  return headers;
}

}  // namespace

Result<> WriteBitmapFile(const BitmapRecord& frame, std::int32_t width, std::int32_t height,
                         const std::string& fileName) {
  return Written([&] {
    const auto w = static_cast<std::uint32_t>(width);
    const auto h = static_cast<std::uint32_t>(height);
    const std::array<std::uint8_t, 54> headers = BitmapHeaders(w, h);
    static constexpr std::array<std::uint8_t, 2> kPadding{};
    // A pixel takes two bytes, so only an odd width needs padding, and then exactly two bytes, the
    // size of kPadding.
    const bool padded = (w * 2) % 4 != 0;
    // The spans own nothing: headers, kPadding and the frame's lines must stay alive and unchanged
    // until WriteGathered returns.
    std::vector<std::span<const std::uint8_t>> pieces;
    pieces.reserve(1 + static_cast<std::size_t>(h) * (padded ? 2 : 1));
    pieces.emplace_back(headers);
    // Last line first, since the file stores its rows bottom-up. The test comes before the
    // decrement, so the body sees y from h - 1 down to 0, and a height of 0 leaves the headers
    // alone.
    for (std::uint32_t y = h; y-- > 0;) {
      // The pixels are host-order words, little-endian on every host this builds for.
      pieces.emplace_back(reinterpret_cast<const std::uint8_t*>(frame.Lines[y]), w * 2);
      if (padded) pieces.emplace_back(kPadding);
    }
    ReplacingFile file{FilePathFromBytes(fileName)};
    file.WriteGathered(pieces);
    // Reached only when the write threw nothing; an exception skips the commit and goes to
    // Written.
    file.Commit();
  });
}

namespace {

// The bitmap file of a picture whose line y is `lineOf(y)` (host-order words, little-endian on
// every host this builds for), rows bottom-up, each padded to four bytes.
template <typename LineOf>
void EncodeBitmapLines(std::int32_t pictureWidth, std::int32_t pictureHeight, LineOf lineOf,
                       std::vector<std::uint8_t>& file) {
  const auto width = static_cast<std::uint32_t>(pictureWidth);
  const auto height = static_cast<std::uint32_t>(pictureHeight);
  const std::uint32_t rowBytes = (width * 2 + 3) & ~3u;
  const std::array<std::uint8_t, 54> headers = BitmapHeaders(width, height);
  // Widened to size_t before multiplying. A reused buffer can still hold bytes of the previous
  // frame, so the code below has to set the whole file, padding included.
  file.resize(headers.size() + std::size_t{rowBytes} * height);
  std::copy(headers.begin(), headers.end(), file.begin());
  std::uint8_t* rows = file.data() + headers.size();
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint8_t* row = rows + std::size_t{height - 1 - y} * rowBytes;
    std::memcpy(row, lineOf(static_cast<std::int32_t>(y)), width * 2);
    std::memset(row + width * 2, 0, rowBytes - width * 2);  // the row's padding
  }
}

}  // namespace

void EncodeBitmapFile(const BitmapRecord& frame, std::int32_t width, std::int32_t height,
                      std::vector<std::uint8_t>& file) {
  EncodeBitmapLines(
      width, height, [&frame](std::int32_t y) { return frame.Lines[static_cast<std::size_t>(y)]; },
      file);
}

Result<> SeriesOutput::WriteBitmap(const BitmapRecord& frame, std::int32_t width,
                                   std::int32_t height, const std::string& fileName) {
  try {
    // bitmap_ is shared by successive calls, so two calls on one object must not overlap. The
    // encoding runs outside Written, hence the separate catch for a failed allocation.
    EncodeBitmapFile(frame, width, height, bitmap_);
  } catch (const std::bad_alloc&) {
    return Failure("not enough memory");
  }
  return WriteFile(fileName, bitmap_);
}

std::vector<std::uint8_t> EncodeBitmapFile(const Bitmap15& bitmap) {
  std::vector<std::uint8_t> file;
  EncodeBitmapFile(bitmap, file);
  return file;
}

void EncodeBitmapFile(const Bitmap15& bitmap, std::vector<std::uint8_t>& file) {
  EncodeBitmapLines(
      bitmap.Width(), bitmap.Height(), [&bitmap](std::int32_t y) { return bitmap.Line(y); }, file);
}

namespace {

// The JPEG file of a picture whose line y is `lineOf(y)`.
template <typename LineOf>
Result<> EncodeJpeg(std::int32_t pictureWidth, std::int32_t pictureHeight, LineOf lineOf,
                    int quality, std::vector<std::uint8_t>& jpeg,
                    std::vector<std::uint8_t>* rgbBuffer) {
  const auto width = static_cast<std::size_t>(pictureWidth);
  const auto height = static_cast<std::size_t>(pictureHeight);
  std::vector<std::uint8_t> local;
  std::vector<std::uint8_t>& rgb = rgbBuffer != nullptr ? *rgbBuffer : local;
  rgb.resize(width * height * 3);
  std::uint8_t* out = rgb.data();
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint16_t* line = lineOf(static_cast<std::int32_t>(y));
    for (std::size_t x = 0; x < width; ++x) {
      // Red is in bits 10 to 14, green in 5 to 9 and blue in 0 to 4; bit 15 is ignored. The three
      // writes follow the byte order TarvomiCompressJpeg expects.
      const std::uint16_t pixel = line[x];
      *out++ = kChannelTo8Bits[(pixel >> 10) & 31];
      *out++ = kChannelTo8Bits[(pixel >> 5) & 31];
      *out++ = kChannelTo8Bits[pixel & 31];
    }
  }
  TarvomiJpegBuffer compressed{};
  char message[200] = {};
  // The C function releases its own buffer before it returns 0, so there is nothing to free on
  // this path.
  if (TarvomiCompressJpeg(rgb.data(), pictureWidth, pictureHeight, quality, &compressed, message,
                          sizeof message) == 0) {
    return Failure{message};
  }
  // Takes ownership before the assign, which can throw when memory runs out. The buffer came from
  // malloc, so it has to go back through free.
  const std::unique_ptr<unsigned char, decltype(&std::free)> owner(compressed.data, &std::free);
  jpeg.assign(compressed.data, compressed.data + compressed.size);
  return {};
}

}  // namespace

Result<> EncodeJpegFile(const Bitmap15& bitmap, int quality, std::vector<std::uint8_t>& jpeg,
                        std::vector<std::uint8_t>* rgb) {
  return EncodeJpeg(
      bitmap.Width(), bitmap.Height(), [&bitmap](std::int32_t y) { return bitmap.Line(y); },
      quality, jpeg, rgb);
}

Result<> EncodeJpegFile(const BitmapRecord& frame, std::int32_t width, std::int32_t height,
                        int quality, std::vector<std::uint8_t>& jpeg,
                        std::vector<std::uint8_t>* rgb) {
  return EncodeJpeg(
      width, height,
      [&frame](std::int32_t y) {
        return static_cast<const std::uint16_t*>(frame.Lines[static_cast<std::size_t>(y)]);
      },
      quality, jpeg, rgb);
}

Result<> WriteWholeFile(const std::string& fileName, const std::vector<std::uint8_t>& bytes) {
  return Written([&] {
    ReplacingFile file{FilePathFromBytes(fileName)};
    file.Write(bytes);
    file.Commit();
  });
}

Result<> SaveBitmapFile(const Bitmap15& bitmap, const std::string& fileName) {
  return WriteWholeFile(fileName, EncodeBitmapFile(bitmap));
}

Result<> SaveJpegFile(const Bitmap15& bitmap, std::uint8_t quality, const std::string& fileName) {
  std::vector<std::uint8_t> jpeg;
  // Encodes completely in memory first, so a picture that fails to encode does not touch an
  // existing file.
  if (Result<> encoded = EncodeJpegFile(bitmap, quality, jpeg); !encoded) return encoded;
  return WriteWholeFile(fileName, jpeg);
}

}  // namespace tarvomi
