// Writes the window's icon as a Windows icon file (.ico) for the Windows player's resources, so
// that Explorer shows the picture the window shows: one 16 x 16 image of 32 bits per pixel
// (bottom-up BGRA) with its AND mask, all opaque.
// Usage: write-window-icon OUT.ico

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

#include "playback/Glyphs.h"

namespace {

void Put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write-window-icon OUT.ico\n");
    return 2;
  }
  const tarvomi::GlyphPicture icon = tarvomi::WindowIconPixels();
  const auto side = static_cast<std::uint32_t>(icon.Side);
  const std::uint32_t maskRow = ((side + 31) / 32) * 4;  // 1 bit a pixel, rows of 4 bytes
  const std::uint32_t imageBytes = 40 + side * side * 4 + maskRow * side;

  std::vector<std::uint8_t> file;
  Put16(file, 0);  // the icon directory: reserved, type 1 (icon), one image
  Put16(file, 1);
  Put16(file, 1);
  file.push_back(static_cast<std::uint8_t>(side));  // its entry
  file.push_back(static_cast<std::uint8_t>(side));
  file.push_back(0);  // no palette
  file.push_back(0);
  Put16(file, 1);   // planes
  Put16(file, 32);  // bits per pixel
  Put32(file, imageBytes);
  Put32(file, 6 + 16);  // the image follows the directory
  Put32(file, 40);      // the image: a bitmap information header, height counting the mask
  Put32(file, side);
  Put32(file, side * 2);
  Put16(file, 1);
  Put16(file, 32);
  for (int i = 0; i < 6; ++i) Put32(file, 0);  // no compression; sizes and colours unstated
  for (std::uint32_t y = side; y-- > 0;) {
    for (std::uint32_t x = 0; x < side; ++x) {
      Put32(file, icon.Pixels[y * side + x] | 0xFF000000u);  // 0xAARRGGBB is BGRA in memory
    }
  }
  file.insert(file.end(), std::size_t{maskRow} * side, 0);  // opaque everywhere

  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  out.close();
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
