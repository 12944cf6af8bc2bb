#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tarvomi {

// The bytes that go before the stream in the file `outputPath`: none for a bare stream (a name
// ending in ".kaf"), else the padded player, from `playerOption` or beside the tool. Only a
// regular file of a padded player's length that carries no stream yet is taken, and no more
// than that length is read. Throws ToolError naming the player otherwise.
std::vector<std::uint8_t> PlayerPrefixFor(const std::filesystem::path& outputPath,
                                          const std::string& playerOption);

// Adds -o/--output OUT and --player PATH, the options of a command that writes an animation
// file.
void AddAnimationOutputOptions(class CommandLine& commandLine);

// The player that PlayerPrefixFor uses for `playerOption`.
std::filesystem::path PlayerPath(const std::string& playerOption);

}  // namespace tarvomi
