#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace tarvomi {

// The window of a program file in which an appended stream's marker is searched: bytes
// 600,000 to 699,999. A stream is found when it starts from 599,999 to 699,985.
inline constexpr std::int64_t kPayloadWindowStart = 600'000;
inline constexpr std::int64_t kPayloadWindowLength = 100'000;
inline constexpr std::int32_t kPayloadNotFound = -1;

// The offset of the stream appended to the program file at `programPath`: the byte before the
// first payload marker that lies wholly in the window, or -1 when there is none (also for a
// file too short to reach the window). Reads only the window, in one read. Throws
// std::system_error when the file cannot be opened, positioned or read.
std::int32_t LocatePayload(const std::filesystem::path& programPath);

// The same search over the bytes delivered from the window's start.
std::int32_t LocatePayloadInWindow(std::span<const std::uint8_t> window);

}  // namespace tarvomi
