#pragma once

#include <cstdint>

namespace tarvomi {

// How much memory an animation's codes and decoded frames may take. On Linux an allocation does
// not fail when memory runs out (the kernel over-commits and later ends the process), so the
// loader measures against a budget instead of waiting for an allocation to fail.
inline constexpr std::int64_t kUnlimitedMemory = INT64_MAX;

// The memory available when the program starts less a reserve of a tenth of the machine's
// memory, for the program itself and the rest of the system; unlimited where the system does
// not say.
std::int64_t DefaultMemoryBudget();

// The bytes one stored frame of `width` x `height` pixels takes: its padded lines, its line
// table and its record.
std::int64_t FrameRecordBytes(std::int32_t width, std::int32_t height);

// Parses a size as given on a command line: a whole number of bytes, or with K, M, G or T
// (powers of 1024, an optional "iB" or "B" after it). Negative when the text is no size.
std::int64_t ParseMemorySize(const char* text);

}  // namespace tarvomi
