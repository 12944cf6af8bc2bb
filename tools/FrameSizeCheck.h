#pragma once

#include <cstdint>
#include <string>

namespace tarvomi {

// Throws ToolError naming `what` when a stream cannot hold frames of this size.
void CheckFrameSize(std::int64_t width, std::int64_t height, const std::string& what);

}  // namespace tarvomi
