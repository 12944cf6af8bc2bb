/*
 * Checks an output path against the file system before work starts, by throwing or by answering a
 * question.
 */
#include "tools/OutputChecks.h"

#include <system_error>

#include "tools/CommandLine.h"
#include "tools/ToolError.h"

namespace tarvomi {

void RequireOutputFolder(const std::filesystem::path& output) {
  // A bare name such as out.kaf has no parent, so the current folder is checked.
  const std::filesystem::path folder = output.has_parent_path() ? output.parent_path() : ".";
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(folder, error);
  if (std::filesystem::is_directory(status)) {
    return;
  }
  throw ToolError(PrintableText(output.string()) + ": " + PrintableText(folder.string()) +
                  (std::filesystem::exists(status) ? " is not a folder" : " does not exist"));
}

bool NamesAnInput(const std::filesystem::path& output,
                  const std::vector<std::filesystem::path>& inputs) {
  std::error_code error;
  for (const std::filesystem::path& input : inputs) {
    // Compares the files themselves, so links and other spellings match. An output that does not
    // exist yet sets the error and counts as no match.
    if (std::filesystem::equivalent(output, input, error)) return true;
  }
  return false;
}

}  // namespace tarvomi
