/*
 * Loads an animation from a path for the tool's commands and turns the loader's outcome into
 * messages. A page problem, a read error or a lack of memory goes to FailFor together with the
 * path, while a refused stream or an early end stays in the returned result. Callers tell these
 * apart with Accepted and DescribeEarlyEnd.
 */
#include "tools/AnimationFile.h"

#include <optional>
#include <system_error>

#include "tools/TerminalProgress.h"
#include "tools/ToolError.h"

namespace tarvomi {

AnimationFile LoadAnimationFile(const std::filesystem::path& path, std::int64_t memoryBudget) {
  FileByteSource source = ValueOrFail(FileByteSource::Open(path), path);
  TerminalProgress progress("Loading");
  AnimationFile file = LoadAnimationFile(source, &progress, memoryBudget);
  if (!file.PageProblem.empty()) FailFor(path, file.PageProblem);
  switch (file.Outcome.Status) {
    // FailFor leaves by throwing, so neither failing case runs on into the next one.
    case LoadStatus::ReadError:
      FailFor(path, "cannot be read: " + file.Outcome.Error.message());
    case LoadStatus::NoMemory:
      FailFor(path, DescribeLoadStatus(file.Outcome.Status));
    default:
      break;
  }
  // Only a complete load is moved to 100 here; a refused or shortened one keeps the bar's last
  // position.
  if (file.Accepted() && file.Outcome.End == LoadEnd::Complete) progress.SetPosition(100);
  return file;
}

void AddMemoryLimitOption(CommandLine& commandLine) {
  commandLine.AddValue("memory-limit", 0, "SIZE",
                       "The most memory decoded frames may take, as bytes or with K, M, G "
                       "(512M, 2G). Frames are kept coded and decoded one at a time, so this "
                       "refuses only an animation one of whose frames does not fit. Default: "
                       "the memory available less a tenth of the machine's.");
}

std::int64_t MemoryLimitOption(const CommandLine& commandLine) {
  if (!commandLine.IsSet("memory-limit")) {
    return DefaultMemoryBudget();
  }
  const std::int64_t limit = ParseMemorySize(commandLine.Value("memory-limit").c_str());
  // The negative value is still returned after the message, so a caller must test for it before
  // using it as a budget.
  if (limit < 0) {
    commandLine.UsageError("--memory-limit takes a size such as 512M or 2G");
  }
  return limit;
}

std::string DescribeEarlyEnd(const AnimationFile& file) {
  if (!file.Accepted() || file.Outcome.End == LoadEnd::Complete) {
    return {};
  }
  return "loading ended at frame " + std::to_string(file.Outcome.FailedFrame) + ": " +
         DescribeLoadEnd(file.Outcome.End) + "; frames 0 to " +
         std::to_string(file.LastFrameIndex()) + " play";
}

}  // namespace tarvomi
