#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tarvomi {

// The bytes that go before the stream in the file `outputPath`: none for a bare stream (a name
// ending in ".kaf") or a page (".html", see PlayerPageFor), else the padded player, from
// `playerOption` or found by PlayerPath: the Windows player for a name ending in ".exe", the Linux
// player for any other. Only a regular file of a padded player's length that carries no stream yet
// is taken, and no more than that length is read. Throws ToolError naming the player otherwise.
std::vector<std::uint8_t> PlayerPrefixFor(const std::filesystem::path& outputPath,
                                          const std::string& playerOption);

// Whether `path` names a page (".html" or ".htm").
bool NamesPage(const std::filesystem::path& path);

// The browser player's page (tarvomi-player.html), from `playerOption` or found by PlayerPath;
// at most 16 MiB of it. Throws ToolError naming the page when it cannot be read.
std::vector<std::uint8_t> PlayerPageFor(const std::filesystem::path& outputPath,
                                        const std::string& playerOption);

// Whether the tool writes a file of the name `outputPath`: its extension names one of the kinds it
// writes (".exe", ".html" or ".htm", ".kaf", or none for a Linux program file).
bool NamesOutputKind(const std::filesystem::path& outputPath);
// The usage error for an output that names none of them: the names the tool takes.
std::string OutputKindUsage(const std::filesystem::path& outputPath);

// Adds -o/--output OUT and --player PATH, the options of a command that writes an animation
// file.
void AddAnimationOutputOptions(class CommandLine& commandLine);

// The player that PlayerPrefixFor uses for `playerOption` and the output: the option's path when
// given, else tarvomi-player (tarvomi-player.exe for a Windows program) beside the tool or, as
// installed, in lib/tarvomi next to the tool's folder.
std::filesystem::path PlayerPath(const std::string& playerOption,
                                 const std::filesystem::path& outputPath);

}  // namespace tarvomi
