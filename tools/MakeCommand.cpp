#include <QCoreApplication>
#include <new>
#include <optional>
#include <system_error>

#include "tools/CommandLine.h"
#include "tools/FrameSizeCheck.h"
#include "tools/ImageFrames.h"
#include "tools/MakeModule.h"
#include "tools/OutputChecks.h"
#include "tools/PlayerPrefix.h"
#include "tools/StreamFileWriter.h"
#include "tools/ToolError.h"

namespace tarvomi {
namespace {

int RunMake(const Arguments& arguments) {
  CommandLine commandLine(
      "make", "IMAGE...",
      "Makes an animation file from images (PNG, BMP, JPEG, GIF, PPM and the other formats Qt "
      "reads; every frame of an animated GIF). All frames must have one size. Pictures with "
      "transparency are composited over the background colour. 8-bit channels become 5 bits by "
      "dropping their low 3 bits. The file is written only when every image was read whole.");
  AddAnimationOutputOptions(commandLine);
  commandLine.AddFlag("ping-pong", "Play back and forth instead of cycling.");
  commandLine.AddValue("background", 0, "COLOR",
                       "The colour transparent pixels show: a name such as white, or #rrggbb "
                       "(default black).",
                       "black");
  commandLine.AddValue("source", 0, "TEXT",
                       "The source path to record (default: the first image's file name, "
                       "without its folders).");
  if (const auto exit = commandLine.Parse(arguments)) {
    return *exit;
  }
  if (!commandLine.IsSet("output")) {
    return commandLine.UsageError("the output file is missing (-o OUT)");
  }
  if (commandLine.Operands().empty()) {
    return commandLine.UsageError("no images given");
  }
  const std::vector<std::filesystem::path> images(commandLine.Operands().begin(),
                                                  commandLine.Operands().end());
  const std::filesystem::path output = commandLine.Value("output");
  std::vector<std::filesystem::path> inputs = images;
  if (commandLine.IsSet("player")) inputs.emplace_back(commandLine.Value("player"));
  const QColor background = QColor::fromString(commandLine.Value("background"));
  if (!background.isValid()) {
    return commandLine.UsageError("--background takes a colour name or #rrggbb, not '" +
                                  PrintableText(commandLine.Value("background")) + "'");
  }
  if (NamesAnInput(output, inputs)) {
    return commandLine.UsageError("the output " + PrintableText(output.string()) +
                                  " is one of the files read");
  }
  RequireOutputFolder(output);

  // Qt's image format plugins are found through the application object.
  int argc = 1;
  char name[] = "tarvomi";
  char* argv[] = {name, nullptr};
  const QCoreApplication application(argc, argv);

  StreamSettings settings;
  settings.Cycling = !commandLine.IsSet("ping-pong");
  settings.SourcePath = commandLine.IsSet("source") ? commandLine.Value("source")
                                                    : images.front().filename().string();
  const auto prefix = PlayerPrefixFor(output, commandLine.Value("player"));
  std::optional<StreamFileWriter> writer;
  ForEachImageFrame(
      images, background, [&](const QImage& frame, const std::filesystem::path& path) {
        if (!writer) {
          CheckFrameSize(frame.width(), frame.height(), path.string());
          settings.FrameWidth = frame.width();
          settings.FrameHeight = frame.height();
          writer.emplace(output, settings, prefix);
        } else if (frame.width() != settings.FrameWidth || frame.height() != settings.FrameHeight) {
          throw ToolError(path.string() + ": the frame is " + std::to_string(frame.width()) +
                          " x " + std::to_string(frame.height()) + " pixels, the first frame " +
                          std::to_string(settings.FrameWidth) + " x " +
                          std::to_string(settings.FrameHeight) + "; all frames must have one size");
        }
        writer->AddFrame(FrameView{reinterpret_cast<const std::uint16_t*>(frame.constBits()),
                                   frame.width(), frame.height(),
                                   static_cast<std::int32_t>(frame.bytesPerLine() / 2)});
      });
  writer->Commit(!prefix.empty());
  return 0;
}

}  // namespace
}  // namespace tarvomi

// The module's entry point (MakeModule.h). Every failure ends here as a message and a status:
// no exception crosses into the tool.
extern "C" __attribute__((visibility("default"))) int tarvomi_make_main(
    const char* const* arguments, int count) {
  try {
    return tarvomi::RunMake(tarvomi::Arguments(arguments, arguments + count));
  } catch (const tarvomi::ToolError& error) {
    tarvomi::PrintError(error.what());
  } catch (const std::system_error& error) {
    tarvomi::PrintError(error.what());
  } catch (const std::bad_alloc&) {
    tarvomi::PrintError("not enough memory");
  }
  return tarvomi::kExitFailure;
}
