// Image series export of the reference animation (73 frames of 1393 x 713), each figure beside
// its peer of the same run:
//   jpeg     SaveFrameSeries as JPEG / cjpeg -quality 100 -baseline -dct float run on the same
//            73 pictures as PPM files (one process each, as a user would run it)
//   bitmap   SaveFrameSeries as bitmaps / writing the same bytes with one write per file
// Usage: export_benchmark [--size WxH] [--frames N] [Google Benchmark flags]

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "RatioReporter.h"
#include "export/SaveFrameSeries.h"
#include "stream/StreamWriter.h"
#include "tools/DemoAnimation.h"

// POSIX leaves this declaration to the program; BM_Cjpeg passes it on so that the child gets this
// process's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;

tarvomi::bench::ReferenceSize gSize;  // set from the command line
// References, not copies: they show the sizes that main stores in gSize later, before Prepare
// reads them.
const std::int32_t& gWidth = gSize.Width;
const std::int32_t& gHeight = gSize.Height;
const std::int32_t& gFrames = gSize.Frames;
fs::path gFolder;
tarvomi::FrameStore gFrameStore;
std::vector<std::string> gPpmFiles;
std::vector<std::vector<std::uint8_t>> gBitmapFiles;

class CountingReporter final : public tarvomi::ExportFailureReporter {
 public:
  void ReportSaveFailure(tarvomi::ImageFileFormat, const std::string& name,
                         const std::string& why) override {
    std::fprintf(stderr, "cannot save %s: %s\n", name.c_str(), why.c_str());
  }
};

// Builds every input outside the timed loops, from one rendering of each frame: the coded frames
// for SaveFrameSeries, the PPM files for cjpeg and the finished bitmap files for the plain write.
// It must run after the command line has set gSize and before any benchmark.
void Prepare() {
  // The process id keeps two runs at the same time out of each other's folder.
  gFolder = fs::temp_directory_path() / ("tarvomi-export-bench-" + std::to_string(::getpid()));
  fs::create_directories(gFolder);
  const tarvomi::DemoAnimation demo(gWidth, gHeight, gFrames);
  std::vector<std::uint16_t> pixels;
  gFrameStore = tarvomi::FrameStore(gWidth, gHeight);
  tarvomi::Bitmap15 bitmap(gWidth, gHeight);
  std::vector<std::uint8_t> codes;
  for (std::int32_t i = 0; i < gFrames; ++i) {
    demo.RenderFrame(i, pixels);
    auto record = tarvomi::CreateBitmapRecord(gWidth, gHeight);
    for (std::int32_t y = 0; y < gHeight; ++y) {
      // Each row goes through its own line pointer, so the copy does not assume that the record's
      // rows are adjacent. A pixel takes 2 bytes: 2786 a row at width 1393.
      std::memcpy(record->Lines[static_cast<std::size_t>(y)],
                  pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(gWidth),
                  static_cast<std::size_t>(gWidth) * 2);
    }
    tarvomi::FrameToBitmap(*record, bitmap);
    gBitmapFiles.push_back(tarvomi::EncodeBitmapFile(bitmap));
    // The same 24-bit picture the JPEG writer compresses, as a PPM file for cjpeg.
    const std::string ppm = (gFolder / ("frame-" + std::to_string(i) + ".ppm")).string();
    // The stream closes at the end of each pass, so the file is complete before cjpeg reads it.
    std::ofstream out(ppm, std::ios::binary);
    out << "P6\n" << gWidth << " " << gHeight << "\n255\n";
    for (const std::uint16_t pixel : pixels) {
      for (const int shift : {10, 5, 0}) {
        const int value = (pixel >> shift) & 31;
        // Repeats the top bits of the 5-bit value in the low ones, so that the full range is
        // reached: 31 gives 248 | 7 = 255, 16 gives 128 | 4 = 132, and 0 stays 0.
        out.put(static_cast<char>(value << 3 | value >> 2));
      }
    }
    gPpmFiles.push_back(ppm);
    // AppendFrame adds to the buffer, so it is emptied to hold this frame's codes alone.
    codes.clear();
    tarvomi::AppendFrame(tarvomi::FrameView{pixels.data(), gWidth, gHeight, gWidth}, codes);
    gFrameStore.Append(codes);
  }
}

void Series(benchmark::State& state, tarvomi::ImageFileFormat format) {
  CountingReporter reporter;
  const auto name = tarvomi::SplitFileName((gFolder / "series").string());
  for (auto _ : state) {
    if (tarvomi::SaveFrameSeries(gFrameStore, gFrames, name, format, 100, nullptr, reporter) != 0) {
      state.SkipWithError("a file could not be written");
    }
  }
}

void BM_ExportJpeg(benchmark::State& state) {
  Series(state, tarvomi::ImageFileFormat::Jpeg);
}
void BM_ExportBitmap(benchmark::State& state) {
  Series(state, tarvomi::ImageFileFormat::Bitmap);
}

// Runs one cjpeg at a time and waits for it before the next, so the figure includes starting and
// ending a process for every picture.
void BM_Cjpeg(benchmark::State& state) {
  for (auto _ : state) {
    for (std::size_t i = 0; i < gPpmFiles.size(); ++i) {
      const std::string out = (gFolder / ("cjpeg-" + std::to_string(i) + ".jpg")).string();
      // The list must end with a null pointer, and `out` must outlive the spawn because the list
      // only points into it.
      const char* argv[] = {"cjpeg", "-quality", "100",       "-baseline",          "-dct",
                            "float", "-outfile", out.c_str(), gPpmFiles[i].c_str(), nullptr};
      pid_t child = 0;
      if (::posix_spawnp(&child, "cjpeg", nullptr, nullptr, const_cast<char**>(argv), environ) !=
          0) {
        state.SkipWithError("cannot run cjpeg (libjpeg-turbo-progs)");
        return;
      }
      int status = 0;
      ::waitpid(child, &status, 0);
    }
  }
}

// The bytes were encoded in Prepare, so only creating, writing and closing the files is timed.
// Later iterations truncate and rewrite the same files.
void BM_WriteBytes(benchmark::State& state) {
  for (auto _ : state) {
    for (std::size_t i = 0; i < gBitmapFiles.size(); ++i) {
      const std::string out = (gFolder / ("raw-" + std::to_string(i) + ".bmp")).string();
      const int descriptor = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      benchmark::DoNotOptimize(::write(descriptor, gBitmapFiles[i].data(), gBitmapFiles[i].size()));
      ::close(descriptor);
    }
  }
}

// Real time is needed because cjpeg works in child processes, whose processor time is not this
// process's. The iteration count becomes part of the reported name, so changing it here means
// changing the name main looks up.
BENCHMARK(BM_Cjpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ExportJpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_WriteBytes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ExportBitmap)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  // Takes out --size and --frames first, leaving Google Benchmark only the arguments meant for it.
  std::vector<char*> rest = tarvomi::bench::TakeReferenceSize(argc, argv, gSize);
  Prepare();
  tarvomi::bench::RatioReporter reporter;
  tarvomi::bench::RunBenchmarks(rest, reporter);
  // The medians are already in the reporter, so the pictures can go before the figures are
  // printed.
  fs::remove_all(gFolder);

  std::printf("\nfigures (median real times of this run):\n");
  bool met = reporter.PrintRatio("JPEG export / cjpeg", "BM_ExportJpeg/iterations:1/real_time",
                                 "BM_Cjpeg/iterations:1/real_time", 1.1);
  // With &= the second figure is printed even when the first misses its limit. A limit of 1.5 lets
  // the export take up to 150 ms where the plain writes take 100 ms.
  met &= reporter.PrintRatio("bitmap export / one write per file",
                             "BM_ExportBitmap/iterations:3/real_time",
                             "BM_WriteBytes/iterations:3/real_time", 1.5);
  return met ? 0 : 1;
}
