// Arbitrary bytes as a file given to `make`, read the way make reads it: through Qt's image
// readers or FFmpeg's libraries as its content decides, with the structural checks of GIF and
// bitmap files. The first 8 bytes choose make's options for videos (size, rate, start, duration,
// autorotation, the frame bound), so that the conversion and the resampling in time meet hostile
// timestamps and odd sizes; the rest is the file. A refused file is an answer; a crash, a leak or
// undefined behaviour is a fault.

#include <unistd.h>

#include <QCoreApplication>
#include <QImage>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <span>
#include <string>
#include <system_error>

#include "tools/BmpStructure.h"
#include "tools/GifStructure.h"
#include "tools/ImageFrames.h"
#include "tools/ToolError.h"
#include "tools/VideoFrames.h"

namespace {

// Bits of the first byte.
enum : std::uint8_t {
  kScale = 1,
  kRate = 2,
  kDuration = 4,
  kKeepStored = 8,
  kBound = 16,
};
constexpr std::size_t kOptionBytes = 8;

tarvomi::VideoOptions OptionsFrom(std::span<const std::uint8_t, kOptionBytes> bytes) {
  tarvomi::VideoOptions options;
  if ((bytes[0] & kScale) != 0) {
    options.Width = 1 + bytes[1] % 64;  // small, so that a run stays quick
    options.Height = 2 + bytes[2] % 63;
  }
  if ((bytes[0] & kRate) != 0) {
    options.Rate = tarvomi::Fraction{1 + bytes[3], 1 + bytes[4] % 16};
  }
  options.Start = tarvomi::Fraction{bytes[5], 10};
  if ((bytes[0] & kDuration) != 0) options.Duration = tarvomi::Fraction{bytes[6], 10};
  options.Autorotate = (bytes[0] & kKeepStored) == 0;
  options.MaxFrames = (bytes[0] & kBound) != 0 ? 1 + bytes[7] : 0;
  return options;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // Qt finds its image format plugins through the application object.
  static QCoreApplication application(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kOptionBytes) return 0;
  const std::span<const std::uint8_t, kOptionBytes> optionBytes(data, kOptionBytes);
  const std::span<const std::uint8_t> file(data + kOptionBytes, size - kOptionBytes);
  (void)tarvomi::CheckGifStructure(file);
  (void)tarvomi::CheckBmpStructure(file);

  char name[] = "/tmp/make_input_fuzzer.XXXXXX";
  const int descriptor = ::mkstemp(name);
  if (descriptor < 0) std::abort();
  if (::write(descriptor, file.data(), file.size()) != static_cast<ssize_t>(file.size())) {
    std::abort();
  }
  ::close(descriptor);
  std::int64_t frames = 0;
  try {
    if (tarvomi::ReadsThroughQt(name)) {
      tarvomi::ForEachImageFrame({name}, QColor(Qt::black),
                                 [&](const QImage&, const std::filesystem::path&) { ++frames; });
    } else {
      tarvomi::ForEachVideoFrame(name, OptionsFrom(optionBytes), nullptr,
                                 [&](const tarvomi::FrameView&) {
                                   // A bound the options do not set still holds.
                                   if (++frames > 100000) std::abort();
                                 });
    }
  } catch (const tarvomi::ToolError&) {
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  ::unlink(name);
  return 0;
}
