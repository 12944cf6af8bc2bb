#pragma once

// --pause MS: the pause between frames a made animation starts with, recorded in its stream as
// the frame duration (the pause + 1 ms, the player's timer period).

#include <cstdint>
#include <optional>
#include <string>

#include "tools/CommandLine.h"

namespace tarvomi {

inline constexpr std::int32_t kLongestPause = 59'999;  // a frame duration of a minute

void AddPauseOption(CommandLine& commandLine);
// The option's pause in milliseconds; empty when it is not given or not a whole number from 0
// to kLongestPause.
std::optional<std::int32_t> PauseOption(const CommandLine& commandLine);
std::string PauseUsage();
// The frame duration in microseconds at which the players start with this pause.
std::uint32_t FrameDurationOfPause(std::int32_t pause);

}  // namespace tarvomi
