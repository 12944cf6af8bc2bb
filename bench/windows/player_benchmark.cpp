// The Windows player's figures, measured under the system it runs on (wine on the build
// machine), each as a ratio of two measurements of the same run:
//   present / bare blit   a step's drawing (convert the 15-bit frame into the 32-bit image and
//                         stretch it onto the view) against one StretchDIBits of the frame's
//                         own 5-5-5 pixels; the 5-5-5 path itself is reported beside it
//   backward / forward    a step back against a step forward
//   ticks at pause 0      the play timer's handled ticks against a bare 1-ms timer's, playing
//                         frames of 320 x 240
//   period at pause 100   the mean period of the play timer against the 101 ms it is set to
// Prints each figure with its limit and exits 1 when one is not met.

#include <windows.h>
// Needs what windows.h declares.
#include <mmsystem.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "container/LocatePayload.h"
#include "frames/Rgb32Conversion.h"
#include "player/windows/TBaseAnimateForm.h"
#include "stream/StreamWriter.h"

namespace {

using Clock = std::chrono::steady_clock;

double MedianOf(std::vector<double> values) {
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// Times each piece of work in turn, round after round, each after the same untimed `prepare`
// and each round starting one piece later; returns each one's median in ms.
std::vector<double> MeasureInterleaved(int rounds, const std::function<void()>& prepare,
                                       const std::vector<std::function<void()>>& work) {
  std::vector<std::vector<double>> samples(work.size());
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t n = 0; n < work.size(); ++n) {
      const std::size_t i = (n + static_cast<std::size_t>(round)) % work.size();
      prepare();
      const auto start = Clock::now();
      work[i]();
      samples[i].push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
  }
  std::vector<double> medians;
  for (auto& s : samples) medians.push_back(MedianOf(s));
  return medians;
}

bool PrintFigure(const char* name, double value, double limit, bool atMost = true) {
  const bool met = atMost ? value <= limit : value >= limit;
  std::printf("%-44s %8.3f  (%s %.2f) %s\n", name, value, atMost ? "at most" : "at least", limit,
              met ? "met" : "NOT MET");
  return met;
}

// A program file's bytes in memory: `frames` frames of moving gradients.
std::vector<std::uint8_t> AnimationBytes(std::int32_t width, std::int32_t height, int frames,
                                         std::uint32_t frameDuration = 0) {
  tarvomi::StreamSettings settings;
  settings.FrameDuration = frameDuration;
  settings.FrameWidth = width;
  settings.FrameHeight = height;
  settings.FrameCount = frames - 1;
  settings.SourcePath = "bench.scene";
  std::vector<std::vector<std::uint16_t>> pictures(static_cast<std::size_t>(frames));
  std::vector<tarvomi::FrameView> views;
  for (int k = 0; k < frames; ++k) {
    auto& picture = pictures[static_cast<std::size_t>(k)];
    picture.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (std::int32_t y = 0; y < height; ++y) {
      for (std::int32_t x = 0; x < width; ++x) {
        picture[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                static_cast<std::size_t>(x)] =
            static_cast<std::uint16_t>(((x + k) / 8 % 32) << 10 | ((y + 2 * k) / 8 % 32) << 5 |
                                       (x ^ y) % 32);
      }
    }
    views.push_back(tarvomi::FrameView{picture.data(), width, height, width});
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(tarvomi::kPaddedPlayerLength), 0);
  tarvomi::AppendStream(settings, views, bytes);
  return bytes;
}

// Runs the message loop for `milliseconds`.
void PumpFor(int milliseconds) {
  const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
  MSG message{};
  while (Clock::now() < end) {
    if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    } else {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
    }
  }
}

// A bare 1-ms multimedia timer whose thread posts one tick at a time to a message-only window,
// the way the player's timer does, and nothing else.
std::atomic<bool> gBarePending{false};
std::uint64_t gBareTicks = 0;
HWND gBareWindow = nullptr;

LRESULT CALLBACK BareProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == tarvomi::win32::kTickMessage) {
    gBarePending = false;
    ++gBareTicks;
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void CALLBACK BareTick(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
  if (!gBarePending.exchange(true)) PostMessageW(gBareWindow, tarvomi::win32::kTickMessage, 0, 0);
}

double BareTicksPerSecond(int milliseconds) {
  gBareTicks = 0;
  const UINT id = timeSetEvent(1, 0, &BareTick, 0,
                               TIME_PERIODIC | TIME_CALLBACK_FUNCTION | TIME_KILL_SYNCHRONOUS);
  PumpFor(milliseconds);
  timeKillEvent(id);
  return static_cast<double>(gBareTicks) * 1000.0 / milliseconds;
}

}  // namespace

int wmain() {
  constexpr std::int32_t kWidth = 1393;
  constexpr std::int32_t kHeight = 713;
  constexpr int kFrames = 24;
  const std::vector<std::uint8_t> bytes = AnimationBytes(kWidth, kHeight, kFrames);
  tarvomi::MemoryByteSource source(bytes);
  tarvomi::win32::TBaseAnimateForm form;
  if (!form.SelfRun(source, L"bench")) {
    std::fprintf(stderr, "the benchmark animation did not load\n");
    return 1;
  }
  tarvomi::PlaybackController& controller = form.Controller;
  controller.ButtonsClick(tarvomi::SpeedButton::Stop);
  PumpFor(200);
  bool met = true;

  // The middle frame, and its own 5-5-5 pixels as a DIB for the bare blit.
  const auto decoded = [&](int index) {
    auto picture = tarvomi::CreateBitmapRecord(kWidth, kHeight);
    if (!controller.Frames().Decode(index, *picture)) std::abort();
    return picture;
  };
  const auto middle = decoded(kFrames / 2);
  BITMAPINFO info555{};
  info555.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info555.bmiHeader.biWidth = static_cast<LONG>(middle->BytesPerLine / 2);
  info555.bmiHeader.biHeight = -kHeight;
  info555.bmiHeader.biPlanes = 1;
  info555.bmiHeader.biBitCount = 16;  // BI_RGB at 16 bits: 5-5-5
  info555.bmiHeader.biCompression = BI_RGB;
  std::vector<std::uint32_t> pixels32(static_cast<std::size_t>(kWidth) * kHeight);
  tarvomi::ConvertFrameToRgb32(*middle, kWidth, kHeight, pixels32.data(), kWidth * 4);
  BITMAPINFO info32 = info555;
  info32.bmiHeader.biWidth = kWidth;
  info32.bmiHeader.biBitCount = 32;

  // Each piece of work ends once the display has drawn it: reading a pixel back waits for the
  // drawing requests before it (under wine, the X server's work), so that no piece pays for the
  // one measured before it.
  const auto settle = [&] {
    HDC dc = GetDC(form.AnimationBox);
    GetPixel(dc, 0, 0);
    ReleaseDC(form.AnimationBox, dc);
  };
  const auto blit = [&](const void* bits, const BITMAPINFO& info) {
    HDC dc = GetDC(form.AnimationBox);
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, 0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, bits, &info, DIB_RGB_COLORS,
                  SRCCOPY);
    ReleaseDC(form.AnimationBox, dc);
    settle();
  };
  tarvomi::PlayerWindow& window = form;
  // Before each piece the view shows a frame that none of them shows, so that each converts
  // its frame once.
  const auto neutral = decoded(kFrames / 2 + 3);
  const auto prepare = [&] {
    window.PresentFrame(*neutral, kFrames / 2 + 3);
    settle();
  };
  const auto present = [&] {
    window.PresentFrame(*middle, kFrames / 2);
    settle();
  };
  const auto step = [&](bool forwards) {
    controller.GoToFrame(kFrames / 2, forwards);
    controller.PlayThisFrame();
    settle();
  };
  const std::vector<double> medians = MeasureInterleaved(
      300, prepare,
      {[&] { blit(middle->Lines[0], info555); }, [&] { blit(pixels32.data(), info32); }, present,
       [&] { step(true); }, [&] { step(false); }});
  std::printf("Windows player, %dx%d frames (ms: median of 300 interleaved rounds)\n", kWidth,
              kHeight);
  std::printf("%-44s %8.3f ms\n", "  bare blit of the 5-5-5 frame", medians[0]);
  std::printf("%-44s %8.3f ms\n", "  bare blit of the same frame at 32 bits", medians[1]);
  std::printf("%-44s %8.3f ms\n", "  present: convert to 32 bits and blit", medians[2]);
  std::printf("%-44s %8.3f ms, %.3f ms\n", "  step forward, step backward", medians[3], medians[4]);
  std::printf("%-44s %8.3f\n", "5-5-5 path (bare 5-5-5 blit) / 32-bit present",
              medians[0] / medians[2]);
  met &= PrintFigure("present / bare blit of the 5-5-5 frame", medians[2] / medians[0], 1.2);
  met &= PrintFigure("backward step / forward step", medians[4] / medians[3], 1.1);
  met &= PrintFigure("forward step / backward step", medians[3] / medians[4], 1.1);

  // Ticks: three rounds of a player of small frames at pause 0 and the bare timer in turn; the
  // medians.
  controller.FormClose();
  const std::vector<std::uint8_t> smallBytes = AnimationBytes(320, 240, 36);
  tarvomi::MemoryByteSource smallSource(smallBytes);
  tarvomi::win32::TBaseAnimateForm smallForm;
  if (!smallForm.SelfRun(smallSource, L"bench")) {
    std::fprintf(stderr, "the small benchmark animation did not load\n");
    return 1;
  }
  WNDCLASSW bareClass{};
  bareClass.lpfnWndProc = &BareProc;
  bareClass.hInstance = GetModuleHandleW(nullptr);
  bareClass.lpszClassName = L"TarvomiBareTimer";
  RegisterClassW(&bareClass);
  gBareWindow = CreateWindowExW(0, L"TarvomiBareTimer", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  smallForm.Controller.FramePauseChange("0");
  std::vector<double> playerRates;
  std::vector<double> bareRates;
  for (int round = 0; round < 3; ++round) {
    smallForm.Controller.ButtonsClick(tarvomi::SpeedButton::Play);
    const std::uint64_t before = smallForm.TicksHandled;
    PumpFor(2000);
    playerRates.push_back(static_cast<double>(smallForm.TicksHandled - before) / 2.0);
    smallForm.Controller.ButtonsClick(tarvomi::SpeedButton::Stop);
    bareRates.push_back(BareTicksPerSecond(2000));
  }
  const double playerRate = MedianOf(playerRates);
  const double bareRate = MedianOf(bareRates);
  std::printf("%-44s %8.1f, %.1f ticks/s\n", "  player at pause 0, bare 1-ms timer", playerRate,
              bareRate);
  met &= PrintFigure("ticks at pause 0 / bare timer", playerRate / bareRate, 0.95, false);

  // The period at pause 100: 30 periods, three rounds, the median.
  smallForm.Controller.FramePauseChange("100");
  std::vector<double> periods;
  for (int round = 0; round < 3; ++round) {
    // From the first tick seen to the 30th after it.
    smallForm.Controller.ButtonsClick(tarvomi::SpeedButton::Play);
    const std::uint64_t start = smallForm.TicksHandled + 1;
    Clock::time_point first;
    while (smallForm.TicksHandled < start) PumpFor(1);
    first = Clock::now();
    while (smallForm.TicksHandled < start + 30) PumpFor(1);
    const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - first).count();
    smallForm.Controller.ButtonsClick(tarvomi::SpeedButton::Stop);
    periods.push_back(elapsed / 30.0);
  }
  const double period = MedianOf(periods);
  std::printf("%-44s %8.2f ms\n", "  mean period at pause 100", period);
  met &= PrintFigure("period at pause 100 / 101 ms", period / 101.0, 1.02);
  met &= PrintFigure("101 ms / period at pause 100", 101.0 / period, 1.02);
  smallForm.Controller.FormClose();

  // A stream that records 40 ms a frame (a 25 fps source) plays as it starts: frames shown a
  // second over 2 s against 25, the median of three rounds.
  const std::vector<std::uint8_t> timedBytes = AnimationBytes(320, 240, 36, 40'000);
  tarvomi::MemoryByteSource timedSource(timedBytes);
  tarvomi::win32::TBaseAnimateForm timedForm;
  if (!timedForm.SelfRun(timedSource, L"bench")) {
    std::fprintf(stderr, "the 25 fps benchmark animation did not load\n");
    return 1;
  }
  std::vector<double> rates;
  for (int round = 0; round < 3; ++round) {
    const std::uint64_t before = timedForm.TicksHandled;
    PumpFor(2000);
    rates.push_back(static_cast<double>(timedForm.TicksHandled - before) / 2.0);
  }
  const double rate = MedianOf(rates);
  std::printf("%-44s %8.2f frames/s (interval %d ms)\n", "  a 25 fps stream as it starts", rate,
              timedForm.Controller.PlayInterval());
  met &= PrintFigure("frames a second of a 25 fps stream / 25", rate / 25.0, 1.02);
  met &= PrintFigure("25 / frames a second of a 25 fps stream", 25.0 / rate, 1.02);
  return met ? 0 : 1;
}
