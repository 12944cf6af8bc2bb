// Loading and writing the reference animation (73 frames of 1393 x 713, the demo scene), each
// figure beside its floor or peer of the same run:
//   load          ReadAnimation (every frame checked; the file keeps the codes) / reading the
//                 file once
//   progress      load with a sink that counts repaints / load without a sink
//   writer        encoding all frames / loading them and decoding each once (the writer must be
//                 the faster)
// Usage: load_benchmark [--size WxH] [--frames N] [Google Benchmark flags]

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "RatioReporter.h"
#include "stream/ReadAnimation.h"
#include "support/ProgramFile.h"
#include "tools/DemoAnimation.h"

namespace {

constexpr std::size_t StreamReaderBlock() { return tarvomi::StreamReader::kBlockSize; }

tarvomi::bench::ReferenceSize gSize;  // set from the command line
const std::int32_t& gWidth = gSize.Width;
const std::int32_t& gHeight = gSize.Height;
const std::int32_t& gFrames = gSize.Frames;
std::filesystem::path gPath;
std::vector<std::vector<std::uint16_t>> gPictures;

void MakeReferenceFile() {
  const tarvomi::DemoAnimation demo(gWidth, gHeight, gFrames);
  gPictures.resize(static_cast<std::size_t>(gFrames));
  for (std::int32_t i = 0; i < gFrames; ++i) {
    demo.RenderFrame(i, gPictures[static_cast<std::size_t>(i)]);
  }
  tarvomi::StreamSettings settings;
  settings.FrameWidth = gWidth;
  settings.FrameHeight = gHeight;
  settings.FrameCount = gFrames - 1;
  settings.SourcePath = "demo/balls.scene";
  gPath = std::filesystem::temp_directory_path() /
          ("tarvomi-bench-" + std::to_string(::getpid()) + ".kaf");
  tarvomi::testing::WriteAnimationFile(gPath, settings, gPictures, 0);
}

class CountingProgress final : public tarvomi::ProgressSink {
 public:
  void SetPosition(int position) override {
    ++Repaints;
    benchmark::DoNotOptimize(position);
  }
  std::int64_t Repaints = 0;
};

void LoadOnce(tarvomi::ProgressSink* progress) {
  tarvomi::Result<tarvomi::FileByteSource> file = tarvomi::FileByteSource::Open(gPath);
  if (!file) std::abort();
  const tarvomi::LoadedAnimation loaded = tarvomi::ReadAnimation(*file, -1, progress);
  if (!loaded.Accepted() || loaded.LastFrameIndex() != gFrames - 1) {
    std::fprintf(stderr, "the reference animation did not load\n");
    std::exit(1);
  }
  benchmark::DoNotOptimize(loaded.Frames.CodedBytes());
}

// A load followed by decoding every frame once, as a player that shows each frame does.
void LoadAndDecodeOnce() {
  tarvomi::Result<tarvomi::FileByteSource> file = tarvomi::FileByteSource::Open(gPath);
  if (!file) std::abort();
  const tarvomi::LoadedAnimation loaded = tarvomi::ReadAnimation(*file, -1, nullptr);
  static const auto picture = tarvomi::CreateBitmapRecord(gWidth, gHeight);
  for (std::int32_t i = 0; i < loaded.Frames.Count(); ++i) {
    if (!loaded.Frames.Decode(i, *picture)) std::abort();
  }
  benchmark::DoNotOptimize(picture->LineStorage);
}

// The floor: read the file in one pass through one buffer, as `cat` does: what any loader that
// looks at every byte does at least.
void FloorOnce() {
  static std::vector<std::uint8_t> buffer(StreamReaderBlock());
  const int descriptor = ::open(gPath.c_str(), O_RDONLY);
  std::uint8_t sum = 0;
  for (ssize_t count; (count = ::read(descriptor, buffer.data(), buffer.size())) > 0;) {
    sum = static_cast<std::uint8_t>(sum + buffer[static_cast<std::size_t>(count) - 1]);
  }
  ::close(descriptor);
  benchmark::DoNotOptimize(sum);
}

// Codes every frame as the tool's writer does, on every processor.
void EncodeOnce() {
  static std::vector<std::uint8_t> bytes;
  static tarvomi::BandCoder coder;
  bytes.clear();
  for (const auto& picture : gPictures) {
    tarvomi::AppendFrame(tarvomi::FrameView{picture.data(), gWidth, gHeight, gWidth}, bytes, coder);
  }
  benchmark::DoNotOptimize(bytes.data());
}

CountingProgress gProgress;

void BM_Load(benchmark::State& state) {
  for (auto _ : state) LoadOnce(nullptr);
}
void BM_LoadWithProgress(benchmark::State& state) {
  for (auto _ : state) LoadOnce(&gProgress);
}
void BM_LoadFloor(benchmark::State& state) {
  for (auto _ : state) FloorOnce();
}
void BM_LoadAndDecode(benchmark::State& state) {
  for (auto _ : state) LoadAndDecodeOnce();
}
void BM_Encode(benchmark::State& state) {
  for (auto _ : state) EncodeOnce();
}

BENCHMARK(BM_LoadFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadWithProgress)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadAndDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Encode)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> rest = tarvomi::bench::TakeReferenceSize(argc, argv, gSize);
  MakeReferenceFile();
  tarvomi::bench::RatioReporter reporter;
  tarvomi::bench::RunBenchmarks(rest, reporter);

  const std::vector<double> medians = tarvomi::bench::MeasureInterleaved(
      41, {[] { LoadOnce(nullptr); }, [] { LoadOnce(&gProgress); }, FloorOnce, EncodeOnce,
           LoadAndDecodeOnce});
  std::filesystem::remove(gPath);
  const double load = medians[0], withProgress = medians[1], floor = medians[2],
               encode = medians[3], loadAndDecode = medians[4];
  std::printf(
      "\nfigures (medians of 41 rounds, each a load, a load with progress, the floor, an "
      "encoding and a load with every frame decoded once):\n");
  bool met =
      tarvomi::bench::PrintFigure("load / (read the file once)", load / floor, 2.0);
  met &= tarvomi::bench::PrintFigure("load with progress / load", withProgress / load, 1.02);
  met &= tarvomi::bench::PrintFigure("encode / (load + decode every frame)", encode / loadAndDecode,
                                     1.0);
  std::printf("%-44s %.1f ms, %.1f ms, %.1f ms, %.1f ms, %.1f ms\n",
              "  load, with progress, floor, encode, load+decode", load, withProgress, floor,
              encode, loadAndDecode);
  return met ? 0 : 1;
}
