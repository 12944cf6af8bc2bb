#pragma once

#include <filesystem>
#include <vector>

namespace tarvomi {

// Throws ToolError when the folder an output goes into is missing or no folder, so that one
// clear error comes before anything is read or written.
void RequireOutputFolder(const std::filesystem::path& output);

// Whether writing `output` would replace one of the files read.
bool NamesAnInput(const std::filesystem::path& output,
                  const std::vector<std::filesystem::path>& inputs);

}  // namespace tarvomi
