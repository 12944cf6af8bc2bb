/*
 * Keeps frame sizes within the limits of the stream format, for sizes typed by a user and for
 * those measured from a source. ParseFrameSize answers with an empty result, for which
 * FrameSizeUsage has the message, while CheckFrameSize throws. Both tests use the same four limits
 * and must change together.
 */
#include "tools/FrameSizeCheck.h"

#include "stream/AnimationStreamFormat.h"
#include "tools/CommandLine.h"
#include "tools/ToolError.h"

namespace tarvomi {

void CheckFrameSize(std::int64_t width, std::int64_t height, const std::string& what) {
  if (width < 1 || width > kMaximumFrameWidth || height < kMinimumFrameHeight ||
      height > kMaximumFrameHeight) {
    throw ToolError(what + ": a frame of " + std::to_string(width) + " x " +
                    std::to_string(height) + " pixels cannot be stored; frames are 1 to " +
                    std::to_string(kMaximumFrameWidth) + " pixels wide and " +
                    std::to_string(kMinimumFrameHeight) + " to " +
                    std::to_string(kMaximumFrameHeight) + " high");
  }
}

std::optional<std::pair<std::int32_t, std::int32_t>> ParseFrameSize(std::string_view text) {
  // Only a lower-case x separates the numbers; 320X240 gives an empty result.
  const std::size_t cross = text.find('x');
  if (cross == std::string_view::npos) return std::nullopt;
  const auto width = WholeNumber(text.substr(0, cross));
  const auto height = WholeNumber(text.substr(cross + 1));
  // Emptiness is tested before the values are read, and the limits before they are narrowed to 32
  // bits.
  if (!width || !height || *width < 1 || *width > kMaximumFrameWidth ||
      *height < kMinimumFrameHeight || *height > kMaximumFrameHeight) {
    return std::nullopt;
  }
  return std::pair{static_cast<std::int32_t>(*width), static_cast<std::int32_t>(*height)};
}

std::string FrameSizeUsage() {
  return "--size takes WIDTHxHEIGHT, 1 to " + std::to_string(kMaximumFrameWidth) + " wide and " +
         std::to_string(kMinimumFrameHeight) + " to " + std::to_string(kMaximumFrameHeight) +
         " high, for example 320x240";
}

}  // namespace tarvomi
