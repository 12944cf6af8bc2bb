/*
 * Turns the arguments of the extract command into one SaveFrameSeries call and its outcome into an
 * exit status. Options and the output name are checked first, then the file is loaded, then each
 * name of the series is compared with the input; no image is written until all of this has passed.
 * The progress display is shared: SaveFrameSeries advances it, and the failure reporter ends its
 * line before printing. A failed write decides the exit status ahead of a stream that ended early.
 */
#include <cstdio>

#include "export/SaveFrameSeries.h"
#include "tools/AnimationFile.h"
#include "tools/OutputChecks.h"
#include "tools/TerminalProgress.h"
#include "tools/ToolCommands.h"
#include "tools/ToolError.h"

namespace tarvomi {
namespace {

// Names every file that could not be written on stderr.
class StderrFailureReporter final : public ExportFailureReporter {
 public:
  explicit StderrFailureReporter(TerminalProgress& progress) : progress_(progress) {}
  void ReportSaveFailure(ImageFileFormat format, const std::string& fileName,
                         const std::string& reason) override {
    // The progress line has to end first, or the message would be appended to it on a terminal.
    progress_.EndLine();
    std::fprintf(stderr, "tarvomi: %s: cannot save the %s file: %s\n",
                 PrintableText(fileName).c_str(),
                 format == ImageFileFormat::Jpeg ? "JPEG" : "bitmap", TerminalSafe(reason).c_str());
  }

 private:
  TerminalProgress& progress_;
};

}  // namespace

int RunExtractCommand(const Arguments& arguments) {
  CommandLine commandLine(
      "extract", "FILE",
      "Writes every frame of an animation file as a numbered series of image files, as the "
      "player's \"Save as series of image files\" does: DIR/STEM-1.jpg, DIR/STEM-2.jpg and so on "
      "(an extension given with STEM is dropped). JPEG files are written at quality 100 with "
      "baseline tables and the floating-point DCT; bitmap files with 16 bits per pixel. Each "
      "file appears whole or not at all, and an old file of its name survives a failure. Exit "
      "status 1 when any file could not be written (each is named on stderr), 3 when every "
      "file was written but loading ended early (a damaged or cut stream), so that "
      "fewer frames were written than the stream declares.");
  commandLine.AddValue("output", 'o', "DIR/STEM", "Folder and name stem of the files.");
  commandLine.AddValue("format", 0, "FORMAT", "jpg (default) or bmp.", "jpg");
  commandLine.AddValue("digits", 0, "N",
                       "Pad the numbers with zeros to N digits (STEM-001.jpg), so that the names "
                       "sort in frame order. Default 0: no padding, as the player names them.",
                       "0");
  AddMemoryLimitOption(commandLine);
  // A value from Parse means that the run is over and is its exit status; an empty result lets the
  // command go on.
  if (const auto exit = commandLine.Parse(arguments)) {
    return *exit;
  }
  if (commandLine.Operands().size() != 1) {
    return commandLine.UsageError("give exactly one FILE");
  }
  if (!commandLine.IsSet("output")) {
    return commandLine.UsageError("the output name is missing (-o DIR/STEM)");
  }
  const std::string& formatName = commandLine.Value("format");
  if (formatName != "jpg" && formatName != "bmp") {
    return commandLine.UsageError("--format takes jpg or bmp");
  }
  const auto digitsOption = WholeNumber(commandLine.Value("digits"));
  // The empty result is tested before it is dereferenced, and the range makes the cast to int
  // below lossless. Ten digits are as many as the largest 32-bit frame number, 2147483647, has.
  if (!digitsOption || *digitsOption < 0 || *digitsOption > 10) {
    return commandLine.UsageError("--digits takes a whole number from 0 to 10");
  }
  const auto digits = static_cast<int>(*digitsOption);
  const std::int64_t memoryBudget = MemoryLimitOption(commandLine);
  if (memoryBudget < 0) {
    return kExitUsage;
  }
  const std::string& output = commandLine.Value("output");
  const SplitName name = SplitFileName(output);
  if (!name.Valid) {
    return commandLine.UsageError("'" + PrintableText(output) +
                                  "' has no name stem: Invalid filename.");
  }
  // Done before the load, so that a problem with the folder shows before time is spent on reading
  // the animation.
  RequireOutputFolder(name.Folder + name.Stem);

  const std::filesystem::path input = commandLine.Operands().front();
  const AnimationFile file = LoadAnimationFile(input, memoryBudget);
  if (!file.Accepted()) {
    PrintError(PrintableText(input.string()) +
               ": the stream is refused: " + DescribeLoadStatus(file.Outcome.Status));
    return kExitFailure;
  }
  const ImageFileFormat format =
      formatName == "jpg" ? ImageFileFormat::Jpeg : ImageFileFormat::Bitmap;
  // The last index counts from 0 and the file numbers from 1: a last index of 4 gives 5 files,
  // numbered 1 to 5. Widening before the addition keeps the largest 32-bit index from overflowing.
  const std::int64_t count = std::int64_t{file.LastFrameIndex()} + 1;
  // A pass of its own over all names, so that a clash late in the series is found before the first
  // file is written. With the input a-3.jpg and the output stem a, number 3 is the one that stops
  // the command.
  for (std::int64_t number = 1; number <= count; ++number) {
    const std::string fileName =
        SeriesFileName(name, static_cast<std::int32_t>(number), format, digits);
    if (NamesAnInput(fileName, {input})) {
      return commandLine.UsageError(PrintableText(fileName) + " would replace the animation file");
    }
  }
  const std::string end = DescribeEarlyEnd(file);
  if (!end.empty()) PrintError(PrintableText(input.string()) + ": " + end);

  TerminalProgress saving("Saving");
  StderrFailureReporter reporter(saving);
  const std::int64_t failures =
      SaveFrameSeries(file.Frames, count, name, format, 100, &saving, reporter, digits);
  // Tested before the early end, so a run with both problems returns kExitFailure and not
  // kExitPartial. The progress display is moved to 100 only when no file failed.
  if (failures != 0) return kExitFailure;
  saving.SetPosition(100);
  return end.empty() ? 0 : kExitPartial;
}

}  // namespace tarvomi
