/*
 * Declares, reads and converts the pause option, with one upper limit shared by the help, the
 * check and the error text.
 */
#include "tools/PauseOption.h"

namespace tarvomi {

void AddPauseOption(CommandLine& commandLine) {
  commandLine.AddValue("pause", 0, "MS",
                       "The pause between frames the players start with, in milliseconds (0 to " +
                           std::to_string(kLongestPause) +
                           "; the timer's period is the pause + 1). Default: from the source: "
                           "a video's rate or --fps, the most common delay of an animated "
                           "picture; 100 when the sources are still pictures.");
}

std::optional<std::int32_t> PauseOption(const CommandLine& commandLine) {
  if (!commandLine.IsSet("pause")) return std::nullopt;
  const auto pause = WholeNumber(commandLine.Value("pause"));
  if (!pause || *pause < 0 || *pause > kLongestPause) return std::nullopt;
  // The range check above makes this narrowing lossless.
  return static_cast<std::int32_t>(*pause);
}

std::string PauseUsage() {
  return "--pause takes milliseconds, a whole number from 0 to " + std::to_string(kLongestPause);
}

std::uint32_t FrameDurationOfPause(std::int32_t pause) {
  // A pause of 99 gives 100 * 1000 = 100000 microseconds; the longest, 59999, gives 60000000,
  // which fits in 32 bits.
  return static_cast<std::uint32_t>(pause + 1) * 1000;
}

}  // namespace tarvomi
