#pragma once

// The texts of playback: the frame label, the pause box's filtering and its timer interval,
// and the window caption.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "stream/ReadAnimation.h"

namespace tarvomi {

// "Frame i/L" and two blanks, formatted in place: every step shows one, and none needs memory
// of its own.
class FrameLabelText {
 public:
  FrameLabelText(std::int32_t frameIndex, std::int32_t lastFrameIndex);
  std::string_view View() const { return {chars_.data(), length_}; }

 private:
  // "Frame " + two numbers of at most 11 characters + "/" + two blanks.
  std::array<char, 31> chars_;
  std::size_t length_ = 0;
};

// The decimal digits of `text`, in order; everything else is dropped.
std::string PauseDigits(std::string_view text);

// The pause box's arrows used `steps` times (negative: downwards) while the box shows `text`:
// from the pause its digits state (brought within the box's range) where they state a 32-bit
// number, else from `position` (the arrows' own), moved by the steps' increments and kept
// within the range, as a system's up-down control steps with a buddy box. Returns the arrows'
// new position, which the box then shows.
std::int32_t SteppedPause(std::string_view text, std::int32_t position, int steps);

// The timer interval in milliseconds for the pause `digits` (as PauseDigits leaves them):
// pause + 1. No digits count as a pause of 0; digits beyond a signed 32-bit value as 100. The
// pause 2147483647 gives the longest interval a timer takes, 2147483647 ms.
std::int32_t PauseIntervalFor(std::string_view digits);

// The pause whose timer period (the pause + 1) is `microseconds`, a stream's recorded frame
// duration, in whole milliseconds (rounded half to even); at least 0.
std::int32_t PauseForFrameDuration(std::uint32_t microseconds);

// "Korveld Tarvomi: " and the file-name part of the source path: the path trimmed of
// characters 32 and below at both ends, then the part after its last backslash, slash or colon.
// The path is Windows-1252; the caption is UTF-8.
std::string PlaybackCaption(std::string_view sourcePath);

// When loading ended before every declared frame: a sentence saying at which frame and why, and
// which frames play; empty when every frame loaded.
std::string EarlyEndText(const LoadOutcome& outcome, std::int32_t lastFrameIndex);

// What is wrong with a file the user named that holds no animation that plays, said after its
// name: a file of another kind is "not an animation file", a damaged one says what is damaged.
std::string NamedFileProblem(LoadStatus status);

}  // namespace tarvomi
