// Writes the window's icon as a Windows icon file (.ico) for the Windows player's resources, so
// that Explorer shows the picture the window shows, at the sizes it asks for: 16, 32 and 48
// pixels as 32-bit bitmaps (bottom-up BGRA with an AND mask, all opaque) and 256 pixels as a PNG
// image, as icon files hold that size. The larger sizes repeat each pixel of the 16-pixel
// picture, which keeps its hard edges.
// Usage: write-window-icon OUT.ico

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

#include "playback/Glyphs.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void Put16(Bytes& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void Put32(Bytes& out, std::uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

void Put32BigEndian(Bytes& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The icon's pixel at (x, y) of a `side`-pixel image: 0xRRGGBB.
std::uint32_t PixelAt(const tarvomi::GlyphPicture& icon, std::uint32_t side, std::uint32_t x,
                      std::uint32_t y) {
  const auto source = static_cast<std::uint32_t>(icon.Side);
  return icon.Pixels[(y * source / side) * source + x * source / side];
}

// A bitmap image: its information header, the pixels bottom-up, the mask.
Bytes BitmapImage(const tarvomi::GlyphPicture& icon, std::uint32_t side) {
  const std::uint32_t maskRow = ((side + 31) / 32) * 4;  // 1 bit a pixel, rows of 4 bytes
  Bytes image;
  Put32(image, 40);  // a bitmap information header, its height counting the mask
  Put32(image, side);
  Put32(image, side * 2);
  Put16(image, 1);
  Put16(image, 32);
  for (int i = 0; i < 6; ++i) Put32(image, 0);  // no compression; sizes and colours unstated
  for (std::uint32_t y = side; y-- > 0;) {
    for (std::uint32_t x = 0; x < side; ++x) {
      Put32(image, PixelAt(icon, side, x, y) | 0xFF000000u);  // 0xAARRGGBB is BGRA in memory
    }
  }
  image.insert(image.end(), std::size_t{maskRow} * side, 0);  // opaque everywhere
  return image;
}

void PutChunk(Bytes& png, const char* type, const Bytes& data) {
  Put32BigEndian(png, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  const uLong crc = crc32(0, png.data() + start, static_cast<uInt>(png.size() - start));
  Put32BigEndian(png, static_cast<std::uint32_t>(crc));
}

// A PNG image: 8-bit RGB, each line without a filter, deflated by zlib.
Bytes PngImage(const tarvomi::GlyphPicture& icon, std::uint32_t side) {
  Bytes raw;
  for (std::uint32_t y = 0; y < side; ++y) {
    raw.push_back(0);  // filter type: none
    for (std::uint32_t x = 0; x < side; ++x) {
      const std::uint32_t pixel = PixelAt(icon, side, x, y);
      raw.push_back(static_cast<std::uint8_t>(pixel >> 16));
      raw.push_back(static_cast<std::uint8_t>(pixel >> 8));
      raw.push_back(static_cast<std::uint8_t>(pixel));
    }
  }
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  Bytes packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()),
                Z_BEST_COMPRESSION) != Z_OK) {
    return {};
  }
  packed.resize(packedSize);

  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  Put32BigEndian(header, side);  // width
  Put32BigEndian(header, side);  // height
  header.push_back(8);           // bits per channel
  header.push_back(2);           // colour type: RGB
  header.push_back(0);           // deflate
  header.push_back(0);           // adaptive filtering
  header.push_back(0);           // no interlacing
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", packed);
  PutChunk(png, "IEND", {});
  return png;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write-window-icon OUT.ico\n");
    return 2;
  }
  const tarvomi::GlyphPicture icon = tarvomi::WindowIconPixels();
  constexpr std::uint32_t kSides[] = {16, 32, 48, 256};
  std::vector<Bytes> images;
  for (const std::uint32_t side : kSides) {
    images.push_back(side == 256 ? PngImage(icon, side) : BitmapImage(icon, side));
    if (images.back().empty()) {
      std::fprintf(stderr, "write-window-icon: the %u-pixel image could not be compressed\n", side);
      return 1;
    }
  }

  Bytes file;
  Put16(file, 0);  // the icon directory: reserved, type 1 (icon), the number of images
  Put16(file, 1);
  Put16(file, static_cast<std::uint32_t>(images.size()));
  auto offset = static_cast<std::uint32_t>(6 + 16 * images.size());  // the images follow it
  for (std::size_t i = 0; i < images.size(); ++i) {
    const std::uint32_t side = kSides[i];
    file.push_back(static_cast<std::uint8_t>(side == 256 ? 0 : side));  // 0 stands for 256
    file.push_back(static_cast<std::uint8_t>(side == 256 ? 0 : side));
    file.push_back(0);  // no palette
    file.push_back(0);
    Put16(file, 1);   // planes
    Put16(file, 32);  // bits per pixel
    Put32(file, static_cast<std::uint32_t>(images[i].size()));
    Put32(file, offset);
    offset += static_cast<std::uint32_t>(images[i].size());
  }
  for (const Bytes& image : images) file.insert(file.end(), image.begin(), image.end());

  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  out.close();
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
