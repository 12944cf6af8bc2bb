#include "tools/FrameSizeCheck.h"

#include "stream/AnimationStreamFormat.h"
#include "tools/ToolError.h"

namespace tarvomi {

void CheckFrameSize(std::int64_t width, std::int64_t height, const QString& what) {
  if (width < 1 || width > kMaximumFrameWidth || height < kMinimumFrameHeight ||
      height > kMaximumFrameHeight) {
    throw ToolError(
        QStringLiteral("%1: a frame of %2 x %3 pixels cannot be stored; frames are 1 to "
                       "%4 pixels wide and %5 to %6 high")
            .arg(what)
            .arg(width)
            .arg(height)
            .arg(kMaximumFrameWidth)
            .arg(kMinimumFrameHeight)
            .arg(kMaximumFrameHeight)
            .toStdString());
  }
}

}  // namespace tarvomi
