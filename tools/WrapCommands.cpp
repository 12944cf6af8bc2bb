// wrap and unwrap: a bare stream into a program file and back, copied in blocks, never loaded.

#include <array>
#include <cstdio>

#include "export/ReplacingFile.h"
#include "container/LocatePayload.h"
#include "stream/ReadAnimation.h"
#include "tools/OutputChecks.h"
#include "tools/PlayerPrefix.h"
#include "tools/ToolCommands.h"
#include "tools/ToolError.h"

namespace tarvomi {
namespace {

// Copies the source from `offset` to its end behind what `file` holds already.
void CopyRest(ByteSource& source, std::int64_t offset, ReplacingFile& file) {
  source.Seek(offset);
  std::vector<std::uint8_t> block(std::size_t{1} << 20);
  for (;;) {
    const std::size_t count = source.Read(block);
    if (count == 0) break;
    file.Write(std::span(block).first(count));
  }
}

// The one FILE and the output of a wrap or unwrap, checked; empty after a usage error, whose
// exit status is in `exit`.
struct CopyCommand {
  std::filesystem::path Input;
  std::filesystem::path Output;
};

std::optional<CopyCommand> ParseCopyCommand(CommandLine& commandLine, const Arguments& arguments,
                                            int& exit) {
  if (const auto parsed = commandLine.Parse(arguments)) {
    exit = *parsed;
    return std::nullopt;
  }
  if (commandLine.Operands().size() != 1) {
    exit = commandLine.UsageError("give exactly one FILE");
    return std::nullopt;
  }
  if (!commandLine.IsSet("output")) {
    exit = commandLine.UsageError("the output name is missing (-o OUT)");
    return std::nullopt;
  }
  CopyCommand command{commandLine.Operands().front(), commandLine.Value("output")};
  if (NamesAnInput(command.Output, {command.Input})) {
    exit =
        commandLine.UsageError(PrintableText(command.Output.string()) + " would replace the input");
    return std::nullopt;
  }
  RequireOutputFolder(command.Output);
  return command;
}

}  // namespace

int RunWrapCommand(const Arguments& arguments) {
  CommandLine commandLine(
      "wrap", "FILE.kaf",
      "Makes a program file that plays the bare stream FILE.kaf: the player followed by the "
      "stream, byte for byte. OUT ending in \".exe\" makes a Windows program file, any other "
      "name a Linux one. The stream is copied, not loaded: any length takes little memory.");
  AddAnimationOutputOptions(commandLine);
  int exit = 0;
  const auto command = ParseCopyCommand(commandLine, arguments, exit);
  if (!command) return exit;
  const std::vector<std::uint8_t> prefix =
      PlayerPrefixFor(command->Output, commandLine.Value("player"));
  if (prefix.empty()) {
    return commandLine.UsageError("OUT names a bare stream (.kaf); give the program file's name");
  }
  FileByteSource source(command->Input);
  AnimationHeader header;
  if (const LoadStatus status = CheckStreamHeader(source, -1, header);
      status != LoadStatus::Loaded) {
    throw ToolError(PrintableText(command->Input.string()) +
                    ": not a bare stream: " + DescribeLoadStatus(status));
  }
  ReplacingFile file(command->Output);
  file.Write(prefix);
  CopyRest(source, 0, file);
  file.Commit(/*executable=*/true);
  return 0;
}

int RunUnwrapCommand(const Arguments& arguments) {
  CommandLine commandLine(
      "unwrap", "PROGRAM",
      "Writes the stream appended to the program file PROGRAM (Linux or Windows) as a bare "
      "stream, byte for byte. The stream is copied, not loaded: any length takes little memory.");
  commandLine.AddValue("output", 'o', "OUT", "The bare stream to write (a .kaf file).");
  int exit = 0;
  const auto command = ParseCopyCommand(commandLine, arguments, exit);
  if (!command) return exit;
  FileByteSource source(command->Input);
  const std::int32_t offset = LocatePayload(source);
  AnimationHeader header;
  if (offset == kPayloadNotFound) {
    if (CheckStreamHeader(source, 0, header) == LoadStatus::Loaded) {
      throw ToolError(PrintableText(command->Input.string()) +
                      ": a bare stream already, not a program file: there is nothing to unwrap");
    }
    throw ToolError(PrintableText(command->Input.string()) +
                    ": no stream is appended to this program file");
  }
  if (const LoadStatus status = CheckStreamHeader(source, offset, header);
      status != LoadStatus::Loaded) {
    throw ToolError(PrintableText(command->Input.string()) +
                    ": the appended stream is refused: " + DescribeLoadStatus(status));
  }
  ReplacingFile file(command->Output);
  CopyRest(source, offset, file);
  file.Commit();
  return 0;
}

}  // namespace tarvomi
