// wrap and unwrap: a bare stream into a program file and back (see container/Wrapping).

#include "container/Page.h"
#include "container/Wrapping.h"
#include "export/ReplacingFile.h"
#include "tools/OutputChecks.h"
#include "tools/PauseOption.h"
#include "tools/PlayerPrefix.h"
#include "tools/ToolCommands.h"
#include "tools/ToolError.h"

namespace tarvomi {
namespace {

// The output file, created when the first bytes come: a refused input leaves no trace.
class OutputOnFirstWrite {
 public:
  explicit OutputOnFirstWrite(std::filesystem::path path) : path_(std::move(path)) {}
  // The returned function holds this object's address, so the object must stay alive and in place
  // while the writer is in use. The first call creates the file and later calls add to it.
  ByteWriter Writer() {
    return [this](std::span<const std::uint8_t> bytes) {
      if (!file_) file_.emplace(path_);
      file_->Write(bytes);
    };
  }
  void Commit(bool executable = false) {
    // A copy that succeeds without delivering a byte has not created the file yet, so it is
    // created here and the result is an empty output.
    if (!file_) file_.emplace(path_);
    file_->Commit(executable);
  }

 private:
  std::filesystem::path path_;
  std::optional<ReplacingFile> file_;
};

// The one FILE and the output of a wrap or unwrap, checked; empty after a usage error, whose
// exit status is in `exit`.
struct CopyCommand {
  std::filesystem::path Input;
  std::filesystem::path Output;
};

// `exit` is set only when the result is empty, so callers must test the result before using
// either. Both commands must register an option named "output" first, because it is looked up here
// by that name.
std::optional<CopyCommand> ParseCopyCommand(CommandLine& commandLine, const Arguments& arguments,
                                            int& exit) {
  // A value from Parse means the command ends here with that status; an empty one means parsing
  // goes on.
  if (const auto parsed = commandLine.Parse(arguments)) {
    exit = *parsed;
    return std::nullopt;
  }
  // Zero operands and two operands both end here, which is what makes front() below valid.
  if (commandLine.Operands().size() != 1) {
    exit = commandLine.UsageError("give exactly one FILE");
    return std::nullopt;
  }
  if (!commandLine.IsSet("output")) {
    exit = commandLine.UsageError("the output name is missing (-o OUT)");
    return std::nullopt;
  }
  CopyCommand command{commandLine.Operands().front(), commandLine.Value("output")};
  // Compared before either file is opened, so the input is still whole when the command is
  // refused.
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
      "stream, byte for byte. OUT ending in \".exe\" makes a Windows program file, \".html\" a "
      "page that plays it in any browser, opened from the file system (no server, no network), "
      "a name without an extension a Linux program file. The stream is copied, not loaded; with "
      "--pause only the pause it records changes.");
  AddAnimationOutputOptions(commandLine);
  AddPauseOption(commandLine);
  int exit = 0;
  const auto command = ParseCopyCommand(commandLine, arguments, exit);
  if (!command) return exit;
  // The output name is judged before the input is opened, so a bad name is reported even if the
  // input is unreadable too.
  if (!NamesOutputKind(command->Output)) {
    return commandLine.UsageError(OutputKindUsage(command->Output));
  }
  if (commandLine.IsSet("player") && NamesAnInput(command->Output, {commandLine.Value("player")})) {
    return commandLine.UsageError(PrintableText(command->Output.string()) +
                                  " would replace the player");
  }
  const std::optional<std::int32_t> pause = PauseOption(commandLine);
  // An empty `pause` has two meanings: the option was not given, or its value was unusable. IsSet
  // tells them apart, and only the second is an error.
  if (commandLine.IsSet("pause") && !pause) return commandLine.UsageError(PauseUsage());
  FileByteSource file = ValueOrFail(FileByteSource::Open(command->Input), command->Input);
  std::optional<StreamWithFrameDuration> withPause;
  if (pause) {
    withPause.emplace(file, FrameDurationOfPause(*pause));
    // Tested before any output exists, so a stream too short for the change creates no file.
    if (!withPause->Applies()) {
      FailFor(command->Input, "the stream's header is too short to record a pause");
    }
  }
  // The two sources have different types, so the cast gives the conditional a common base to refer
  // to without copying. `source` points into `file` or `withPause`, and both must outlive the
  // copy.
  ByteSource& source = withPause ? static_cast<ByteSource&>(*withPause) : file;
  // A page is built by WritePage rather than as a prefix followed by the stream, so it branches
  // off before a prefix is looked up.
  if (NamesPage(command->Output)) {
    const std::vector<std::uint8_t> page =
        PlayerPageFor(command->Output, commandLine.Value("player"));
    OutputOnFirstWrite output(command->Output);
    if (const Result<> written = WritePage(page, source, output.Writer()); !written) {
      FailFor(command->Input, written.Message());
    }
    output.Commit();
    return 0;
  }
  const std::vector<std::uint8_t> prefix =
      PlayerPrefixFor(command->Output, commandLine.Value("player"));
  // With no player to put in front, the result would be a plain copy of the stream, so the name is
  // refused.
  if (prefix.empty()) {
    return commandLine.UsageError("OUT names a bare stream (.kaf); give the program file's name");
  }
  OutputOnFirstWrite output(command->Output);
  // Commit below must be reached only after a complete copy, which relies on FailFor not
  // returning.
  if (const Result<> wrapped = WrapStream(source, prefix, output.Writer()); !wrapped) {
    FailFor(command->Input, wrapped.Message());
  }
  // Only this branch asks for an executable file; pages and unwrapped streams use the default,
  // false.
  output.Commit(/*executable=*/true);
  return 0;
}

int RunUnwrapCommand(const Arguments& arguments) {
  CommandLine commandLine(
      "unwrap", "PROGRAM|PAGE",
      "Writes the stream appended to the program file PROGRAM (Linux or Windows), or the stream "
      "inside a page (NAME.html), as a bare stream, byte for byte. A program file's stream is "
      "copied, not loaded: any length takes little memory; a page's is unpacked.");
  commandLine.AddValue("output", 'o', "OUT", "The bare stream to write (a .kaf file).");
  int exit = 0;
  const auto command = ParseCopyCommand(commandLine, arguments, exit);
  if (!command) return exit;
  FileByteSource source = ValueOrFail(FileByteSource::Open(command->Input), command->Input);
  OutputOnFirstWrite output(command->Output);
  // Programs and pages take the same call: the input's name is not examined here, so telling them
  // apart is left to UnwrapStream.
  if (const Result<> unwrapped = UnwrapStream(source, output.Writer()); !unwrapped) {
    FailFor(command->Input, unwrapped.Message());
  }
  output.Commit();
  return 0;
}

}  // namespace tarvomi
