#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tarvomi {

// WIDTHxHEIGHT within the format's frame sizes (for example 320x240); empty otherwise.
std::optional<std::pair<std::int32_t, std::int32_t>> ParseFrameSize(std::string_view text);

// The usage message for a --size option that ParseFrameSize refused.
std::string FrameSizeUsage();

// Throws ToolError naming `what` when a stream cannot hold frames of this size.
void CheckFrameSize(std::int64_t width, std::int64_t height, const std::string& what);

}  // namespace tarvomi
