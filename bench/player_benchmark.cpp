// Playback figures of the player window (offscreen platform), each beside its peer of the same
// run:
//   step          PlayThisFrame presenting a 1393 x 713 frame at 100 % / a bare drawImage of
//                 the same 15-bit bitmap onto the window's own backing store
//   backward      a backward step / a forward step
//   ticks         steps per second at pause 0 (1 ms) with a 320 x 240 animation / timeouts per
//                 second of a bare precise 1 ms timer, over 3 s each
//   period        mean tick period at pause 100 / 101 ms
//   allocations   heap allocations per step (counted, no peer: must be 0)
// Usage: player_benchmark [Google Benchmark flags]

#include <benchmark/benchmark.h>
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
#include <filesystem>
#include <new>

#include "RatioReporter.h"
#include "player/PaintBox.h"
#include "player/TBaseAnimateForm.h"
#include "support/ProgramFile.h"
#include "tools/DemoAnimation.h"

// Counts every allocation made through operator new while counting is on.
namespace {
std::atomic<bool> gCounting{false};
std::atomic<long long> gAllocations{0};
}  // namespace

void* operator new(std::size_t size) {
  if (gCounting.load(std::memory_order_relaxed))
    gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

using tarvomi::TBaseAnimateForm;

std::filesystem::path WriteProgramFile(std::int32_t width, std::int32_t height,
                                       std::int32_t frames) {
  const tarvomi::DemoAnimation demo(width, height, frames);
  tarvomi::StreamSettings settings;
  settings.FrameWidth = width;
  settings.FrameHeight = height;
  settings.FrameCount = frames - 1;
  settings.Cycling = false;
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

tarvomi::BitmapRecord* RecordAt(int index) {
  tarvomi::BitmapRecord* record = gForm->FirstFrame.get();
  while (index-- > 0) record = record->Next.get();
  return record;
}

// One step from the middle of the animation, forwards or backwards.
void StepFromMiddle(bool forwards) {
  static tarvomi::BitmapRecord* const middle = RecordAt(36);
  gForm->FrameIndex = 36;
  gForm->CurrentFrame = middle;
  gForm->Forwards = forwards;
  gForm->PlayThisFrame();
}

// The peer: the same 15-bit bitmap drawn onto the window's backing store, nothing else.
void BareDrawImage() {
  const tarvomi::Bitmap15& bitmap = gForm->WorkBitmap;
  const QImage image(bitmap.Bits(), bitmap.Width(), bitmap.Height(), bitmap.BytesPerLine(),
                     QImage::Format_RGB555);
  QBackingStore* store = gForm->backingStore();
  const QRect target = gForm->AnimationBox->geometry().adjusted(0, 0, -1, -1);
  store->beginPaint(QRegion(target));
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
  tarvomi::BitmapRecord* middle = RecordAt(36);
  for (auto _ : state) {
    gForm->PresentFrame(middle);
  }
}

void BM_FrameToBitmap(benchmark::State& state) {
  tarvomi::BitmapRecord* middle = RecordAt(36);
  for (auto _ : state) {
    tarvomi::FrameToBitmap(*middle, gForm->WorkBitmap);
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_PresentFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_FrameToBitmap)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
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
    *meanPeriod = (last - first) / 1e6 / static_cast<double>(ticks - 1);
  return static_cast<double>(ticks) * 1000.0 / milliseconds;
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
    gForm->ButtonsClick(gForm->StopButton);
    tarvomi::bench::RatioReporter reporter;
    tarvomi::bench::RunBenchmarks(std::vector<char*>(argv, argv + argc), reporter);

    // Allocations of 100 steps back and forth.
    gForm->Cycling = false;
    gAllocations = 0;
    gCounting = true;
    for (int i = 0; i < 100; ++i) gForm->PlayThisFrame();
    gCounting = false;
    const double perStep = static_cast<double>(gAllocations.load()) / 100.0;
    gAllocations = 0;
    gCounting = true;
    for (int i = 0; i < 100; ++i) gForm->PresentFrame(RecordAt(5));
    gCounting = false;
    const double perPresent = static_cast<double>(gAllocations.load()) / 100.0;

    const std::vector<double> medians = tarvomi::bench::MeasureInterleaved(
        1000, {BareDrawImage, [] { StepFromMiddle(true); }, [] { StepFromMiddle(false); }});
    std::printf(
        "\nfigures (medians of 1000 rounds, each a bare draw, a forward and a backward step):\n");
    met &= tarvomi::bench::PrintFigure("step / bare drawImage", medians[1] / medians[0], 1.2);
    met &=
        tarvomi::bench::PrintFigure("backward step / forward step", medians[2] / medians[1], 1.1);
    std::printf("%-44s %8.3f ms, %.3f ms, %.3f ms\n", "  bare draw, forward, backward", medians[0],
                medians[1], medians[2]);
    std::printf("%-44s %8.2f  (at most 0) %s\n", "heap allocations per step", perStep,
                perStep == 0 ? "met" : "NOT MET");
    met &= perStep == 0;
    std::printf("%-44s %8.2f\n", "  of which presenting the frame", perPresent);
    gForm->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  {
    const auto path = WriteProgramFile(320, 240, 36);
    auto* form = new TBaseAnimateForm;
    form->SelfRun(path);
    std::filesystem::remove(path);
    form->FramePause->setText(QStringLiteral("0"));
    const double playerRate = CountTicks(form->PlayTimer, 3000, nullptr);
    QTimer bare;
    bare.setTimerType(Qt::PreciseTimer);
    bare.setInterval(1);
    bare.start();
    const double bareRate = CountTicks(&bare, 3000, nullptr);
    bare.stop();
    form->FramePause->setText(QStringLiteral("100"));
    double period = 0;
    CountTicks(form->PlayTimer, 3000, &period);
    std::printf("%-44s %8.3f  (at least 0.95) %s   [%.0f vs %.0f ticks/s]\n",
                "ticks at pause 0 / bare 1 ms timer", playerRate / bareRate,
                playerRate / bareRate >= 0.95 ? "met" : "NOT MET", playerRate, bareRate);
    met &= playerRate / bareRate >= 0.95;
    const double deviation = std::abs(period / 101.0 - 1.0);
    std::printf("%-44s %8.4f  (within 0.02 of 1) %s   [mean period %.2f ms]\n",
                "mean period at pause 100 / 101 ms", period / 101.0,
                deviation <= 0.02 ? "met" : "NOT MET", period);
    met &= deviation <= 0.02;
    form->close();
  }
  return met ? 0 : 1;
}
