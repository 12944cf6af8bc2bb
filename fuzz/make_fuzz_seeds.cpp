// Writes seed inputs for the fuzzers into three folders: small streams made by the writer for
// the program file target, single coded frames for the frame target, and the same streams
// packed, behind their magic and version, for the packed stream target.
// Usage: make_fuzz_seeds PROGRAM-FILE-FOLDER FRAME-FOLDER PACKED-STREAM-FOLDER

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "container/PackedStream.h"
#include "container/StreamPacker.h"
#include "stream/StreamWriter.h"

namespace {

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint16_t> Picture(std::int32_t width, std::int32_t height, int frame) {
  std::vector<std::uint16_t> pixels(static_cast<std::size_t>(width) *
                                    static_cast<std::size_t>(height));
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      // A background that repeats down the picture and a square that moves.
      const bool square = x >= frame && x < frame + 3 && y >= 1 && y < 4;
      pixels[static_cast<std::size_t>(y * width + x)] =
          static_cast<std::uint16_t>(square ? 0x7C00 : (x * 5) & 0x7FFF);
    }
  }
  return pixels;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    return 2;
  }
  const std::string programFolder = argv[1];
  const std::string frameFolder = argv[2];
  const std::string packedFolder = argv[3];
  struct Shape {
    std::int32_t width, height, frames;
    bool cycling;
  };
  int index = 0;
  for (const Shape shape :
       {Shape{1, 2, 2, true}, Shape{3, 2, 3, false}, Shape{8, 6, 4, true}, Shape{17, 5, 3, true}}) {
    tarvomi::StreamSettings settings;
    settings.FrameWidth = shape.width;
    settings.FrameHeight = shape.height;
    settings.FrameCount = shape.frames - 1;
    settings.Cycling = shape.cycling;
    settings.SourcePath = "C:\\Work\\seed.dat";
    std::vector<std::vector<std::uint16_t>> pictures;
    std::vector<tarvomi::FrameView> views;
    for (int f = 0; f < shape.frames; ++f) {
      pictures.push_back(Picture(shape.width, shape.height, f));
    }
    for (int f = 0; f < shape.frames; ++f) {
      const tarvomi::FrameView view{pictures[static_cast<std::size_t>(f)].data(), shape.width,
                                    shape.height, shape.width};
      views.push_back(view);
      std::vector<std::uint8_t> frame{static_cast<std::uint8_t>(shape.width - 1), 0,
                                      static_cast<std::uint8_t>(shape.height - 2), 0};
      tarvomi::AppendFrame(view, frame);
      WriteFile(frameFolder + "/seed-" + std::to_string(index) + "-" + std::to_string(f), frame);
    }
    std::vector<std::uint8_t> stream;
    tarvomi::AppendStream(settings, views, stream);
    WriteFile(programFolder + "/seed-" + std::to_string(index), stream);
    // The stream through StreamPacker, without the magic and version the fuzz target puts first.
    const std::size_t header = tarvomi::StreamHeaderLength(stream);
    std::vector<std::uint8_t> packed =
        tarvomi::StreamPacker::Prefix(std::span(stream).first(header));
    tarvomi::StreamPacker packer(
        [&packed](auto bytes) { packed.insert(packed.end(), bytes.begin(), bytes.end()); },
        std::span(stream).first(header));
    packer.Append(std::span(stream).subspan(header));
    packer.Finish();
    packed.erase(packed.begin(), packed.begin() + tarvomi::kPackedMagic.size() + 1);
    WriteFile(packedFolder + "/seed-" + std::to_string(index++), packed);
  }
  return 0;
}
