// Playback figures of the player window (offscreen platform), each beside its peer of the same
// run:
//   step          PlayThisFrame presenting a 1393 x 713 frame at 100 % / a bare drawImage of
//                 the same 15-bit bitmap onto the window's own backing store
//   backward      a backward step / a forward step
//   from codes    a 1920 x 1080 frame decoded from its codes and presented / the same frame
//                 copied from a frame kept decoded and presented, forwards and backwards
//   ticks         steps per second at pause 0 (1 ms) with a 320 x 240 animation / timeouts per
//                 second of a bare precise 1 ms timer, over 3 s each, medians of three rounds
//   period        mean tick period at pause 100 / 101 ms, median of three rounds
//   allocations   heap allocations per step outside Qt's drawing (by the player's code or any
//                 other library call it makes; must be 0), beside those Qt's painter and
//                 backing store make while they draw, listed by the call (counted, no peer)
// Usage: player_benchmark [Google Benchmark flags]

#include <benchmark/benchmark.h>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <unistd.h>

#include <QApplication>
#include <QBackingStore>
#include <QElapsedTimer>
#include <QPainter>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "RatioReporter.h"
#include "player/linux/PaintBox.h"
#include "player/linux/TBaseAnimateForm.h"
#include "support/ProgramFile.h"
#include "tools/DemoAnimation.h"

// Counts every malloc, calloc and realloc while counting is on (operator new goes through malloc
// too), and keeps the call stack of the first kMaxTraces of them. The C library's functions are
// replaced rather than operator new, so that Qt's containers and strings, which call malloc
// directly, are counted as well.
namespace {
constexpr int kMaxTraces = 8192;
constexpr int kTraceDepth = 32;
struct AllocationTrace {
  void* frames[kTraceDepth];
  int depth;
};
std::atomic<bool> gCounting{false};
std::atomic<long long> gAllocations{0};
AllocationTrace gTraces[kMaxTraces];
thread_local bool tTracing = false;  // the unwinder may allocate; that is not counted

void CountAllocation() {
  if (!gCounting.load(std::memory_order_relaxed) || tTracing) return;
  const long long index = gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (index < kMaxTraces) {
    tTracing = true;
    AllocationTrace& trace = gTraces[index];
    trace.depth = ::backtrace(trace.frames, kTraceDepth);
    tTracing = false;
  }
}
}  // namespace

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);

void* malloc(std::size_t size) {
  CountAllocation();
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
  CountAllocation();
  return __libc_calloc(count, size);
}
void* realloc(void* pointer, std::size_t size) {
  CountAllocation();
  return __libc_realloc(pointer, size);
}
}

namespace {

using tarvomi::qt::TBaseAnimateForm;

std::filesystem::path WriteProgramFile(std::int32_t width, std::int32_t height, std::int32_t frames,
                                       std::uint32_t frameDuration = 0) {
  const tarvomi::DemoAnimation demo(width, height, frames);
  tarvomi::StreamSettings settings;
  settings.FrameWidth = width;
  settings.FrameHeight = height;
  settings.FrameCount = frames - 1;
  settings.Cycling = false;
  settings.FrameDuration = frameDuration;
  settings.SourcePath = "demo/balls.scene";
  std::vector<std::vector<std::uint16_t>> pictures(static_cast<std::size_t>(frames));
  for (std::int32_t i = 0; i < frames; ++i) {
    demo.RenderFrame(i, pictures[static_cast<std::size_t>(i)]);
  }
  const auto path =
      std::filesystem::temp_directory_path() /
      ("tarvomi-player-bench-" + std::to_string(::getpid()) + "-" + std::to_string(width));
  tarvomi::testing::WriteAnimationFile(path, settings, pictures);
  return path;
}

TBaseAnimateForm* gForm = nullptr;  // the reference animation, halted
tarvomi::Bitmap15 gPeerBitmap;      // frame 36, drawn by the peer

// Frame `index` of the reference animation, decoded.
std::unique_ptr<tarvomi::BitmapRecord> DecodedFrame(const tarvomi::FrameStore& frames, int index) {
  auto picture = tarvomi::CreateBitmapRecord(frames.Width(), frames.Height());
  if (!frames.Decode(index, *picture)) std::abort();
  return picture;
}

// One step from the middle of the animation, forwards or backwards.
void StepFromMiddle(bool forwards) {
  gForm->Controller.GoToFrame(36, forwards);
  gForm->Controller.PlayThisFrame();
}

// The peer: a 15-bit bitmap of the same frame drawn onto the window's backing store, nothing
// else.
void BareDrawImage() {
  // Made at the first call, once main has filled the bitmap, and kept: the peer is the draw.
  static const tarvomi::Bitmap15& bitmap = gPeerBitmap;
  static const QImage image(bitmap.Bits(), bitmap.Width(), bitmap.Height(), bitmap.BytesPerLine(),
                            QImage::Format_RGB555);
  static const QRect target = gForm->AnimationBox->geometry().adjusted(0, 0, -1, -1);
  static const QRegion region(target);
  QBackingStore* store = gForm->backingStore();
  store->beginPaint(region);
  QPainter painter(store->paintDevice());
  painter.drawImage(target, image, image.rect());
  painter.end();
  store->endPaint();
}

void BM_StepForward(benchmark::State& state) {
  for (auto _ : state) StepFromMiddle(true);
}
void BM_StepBackward(benchmark::State& state) {
  for (auto _ : state) StepFromMiddle(false);
}
void BM_BareDrawImage(benchmark::State& state) {
  for (auto _ : state) BareDrawImage();
}

void BM_PresentFrame(benchmark::State& state) {
  const auto middle = DecodedFrame(gForm->Controller.Frames(), 36);
  for (auto _ : state) {
    static_cast<tarvomi::PlayerWindow&>(*gForm).PresentFrame(*middle, 36);
  }
}

BENCHMARK(BM_PresentFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_BareDrawImage)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_StepForward)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_StepBackward)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

// Counts the timeouts of `timer` over `milliseconds` of a running event loop; returns the
// timeouts per second and sets the mean period.
double CountTicks(QTimer* timer, int milliseconds, double* meanPeriod) {
  long long ticks = 0;
  QElapsedTimer clock;
  qint64 first = -1;
  qint64 last = -1;
  const auto connection = QObject::connect(timer, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    if (first < 0) first = now;
    last = now;
    ++ticks;
  });
  clock.start();
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
  QObject::disconnect(connection);
  if (meanPeriod != nullptr && ticks > 1)
    *meanPeriod = static_cast<double>(last - first) / 1e6 / static_cast<double>(ticks - 1);
  return static_cast<double>(ticks) * 1000.0 / milliseconds;
}

// Where a kept call stack shows an allocation was made: the library function that the innermost
// frame of this program's own code (the player is linked into it) called, or "player code" when
// that frame called the allocator itself or a function of the C++ library (operator new).
std::string AllocationSource(const AllocationTrace& trace) {
  Dl_info self{};
  ::dladdr(reinterpret_cast<void*>(&AllocationSource), &self);
  for (int i = 1; i < trace.depth; ++i) {
    Dl_info frame{};
    if (::dladdr(trace.frames[i], &frame) == 0 || frame.dli_fbase != self.dli_fbase) continue;
    Dl_info callee{};
    if (i == 1 || ::dladdr(trace.frames[i - 1], &callee) == 0 ||
        std::string(callee.dli_fname).find("libstdc++") != std::string::npos) {
      return "player code";
    }
    if (callee.dli_sname == nullptr) return callee.dli_fname;
    int status = 0;
    char* name = abi::__cxa_demangle(callee.dli_sname, nullptr, nullptr, &status);
    std::string result = status == 0 ? name : callee.dli_sname;
    std::free(name);
    return result.substr(0, result.find('('));
  }
  return "another thread";
}

// Whether an allocation from `source` is made by Qt while it draws or shows what the player
// asked for: inside the painter, the backing store, a repaint through the widget's paint event,
// or a thread of Qt's.
bool IsToolkitDrawing(const std::string& source) {
  return source.starts_with("QPainter::") || source.starts_with("QBackingStore::") ||
         source == "QWidget::repaint" || source == "another thread";
}

// Counts the allocations of `steps` calls of `step` and prints them by source; returns the
// number per call made outside Qt's drawing: by the player's own code, or by any other library
// call it makes.
double CountAllocations(const char* what, int steps, const std::function<void()>& step) {
  void* warmUp[1];
  ::backtrace(warmUp, 1);  // loads the unwinder before counting
  gAllocations = 0;
  gCounting = true;
  for (int i = 0; i < steps; ++i) step();
  gCounting = false;
  const long long total = gAllocations.load();
  std::map<std::string, long long> bySource;
  for (long long i = 0; i < std::min<long long>(total, kMaxTraces); ++i) {
    ++bySource[AllocationSource(gTraces[i])];
  }
  long long player = std::max<long long>(total - kMaxTraces, 0);  // untraced ones count too
  std::printf("%-44s %8.2f\n", what, static_cast<double>(total) / steps);
  for (const bool toolkit : {true, false}) {
    std::printf("  %s\n", toolkit ? "inside Qt's drawing, by the call the player made:"
                                  : "outside Qt's drawing:");
    for (const auto& [source, count] : bySource) {
      if (IsToolkitDrawing(source) != toolkit) continue;
      std::printf("    %-40s %6.2f\n", source.c_str(), static_cast<double>(count) / steps);
      if (!toolkit) player += count;
    }
  }
  return static_cast<double>(player) / steps;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  bool met = true;

  {
    const auto path = WriteProgramFile(1393, 713, 73);
    gForm = new TBaseAnimateForm;
    gForm->SelfRun(path);
    std::filesystem::remove(path);
    gForm->Controller.ButtonsClick(tarvomi::SpeedButton::Stop);
    gPeerBitmap = tarvomi::Bitmap15(1393, 713);
    tarvomi::FrameToBitmap(*DecodedFrame(gForm->Controller.Frames(), 36),
                           gPeerBitmap);  // the peer's bitmap
    tarvomi::bench::RatioReporter reporter;
    tarvomi::bench::RunBenchmarks(std::vector<char*>(argv, argv + argc), reporter);

    const std::vector<double> medians = tarvomi::bench::MeasureInterleaved(
        1000, {BareDrawImage, [] { StepFromMiddle(true); }, [] { StepFromMiddle(false); }});
    std::printf(
        "\nfigures (medians of 1000 rounds, each a bare draw, a forward and a backward step):\n");
    met &= tarvomi::bench::PrintFigure("step / bare drawImage", medians[1] / medians[0], 0.65);
    met &=
        tarvomi::bench::PrintFigure("backward step / forward step", medians[2] / medians[1], 1.1);
    std::printf("%-44s %8.3f ms, %.3f ms, %.3f ms\n", "  bare draw, forward, backward", medians[0],
                medians[1], medians[2]);

    // Allocations of 100 steps back and forth: 73 frames, ping-pong.
    gForm->Controller.ReversingClick(true);  // ping-pong
    const double byPlayer = CountAllocations("heap allocations per step", 100,
                                             [] { gForm->Controller.PlayThisFrame(); });
    std::printf("%-44s %8.2f  (at most 0) %s\n", "allocations per step outside Qt's drawing",
                byPlayer, byPlayer == 0 ? "met" : "NOT MET");
    met &= byPlayer == 0;
    CountAllocations("  beside it, per bare drawImage", 100, BareDrawImage);
    gForm->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  {
    // A 1920 x 1080 frame shown from its codes (decoded into the view's picture, then presented)
    // against the same frame shown from a frame kept decoded (copied into the picture, then
    // presented), as a player that kept every frame decoded would; frames in turn, forwards and
    // backwards, so that every presentation converts and draws a frame other than the last.
    constexpr int kFrames = 12;
    const auto path = WriteProgramFile(1920, 1080, kFrames);
    auto* form = new TBaseAnimateForm;
    form->SelfRun(path);
    std::filesystem::remove(path);
    form->Controller.ButtonsClick(tarvomi::SpeedButton::Stop);
    const tarvomi::FrameStore& frames = form->Controller.Frames();
    std::vector<std::unique_ptr<tarvomi::BitmapRecord>> decoded;
    for (int i = 0; i < kFrames; ++i) decoded.push_back(DecodedFrame(frames, i));
    const auto picture = tarvomi::CreateBitmapRecord(1920, 1080);
    tarvomi::PlayerWindow& window = *form;
    int shown = 0;
    const auto show = [&](bool forwards, bool fromCodes) {
      shown = (shown + (forwards ? 1 : kFrames - 1)) % kFrames;
      if (fromCodes) {
        if (!frames.Decode(shown, *picture)) std::abort();
      } else {
        const tarvomi::BitmapRecord& kept = *decoded[static_cast<std::size_t>(shown)];
        for (std::size_t y = 0; y < kept.Lines.size(); ++y) {
          std::memcpy(picture->Lines[y], kept.Lines[y], 1920 * 2);
        }
      }
      window.PresentFrame(*picture, shown);
    };
    const std::vector<double> medians = tarvomi::bench::MeasureInterleaved(
        200, {[&] { show(true, false); }, [&] { show(true, true); }, [&] { show(false, false); },
              [&] { show(false, true); }});
    std::printf("\nfigures at 1920 x 1080 (medians of 200 rounds):\n");
    met &= tarvomi::bench::PrintFigure("forward step from codes / from decoded frames",
                                       medians[1] / medians[0], 2.0);
    met &= tarvomi::bench::PrintFigure("backward step from codes / from decoded frames",
                                       medians[3] / medians[2], 2.0);
    std::printf("%-44s %8.3f ms, %.3f ms, %.3f ms, %.3f ms\n",
                "  decoded, codes; backwards: decoded, codes", medians[0], medians[1], medians[2],
                medians[3]);
    const double byPlayer =
        CountAllocations("heap allocations per step from codes", 24, [&] { show(true, true); });
    std::printf("%-44s %8.2f  (at most 0) %s\n", "allocations per step outside Qt's drawing",
                byPlayer, byPlayer == 0 ? "met" : "NOT MET");
    met &= byPlayer == 0;
    form->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  {
    const auto path = WriteProgramFile(320, 240, 36);
    auto* form = new TBaseAnimateForm;
    form->SelfRun(path);
    std::filesystem::remove(path);
    // Three rounds of 3 s each, the player and the bare timer in turn; the medians of the rounds
    // keep one stall of a shared machine (a lost tick is 3 % of a 3-s mean period) out.
    QTimer bare;
    bare.setTimerType(Qt::PreciseTimer);
    bare.setInterval(1);
    std::vector<double> playerRates;
    std::vector<double> bareRates;
    std::vector<double> periods;
    for (int round = 0; round < 3; ++round) {
      form->FramePause->setText(QStringLiteral("0"));
      playerRates.push_back(CountTicks(form->PlayTimer, 3000, nullptr));
      form->FramePause->setText(QStringLiteral("100"));
      periods.push_back(0);
      CountTicks(form->PlayTimer, 3000, &periods.back());
      form->Controller.ButtonsClick(tarvomi::SpeedButton::Stop);
      bare.start();
      bareRates.push_back(CountTicks(&bare, 3000, nullptr));
      bare.stop();
      form->Controller.ButtonsClick(tarvomi::SpeedButton::Play);
    }
    const double playerRate = tarvomi::bench::MedianOf(playerRates);
    const double bareRate = tarvomi::bench::MedianOf(bareRates);
    const double period = tarvomi::bench::MedianOf(periods);
    std::printf("%-44s %8.3f  (at least 0.95) %s   [%.0f vs %.0f ticks/s]\n",
                "ticks at pause 0 / bare 1 ms timer (medians)", playerRate / bareRate,
                playerRate / bareRate >= 0.95 ? "met" : "NOT MET", playerRate, bareRate);
    met &= playerRate / bareRate >= 0.95;
    const double deviation = std::abs(period / 101.0 - 1.0);
    std::printf("%-44s %8.4f  (within 0.02 of 1) %s   [mean period %.2f ms]\n",
                "mean period at pause 100 / 101 ms (median)", period / 101.0,
                deviation <= 0.02 ? "met" : "NOT MET", period);
    met &= deviation <= 0.02;
    form->close();
  }

  {
    // A stream that records 40 ms a frame (a 25 fps source) plays as it starts, untouched: the
    // frames shown a second against 25, the median of three rounds of 3 s.
    const auto path = WriteProgramFile(320, 240, 36, 40'000);
    auto* form = new TBaseAnimateForm;
    form->SelfRun(path);
    std::filesystem::remove(path);
    std::vector<double> rates;
    for (int round = 0; round < 3; ++round) {
      long long shown = 0;
      std::int32_t previous = form->Controller.FrameIndex();
      const auto connection = QObject::connect(form->PlayTimer, &QTimer::timeout, [&] {
        if (form->Controller.FrameIndex() != previous) ++shown;
        previous = form->Controller.FrameIndex();
      });
      QEventLoop loop;
      QTimer::singleShot(3000, &loop, &QEventLoop::quit);
      loop.exec();
      QObject::disconnect(connection);
      rates.push_back(static_cast<double>(shown) / 3.0);
    }
    const double rate = tarvomi::bench::MedianOf(rates);
    const double deviation = std::abs(rate / 25.0 - 1.0);
    std::printf("%-44s %8.4f  (within 0.02 of 1) %s   [%.2f frames/s, pause box %s]\n",
                "frames a second of a 25 fps stream / 25", rate / 25.0,
                deviation <= 0.02 ? "met" : "NOT MET", rate,
                form->FramePause->text().toUtf8().constData());
    met &= deviation <= 0.02;
    form->close();
  }
  return met ? 0 : 1;
}
