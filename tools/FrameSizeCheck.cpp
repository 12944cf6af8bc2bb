#include "tools/FrameSizeCheck.h"

#include "stream/AnimationStreamFormat.h"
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

}  // namespace tarvomi
