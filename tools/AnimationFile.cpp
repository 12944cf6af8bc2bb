#include "tools/AnimationFile.h"

#include <system_error>

#include "tools/TerminalProgress.h"
#include "tools/ToolError.h"

namespace tarvomi {

AnimationFile LoadAnimationFile(const std::filesystem::path& path) {
  try {
    FileByteSource source(path);
    TerminalProgress progress("Loading");
    return LoadAnimationFile(source, &progress);
  } catch (const std::system_error& error) {
    throw ToolError(error.what());
  } catch (const std::bad_alloc&) {
    throw ToolError(path.string() + ": not enough memory for the first frame");
  }
}

std::string DescribeEarlyEnd(const AnimationFile& file) {
  if (!file.Accepted || file.Outcome.End == LoadEnd::Complete) {
    return {};
  }
  return "loading ended at frame " + std::to_string(file.Outcome.FailedFrame) + ": " +
         DescribeLoadEnd(file.Outcome.End) + "; frames 0 to " +
         std::to_string(file.LastFrameIndex) + " play";
}

}  // namespace tarvomi
