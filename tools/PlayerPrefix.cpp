#include "tools/PlayerPrefix.h"

#include <system_error>

#include "playback/LocatePayload.h"
#include "stream/ByteSource.h"
#include "tools/CommandLine.h"
#include "tools/ToolError.h"

namespace tarvomi {
namespace {

bool IsBareStreamName(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return extension == ".kaf";
}

}  // namespace

void AddAnimationOutputOptions(CommandLine& commandLine) {
  commandLine.AddValue("output", 'o', "OUT",
                       "The file to write: a program that plays the animation, or a bare stream "
                       "when OUT ends in \".kaf\".");
  commandLine.AddValue("player", 0, "PATH",
                       "The padded player program (default: tarvomi-player beside this tool).");
}

std::filesystem::path PlayerPath(const std::string& playerOption) {
  if (!playerOption.empty()) {
    return playerOption;
  }
  std::error_code ignored;
  return std::filesystem::read_symlink("/proc/self/exe", ignored).parent_path() / "tarvomi-player";
}

std::vector<std::uint8_t> PlayerPrefixFor(const std::filesystem::path& outputPath,
                                          const std::string& playerOption) {
  if (IsBareStreamName(outputPath)) {
    return {};
  }
  const std::filesystem::path path = PlayerPath(playerOption);
  // A stream appended to a player is found when it starts from the byte before the window to
  // 14 bytes before its end.
  constexpr std::int64_t kShortest = kPayloadWindowStart - 1;
  constexpr std::int64_t kLongest = kPayloadWindowStart + kPayloadWindowLength - 15;
  std::vector<std::uint8_t> player;
  try {
    FileByteSource file(path);
    const std::int64_t size = file.Size();
    if (size < kShortest || size > kLongest) {
      throw ToolError(path.string() + ": the player has " + std::to_string(size) +
                      " bytes; a padded player has " + std::to_string(kShortest) + " to " +
                      std::to_string(kLongest));
    }
    player.resize(static_cast<std::size_t>(size));
    player.resize(file.Read(player));
    if (static_cast<std::int64_t>(player.size()) != size) {
      throw ToolError(path.string() + ": the player changed while it was read");
    }
  } catch (const std::system_error& error) {
    throw ToolError(std::string(error.what()) +
                    "; give the player with --player, or name the output *.kaf for a bare "
                    "stream");
  }
  const auto window =
      std::span<const std::uint8_t>(player).subspan(static_cast<std::size_t>(kPayloadWindowStart));
  if (LocatePayloadInWindow(window) != kPayloadNotFound) {
    throw ToolError(path.string() + ": the player carries an animation already");
  }
  return player;
}

}  // namespace tarvomi
