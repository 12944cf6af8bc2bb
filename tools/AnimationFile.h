#pragma once

#include <filesystem>
#include <string>

#include "container/LocatePayload.h"
#include "tools/CommandLine.h"

namespace tarvomi {

// Loads the file as the player loads its own (a program file, or else a bare stream) with a
// progress bar on stderr. Throws ToolError naming the file when it cannot be opened or read or
// memory runs out for its first frame; a refused stream is a result (Accepted false).
AnimationFile LoadAnimationFile(const std::filesystem::path& path, std::int64_t memoryBudget);

// Adds the option --memory-limit SIZE to a command.
void AddMemoryLimitOption(CommandLine& commandLine);
// The budget the option gives, the machine's default without it; negative after a usage error
// (printed).
std::int64_t MemoryLimitOption(const CommandLine& commandLine);

// When loading ended before every declared frame: a sentence for stderr saying at which frame
// and why, and which frames play. Empty when every frame loaded.
std::string DescribeEarlyEnd(const AnimationFile& file);

}  // namespace tarvomi
