/*
 * Works out what an animation file needs besides its stream, going by the extension of the
 * output's name. NamesOutputKind and OutputKindUsage let a command refuse a name up front;
 * PlayerPath finds the player on disk, and PlayerPrefixFor or PlayerPageFor loads it whole into
 * memory. The extension tests share one comparison that ignores case, so they agree about a name.
 * Nothing is kept between calls, and a player that cannot be opened or read ends in a ToolError
 * with a hint at --player.
 */
#include "tools/PlayerPrefix.h"

#include <system_error>

#include "container/LocatePayload.h"
#include "stream/ByteSource.h"
#include "tools/CommandLine.h"
#include "tools/ToolError.h"

namespace tarvomi {
namespace {

// Lowers only the path's side, so `wanted` must be lower case and include its dot: OUT.EXE matches
// ".exe". Letters outside ASCII stay as they are, whatever the locale.
bool HasExtension(const std::filesystem::path& path, std::string_view wanted) {
  std::string extension = path.extension().string();
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return extension == wanted;
}

}  // namespace

void AddAnimationOutputOptions(CommandLine& commandLine) {
  commandLine.AddValue("output", 'o', "OUT",
                       "The file to write: NAME.exe a Windows program file, NAME (no "
                       "extension) a Linux one, each playing the animation when run; NAME.html "
                       "a page that plays it in any browser; NAME.kaf a bare stream. Other "
                       "extensions are refused.");
  commandLine.AddValue("player", 0, "PATH",
                       "The padded player program (default: the installed one; the Windows "
                       "player when OUT ends in \".exe\", the player page for \".html\").");
}

bool NamesOutputKind(const std::filesystem::path& outputPath) {
  const std::filesystem::path name = outputPath.filename();
  // To std::filesystem a leading dot starts no extension, so a file named just ".kaf" passes here
  // as a Linux program; a name ending in a bare dot has the extension "." and is refused below.
  if (!name.has_extension()) return true;
  for (const char* kind : {".exe", ".html", ".htm", ".kaf"}) {
    if (HasExtension(name, kind)) return true;
  }
  return false;
}

std::string OutputKindUsage(const std::filesystem::path& outputPath) {
  return "the output " + PrintableText(outputPath.string()) + " names no kind of file the tool " +
         "writes: NAME.exe (a Windows program file), NAME.html (a page for any browser), " +
         "NAME.kaf (a bare stream) or NAME without an extension (a Linux program file)";
}

bool NamesPage(const std::filesystem::path& path) {
  return HasExtension(path, ".html") || HasExtension(path, ".htm");
}

std::filesystem::path PlayerPath(const std::string& playerOption,
                                 const std::filesystem::path& outputPath) {
  // A given path is returned unchecked; a wrong one shows when the caller opens it.
  if (!playerOption.empty()) {
    return playerOption;
  }
  const char* name = NamesPage(outputPath)              ? "tarvomi-player.html"
                     : HasExtension(outputPath, ".exe") ? "tarvomi-player.exe"
                                                        : "tarvomi-player";
  std::error_code ignored;
  const std::filesystem::path tools =
      std::filesystem::read_symlink("/proc/self/exe", ignored).parent_path();
  const std::filesystem::path beside = tools / name;
  // For a tool in /usr/bin this is /usr/lib/tarvomi/tarvomi-player, or
  // /usr/share/tarvomi/tarvomi-player.html for a page.
  const std::filesystem::path installed =
      tools.parent_path() / (NamesPage(outputPath) ? "share" : "lib") / "tarvomi" / name;
  // The player beside the tool wins when both exist. When neither does, its path is returned all
  // the same, so that the caller's failure to open it names a file.
  if (!std::filesystem::exists(beside, ignored) && std::filesystem::exists(installed, ignored)) {
    return installed;
  }
  return beside;
}

std::vector<std::uint8_t> PlayerPrefixFor(const std::filesystem::path& outputPath,
                                          const std::string& playerOption) {
  if (HasExtension(outputPath, ".kaf")) {
    return {};
  }
  if (NamesPage(outputPath)) {
    return {};  // the stream goes into the page (PlayerPageFor), not behind a prefix
  }
  const std::filesystem::path path = PlayerPath(playerOption, outputPath);
  // A stream appended to a player is found when it starts from the byte before the window to
  // 14 bytes before its end.
  constexpr std::int64_t kShortest = kPayloadWindowStart - 1;
  // The player's size is the offset at which the appended stream starts, so limits on the size are
  // limits on that start: a window of 100 bytes from offset 1000 would admit sizes from 999 to
  // 1085.
  constexpr std::int64_t kLongest = kPayloadWindowStart + kPayloadWindowLength - 15;
  std::vector<std::uint8_t> player;
  Result<FileByteSource> opened = FileByteSource::Open(path);
  if (!opened) {
    FailFor(path, opened.Message() +
                      "; give the player with --player, or name the output *.kaf for a bare "
                      "stream");
  }
  try {
    FileByteSource& file = *opened;
    const std::int64_t size = file.Size();
    // Checked before the buffer is sized, so a wrong file of great length costs no memory.
    // ToolError is no std::system_error, so it passes the catch below unchanged.
    if (size < kShortest || size > kLongest) {
      throw ToolError(path.string() + ": the player has " + std::to_string(size) +
                      " bytes; a padded player has " + std::to_string(kShortest) + " to " +
                      std::to_string(kLongest));
    }
    player.resize(static_cast<std::size_t>(size));
    // Cuts the buffer to the bytes that came, so a file that shrank after Size was asked shows as
    // a shorter vector.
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
  // Appending to a player already filled would leave two streams in one file.
  if (LocatePayloadInWindow(window) != kPayloadNotFound) {
    throw ToolError(path.string() + ": the player carries an animation already");
  }
  return player;
}

// Without a player option, `outputPath` must name a page, or PlayerPath picks a program instead.
// Only the length is checked here, not the content.
std::vector<std::uint8_t> PlayerPageFor(const std::filesystem::path& outputPath,
                                        const std::string& playerOption) {
  // The page the build makes holds the player and its WebAssembly: well below this.
  constexpr std::int64_t kLongestPage = std::int64_t{16} << 20;
  const std::filesystem::path path = PlayerPath(playerOption, outputPath);
  std::vector<std::uint8_t> page;
  Result<FileByteSource> opened = FileByteSource::Open(path);
  if (!opened) FailFor(path, opened.Message() + "; give the player page with --player");
  try {
    FileByteSource& file = *opened;
    const std::int64_t size = file.Size();
    if (size > kLongestPage) {
      throw ToolError(PrintableText(path.string()) + ": not the player page (" +
                      std::to_string(size) + " bytes)");
    }
    page.resize(static_cast<std::size_t>(size));
    page.resize(file.Read(page));
  } catch (const std::system_error& error) {
    throw ToolError(std::string(error.what()) + "; give the player page with --player");
  }
  return page;
}

}  // namespace tarvomi
