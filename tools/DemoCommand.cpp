/*
 * Renders the demo scene frame by frame into an output file. Options are checked first, and a
 * usage error returns before any output object is made. The frame size then goes to both the
 * stream settings and the DemoAnimation, which must agree, and one pixel buffer carries each frame
 * from the renderer to the writer. Commit comes last, after every frame has been added.
 */
#include "stream/AnimationStreamFormat.h"
#include "tools/DemoAnimation.h"
#include "tools/FrameSizeCheck.h"
#include "tools/OutputChecks.h"
#include "tools/PlayerPrefix.h"
#include "tools/StreamFileWriter.h"
#include "tools/TerminalProgress.h"
#include "tools/ToolCommands.h"

namespace tarvomi {

int RunDemoCommand(const Arguments& arguments) {
  CommandLine commandLine(
      "demo", "",
      "Makes the built-in demo animation: a rendered-looking scene with moving, shaded balls. "
      "The same options always give the same file.");
  AddAnimationOutputOptions(commandLine);
  commandLine.AddValue("size", 0, "WxH", "Frame size in pixels (default 320x240).", "320x240");
  commandLine.AddValue("frames", 0, "N", "Number of frames (default 36).", "36");
  commandLine.AddFlag("ping-pong", "Play back and forth instead of cycling.");
  // A value here means the command is over, after the help or a usage error, and becomes the exit
  // status.
  if (const auto exit = commandLine.Parse(arguments)) {
    return *exit;
  }
  if (!commandLine.IsSet("output")) {
    return commandLine.UsageError("the output file is missing (-o OUT)");
  }
  if (!NamesOutputKind(commandLine.Value("output"))) {
    return commandLine.UsageError(OutputKindUsage(commandLine.Value("output")));
  }
  if (!commandLine.Operands().empty()) {
    return commandLine.UsageError("unexpected argument '" +
                                  PrintableText(commandLine.Operands().front()) + "'");
  }
  const auto size = ParseFrameSize(commandLine.Value("size"));
  if (!size) {
    return commandLine.UsageError(FrameSizeUsage());
  }
  const auto [width, height] = *size;
  const auto frameCount = WholeNumber(commandLine.Value("frames"));
  // The upper bound makes the later cast to 32 bits lossless, and the lower one rules out 0 as a
  // divisor for the progress.
  if (!frameCount || *frameCount < 1 || *frameCount > std::numeric_limits<std::int32_t>::max()) {
    return commandLine.UsageError("--frames takes a whole number from 1 to 2147483647");
  }

  StreamSettings settings;
  settings.FrameWidth = width;
  settings.FrameHeight = height;
  settings.Cycling = !commandLine.IsSet("ping-pong");
  settings.SourcePath = "demo/balls.scene";
  const auto frames = static_cast<std::int32_t>(*frameCount);
  const DemoAnimation demo(settings.FrameWidth, settings.FrameHeight, frames);
  const std::filesystem::path output = commandLine.Value("output");
  RequireOutputFolder(output);
  const auto prefix = PlayerPrefixFor(output, commandLine.Value("player"));
  // The page bytes are fetched only for an output named as a page; other kinds get an empty
  // vector.
  StreamFileWriter writer(output, settings, prefix,
                          NamesPage(output) ? PlayerPageFor(output, commandLine.Value("player"))
                                            : std::vector<std::uint8_t>{});
  TerminalProgress progress("Rendering");
  std::vector<std::uint16_t> pixels;
  for (std::int32_t index = 0; index < frames; ++index) {
    demo.RenderFrame(index, pixels);
    // The view points into pixels, which the next RenderFrame overwrites.
    writer.AddFrame(
        FrameView{pixels.data(), settings.FrameWidth, settings.FrameHeight, settings.FrameWidth});
    // Multiplying in 64 bits avoids overflow at large frame counts. Index 17 of 36 frames gives
    // 50, and the last index gives 100.
    progress.SetPosition(static_cast<int>((index + 1) * 100LL / frames));
  }
  writer.Commit(!prefix.empty());
  return 0;
}

}  // namespace tarvomi
