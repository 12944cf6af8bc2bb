/*
 * Formats the frame label, the caption and the failure texts, and turns what is typed in the pause
 * box into a timer interval. PauseIntervalFor parses the output of PauseDigits, while SteppedPause
 * filters its text itself. A pause is one millisecond shorter than its timer period:
 * PauseIntervalFor adds that millisecond and PauseForFrameDuration takes it off. The functions
 * share no state.
 */
#include "playback/PlaybackText.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "playback/PlayBar.h"
#include "stream/Windows1252.h"

namespace tarvomi {

FrameLabelText::FrameLabelText(std::int32_t frameIndex, std::int32_t lastFrameIndex) {
  constexpr std::string_view kPrefix = "Frame ";
  char* out = std::copy(kPrefix.begin(), kPrefix.end(), chars_.begin());
  char* const end = chars_.data() + chars_.size();
  out = std::to_chars(out, end, frameIndex).ptr;  // the array holds the longest numbers
  *out++ = '/';
  out = std::to_chars(out, end, lastFrameIndex).ptr;
  *out++ = ' ';
  *out++ = ' ';
  // to_chars writes no terminating zero, so this length alone bounds View. Frame 5 of 120 gives 6
  // + 1 + 1 + 3 + 2 = 13 characters.
  length_ = static_cast<std::size_t>(out - chars_.data());
}

// Signs and points are dropped as well: "-1.5" becomes "15", so the result never states a negative
// number.
std::string PauseDigits(std::string_view text) {
  std::string digits;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      digits.push_back(c);
    }
  }
  return digits;
}

std::int32_t SteppedPause(std::string_view text, std::int32_t position, int steps) {
  const std::string digits = PauseDigits(text);
  std::int32_t typed = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), typed);
  // Empty text, or digits that overflow 32 bits, leave `position` as the base of the steps.
  if (!digits.empty() && error == std::errc() && end == digits.data() + digits.size()) {
    position = std::clamp(typed, kPauseBox.Minimum, kPauseBox.Maximum);
  }
  // The product and the sum are formed in 64 bits, so a large `steps` reaches the clamp without
  // overflowing.
  const std::int64_t next =
      std::int64_t{position} + std::int64_t{steps} * std::int64_t{kPauseBox.Increment};
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(next, kPauseBox.Minimum, kPauseBox.Maximum));
}

std::int32_t PauseIntervalFor(std::string_view digits) {
  constexpr std::int32_t kTooLarge = 100;
  std::int32_t pause = 0;
  // "250" gives 251 ms, empty text 1 ms, and "99999999999" fails to parse and gives 101 ms.
  if (!digits.empty()) {
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pause);
    if (error != std::errc() || end != digits.data() + digits.size()) {
      pause = kTooLarge;
    }
  }
  if (pause == std::numeric_limits<std::int32_t>::max()) {
    return pause;  // pause + 1 would leave the 32-bit range; the timer takes no longer interval
  }
  return pause + 1;
}

std::int32_t PauseForFrameDuration(std::uint32_t microseconds) {
  std::uint32_t milliseconds = microseconds / 1000;
  const std::uint32_t rest = microseconds % 1000;
  // A rest of exactly 500 rounds up only from an odd value: 2500 stays at 2 ms (pause 1), 3500
  // becomes 4 ms (pause 3).
  if (rest > 500 || (rest == 500 && milliseconds % 2 == 1)) ++milliseconds;
  return milliseconds > 0 ? static_cast<std::int32_t>(milliseconds - 1) : 0;
}

std::string PlaybackCaption(std::string_view sourcePath) {
  // Without the cast, a platform with signed char would take bytes from 128 up, such as accented
  // letters, for blanks.
  const auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!sourcePath.empty() && isBlank(sourcePath.front())) sourcePath.remove_prefix(1);
  while (!sourcePath.empty() && isBlank(sourcePath.back())) sourcePath.remove_suffix(1);
  const auto separator = sourcePath.find_last_of("\\/:");
  if (separator != std::string_view::npos) {
    sourcePath.remove_prefix(separator + 1);
  }
  return "Korveld Tarvomi: " + Utf8FromWindows1252(sourcePath);
}

std::string EarlyEndText(const LoadOutcome& outcome, std::int32_t lastFrameIndex) {
  if (outcome.End == LoadEnd::Complete) return {};
  return "Loading ended at frame " + std::to_string(outcome.FailedFrame) + " (" +
         DescribeLoadEnd(outcome.End) + "): frames 0 to " + std::to_string(lastFrameIndex) +
         " play.";
}

std::string NamedFileProblem(LoadStatus status) {
  if (status == LoadStatus::FileTooShort || status == LoadStatus::WrongSignature) {
    return "not an animation file (neither a program file with an animation nor a bare stream)";
  }
  return std::string("a damaged animation file: ") + DescribeLoadStatus(status);
}

}  // namespace tarvomi
