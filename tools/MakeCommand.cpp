#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <cmath>
#include <cstdlib>
#include <new>
#include <optional>
#include <system_error>

#include "tools/CommandLine.h"
#include "tools/FrameSizeCheck.h"
#include "tools/ImageFrames.h"
#include "tools/MakeModule.h"
#include "tools/OutputChecks.h"
#include "tools/PlayerPrefix.h"
#include "stream/ByteSource.h"
#include "tools/StreamFileWriter.h"
#include "tools/TerminalProgress.h"
#include "tools/ToolError.h"
#include "tools/VideoFrames.h"

namespace tarvomi {
namespace {

// Seconds as a decimal number (12, 1.5); empty for anything else or a negative time.
std::optional<double> ParseSeconds(const std::string& text) {
  char* end = nullptr;
  const double seconds = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !std::isfinite(seconds) || seconds < 0) {
    return std::nullopt;
  }
  return seconds;
}

// Whether Qt's image readers take the file, by its content: still images and GIFs go through
// them, everything else through FFmpeg's libraries.
bool IsQtImage(const std::filesystem::path& path) {
  QFile file;
  if (!file.open(OpenRegularFileForReading(path), QIODevice::ReadOnly,
                 QFileDevice::AutoCloseHandle)) {
    return false;
  }
  const QByteArray format = QImageReader::imageFormat(&file);
  if (format == "png") {
    // An animated PNG carries an acTL chunk before its first picture; Qt reads only that one.
    return !file.peek(4096).contains("acTL");
  }
  return !format.isEmpty();
}

int RunMake(const Arguments& arguments) {
  CommandLine commandLine(
      "make", "INPUT...",
      "Makes an animation file from images and videos. Images go through Qt's readers (PNG, "
      "BMP, JPEG, GIF, PPM and the other formats Qt reads; every frame of an animated GIF); "
      "pictures with transparency are composited over the background colour and 8-bit channels "
      "become 5 bits by dropping their low 3 bits. Videos (MP4, WebM, MOV, MKV, AVI, animated "
      "WebP and PNG, and whatever else FFmpeg's libraries decode) are decoded and converted to "
      "15-bit pixels by FFmpeg's libraries, frame by frame as they are written. All frames must "
      "have one size. The file is written only when every input was read whole.");
  AddAnimationOutputOptions(commandLine);
  commandLine.AddFlag("ping-pong", "Play back and forth instead of cycling.");
  commandLine.AddValue("background", 0, "COLOR",
                       "The colour transparent pixels show: a name such as white, or #rrggbb "
                       "(default black).",
                       "black");
  commandLine.AddValue("size", 0, "WxH",
                       "Scale every frame of a video to this size (bicubic); images keep theirs.");
  commandLine.AddValue("fps", 0, "N",
                       "Resample videos in time to N frames a second (default: every frame).");
  commandLine.AddValue("start", 0, "SECONDS", "Begin videos at this time (default 0).", "0");
  commandLine.AddValue("duration", 0, "SECONDS", "Take this long a part of videos (default: all).");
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
  VideoOptions video;
  if (commandLine.IsSet("size")) {
    const auto size = ParseFrameSize(commandLine.Value("size"));
    if (!size) return commandLine.UsageError(FrameSizeUsage());
    video.Width = size->first;
    video.Height = size->second;
  }
  if (commandLine.IsSet("fps")) {
    const auto fps = ParseSeconds(commandLine.Value("fps"));
    if (!fps || *fps <= 0 || *fps > 1000) {
      return commandLine.UsageError("--fps takes a number of frames a second above 0, up to 1000");
    }
    video.Fps = *fps;
  }
  const auto start = ParseSeconds(commandLine.Value("start"));
  if (!start) return commandLine.UsageError("--start takes seconds, for example 1.5");
  video.Start = *start;
  if (commandLine.IsSet("duration")) {
    const auto duration = ParseSeconds(commandLine.Value("duration"));
    if (!duration) return commandLine.UsageError("--duration takes seconds, for example 10");
    video.Duration = *duration;
  }
  video.Background = background.rgba();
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
  const auto addFrame = [&](const FrameView& frame, const std::filesystem::path& path) {
    if (!writer) {
      CheckFrameSize(frame.Width, frame.Height, path.string());
      settings.FrameWidth = frame.Width;
      settings.FrameHeight = frame.Height;
      writer.emplace(output, settings, prefix);
    } else if (frame.Width != settings.FrameWidth || frame.Height != settings.FrameHeight) {
      throw ToolError(PrintableText(path.string()) + ": the frame is " +
                      std::to_string(frame.Width) + " x " + std::to_string(frame.Height) +
                      " pixels, the first frame " + std::to_string(settings.FrameWidth) + " x " +
                      std::to_string(settings.FrameHeight) + "; all frames must have one size");
    }
    writer->AddFrame(frame);
  };
  for (const std::filesystem::path& path : images) {
    if (IsQtImage(path)) {
      ForEachImageFrame({path}, background, [&](const QImage& frame, const std::filesystem::path&) {
        addFrame(FrameView{reinterpret_cast<const std::uint16_t*>(frame.constBits()),
                           frame.width(), frame.height(),
                           static_cast<std::int32_t>(frame.bytesPerLine() / 2)},
                 path);
      });
    } else {
      TerminalProgress decoding("Decoding " + PrintableText(path.filename().string()));
      ForEachVideoFrame(path, video, &decoding,
                        [&](const FrameView& frame) { addFrame(frame, path); });
    }
  }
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
