/*
 * Turns the command's arguments into one animation file, or into a message and a failing status.
 * Options are parsed and checked first, then each input is decoded in the order given, and every
 * frame goes through one shared function to a single writer. That writer is opened by the first
 * frame, whose size all later frames must match. The frame duration is settled after the last
 * input, and the commit comes last, so an exception on the way leaves the output uncommitted.
 */
#include <QCoreApplication>
#include <cstdio>
#include <new>
#include <optional>
#include <system_error>

#include "export/ReplacingFile.h"
#include "stream/Windows1252.h"
#include "tools/CommandLine.h"
#include "tools/FrameSizeCheck.h"
#include "tools/ImageFrames.h"
#include "tools/OutputChecks.h"
#include "tools/PauseOption.h"
#include "tools/PlayerPrefix.h"
#include "tools/StreamFileWriter.h"
#include "tools/TerminalProgress.h"
#include "tools/ToolError.h"
#include "tools/VideoFrames.h"

namespace tarvomi {
namespace {

int RunMake(const Arguments& arguments) {
  CommandLine commandLine(
      "make", "INPUT...",
      "Makes an animation file from images and videos, each file read by its content, whatever "
      "its name says. Pictures go through Qt's readers (PNG, BMP, JPEG, WebP, PPM, TIFF and the "
      "other formats Qt reads; every frame of an animated WebP), GIFs through FFmpeg's decoder "
      "(composed as browsers show them), videos (MP4, WebM, MOV, MKV, AVI, MPEG-TS, Y4M, animated "
      "PNG, and whatever else FFmpeg's libraries decode) through FFmpeg's libraries, frame by "
      "frame as they are written: the frames ffmpeg shows (an edit list's trim followed), of the "
      "video stream ffmpeg takes (the default one, else the one with the most pixels), with the "
      "video's colour matrix and range, turned upright. Colours: YUV videos become the pixels "
      "ffmpeg -pix_fmt rgb555le makes; RGB sources (pictures, GIFs, RGB videos, 16-bit "
      "channels) keep the top 5 bits of each channel, transparency composited over the "
      "background. The stream records how long a frame shows (--pause, else --fps, the video's "
      "rate or an animation's most common delay; none for still pictures), and the players "
      "start with that pause. Only the files named are read: playlists, manifests, "
      "concatenation lists and numbered-file patterns are refused. All frames must have one "
      "size. The file is written only when every input was read whole: a cut or damaged input "
      "makes nothing.");
  AddAnimationOutputOptions(commandLine);
  commandLine.AddFlag("ping-pong", "Play back and forth instead of cycling.");
  commandLine.AddValue("background", 0, "COLOR",
                       "The colour transparent pixels show: a name such as white, or #rrggbb "
                       "(default black).",
                       "black");
  commandLine.AddValue("size", 0, "WxH",
                       "Scale every frame of a video to this size (bicubic); images keep theirs.");
  commandLine.AddValue("fps", 0, "RATE",
                       "Resample videos in time to RATE frames a second: 25, 12.5 or 30000/1001, "
                       "up to 1000 (default: every frame). Frame n shows the last picture at or "
                       "before START + n / RATE.");
  commandLine.AddValue("start", 0, "TIME",
                       "Begin videos at this time: seconds (1.5) or [[HH:]MM:]SS[.frac] "
                       "(default 0).",
                       "0");
  commandLine.AddValue("duration", 0, "TIME",
                       "Take this long a part of videos, written as --start (default: all).");
  commandLine.AddFlag("no-autorotate",
                      "Keep videos as stored instead of turning them upright as their display "
                      "matrix says.");
  commandLine.AddValue("max-frames", 0, "N",
                       "With --fps, allow up to N frames from one video (default: ten times its "
                       "pictures plus a minute at RATE, so that a jump in its timestamps cannot "
                       "fill the disk).");
  AddPauseOption(commandLine);
  commandLine.AddValue("source", 0, "TEXT",
                       "The source path to record (default: the first image's file name, "
                       "without its folders).");
  // A value here means the run ends at parsing, with that value as the exit status; an empty
  // result means carry on.
  if (const auto exit = commandLine.Parse(arguments)) {
    return *exit;
  }
  if (!commandLine.IsSet("output")) {
    return commandLine.UsageError("the output file is missing (-o OUT)");
  }
  if (!NamesOutputKind(commandLine.Value("output"))) {
    return commandLine.UsageError(OutputKindUsage(commandLine.Value("output")));
  }
  if (commandLine.Operands().empty()) {
    return commandLine.UsageError("no images given");
  }
  const std::vector<std::filesystem::path> images(commandLine.Operands().begin(),
                                                  commandLine.Operands().end());
  const std::filesystem::path output = commandLine.Value("output");
  // The player program is read too, so it joins the list checked against the output. It stays out
  // of `images`, which is what gets decoded and what names the default source.
  std::vector<std::filesystem::path> inputs = images;
  if (commandLine.IsSet("player")) inputs.emplace_back(commandLine.Value("player"));
  const QColor background = QColor::fromString(commandLine.Value("background"));
  if (!background.isValid()) {
    return commandLine.UsageError("--background takes a colour name or #rrggbb, not '" +
                                  PrintableText(commandLine.Value("background")) + "'");
  }
  VideoOptions video;
  // The pair holds the width first, then the height.
  if (commandLine.IsSet("size")) {
    const auto size = ParseFrameSize(commandLine.Value("size"));
    if (!size) return commandLine.UsageError(FrameSizeUsage());
    video.Width = size->first;
    video.Height = size->second;
  }
  if (commandLine.IsSet("fps")) {
    video.Rate = ParseFrameRate(commandLine.Value("fps"), 1000);
    if (!video.Rate) {
      return commandLine.UsageError(
          "--fps takes frames a second above 0, up to 1000: 25, 12.5 or 30000/1001");
    }
  }
  // This option has the default "0", so it is parsed whether or not it was given, unlike
  // --duration, which stays empty to mean the whole video.
  const auto start = ParseClockTime(commandLine.Value("start"));
  if (!start) {
    return commandLine.UsageError("--start takes seconds (1.5) or [[HH:]MM:]SS[.frac] (01:30)");
  }
  video.Start = *start;
  if (commandLine.IsSet("duration")) {
    video.Duration = ParseClockTime(commandLine.Value("duration"));
    if (!video.Duration) {
      return commandLine.UsageError(
          "--duration takes seconds (10) or [[HH:]MM:]SS[.frac] (00:01:00)");
    }
  }
  video.Autorotate = !commandLine.IsSet("no-autorotate");
  if (commandLine.IsSet("max-frames") && !commandLine.IsSet("fps")) {
    return commandLine.UsageError(
        "--max-frames bounds the frames --fps makes; without --fps every picture is one frame");
  }
  // PauseOption returns empty both for an absent option and for a bad value; IsSet tells the two
  // apart, so only the bad value is a usage error.
  const std::optional<std::int32_t> pause = PauseOption(commandLine);
  if (commandLine.IsSet("pause") && !pause) return commandLine.UsageError(PauseUsage());
  if (commandLine.IsSet("max-frames")) {
    const auto most = WholeNumber(commandLine.Value("max-frames"));
    if (!most || *most < 1)
      return commandLine.UsageError("--max-frames takes a whole number above 0");
    video.MaxFrames = *most;
  }
  video.Background = background.rgba();
  // This has to come before the writer exists, since committing the output would replace a file
  // still needed as input.
  if (NamesAnInput(output, inputs)) {
    return commandLine.UsageError("the output " + PrintableText(output.string()) +
                                  " is one of the files read");
  }
  RequireOutputFolder(output);

  // Qt's image format plugins are found through the application object.
  int argc = 1;
  // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so these
  // locals are declared before it and outlive it. The name is an array because argv needs writable
  // characters.
  char name[] = "tarvomi";
  char* argv[] = {name, nullptr};
  const QCoreApplication application(argc, argv);

  // Pictures keep their size: --size is for videos.
  if (commandLine.IsSet("size")) {
    // All inputs are looked at before the first is decoded, so a picture given third is refused at
    // once and not after two videos have been converted.
    for (const std::filesystem::path& path : images) {
      if (ReadsThroughQt(path)) {
        return commandLine.UsageError("--size scales videos; " + PrintableText(path.string()) +
                                      " is a picture, which keeps its own size");
      }
    }
  }

  // The frame size is still open here: addFrame holds these settings by reference and fills it in
  // from the first frame.
  StreamSettings settings;
  settings.Cycling = !commandLine.IsSet("ping-pong");
  // The stream's text is Windows-1252: what it cannot hold is stored as '?', and said.
  const Windows1252Text source =
      Windows1252FromUtf8(commandLine.IsSet("source") ? commandLine.Value("source")
                                                      : images.front().filename().string());
  if (!source.Complete) {
    // This is a notice, not a failure. The stored bytes are turned back into UTF-8 so that the
    // terminal shows what the stream will really hold.
    std::fprintf(stderr,
                 "tarvomi make: the source path keeps only the characters of Windows-1252; "
                 "it is stored as %s\n",
                 PrintableText(Utf8FromWindows1252(source.Bytes)).c_str());
  }
  settings.SourcePath = source.Bytes;
  const auto prefix = PlayerPrefixFor(output, commandLine.Value("player"));
  const std::vector<std::uint8_t> page = NamesPage(output)
                                             ? PlayerPageFor(output, commandLine.Value("player"))
                                             : std::vector<std::uint8_t>{};
  // Empty until the first frame arrives, because the writer needs the frame size when it is made.
  std::optional<StreamFileWriter> writer;
  // Both kinds of input end here, so the size rule also holds across files: after a first frame of
  // 640 x 480, one of 640 x 360 from any later input throws, and the exception passes the commit
  // by. The path serves only to name the culprit in the message.
  const auto addFrame = [&](const FrameView& frame, const std::filesystem::path& path) {
    if (!writer) {
      CheckFrameSize(frame.Width, frame.Height, path.string());
      settings.FrameWidth = frame.Width;
      settings.FrameHeight = frame.Height;
      writer.emplace(output, settings, prefix, page);
    } else if (frame.Width != settings.FrameWidth || frame.Height != settings.FrameHeight) {
      throw ToolError(PrintableText(path.string()) + ": the frame is " +
                      std::to_string(frame.Width) + " x " + std::to_string(frame.Height) +
                      " pixels, the first frame " + std::to_string(settings.FrameWidth) + " x " +
                      std::to_string(settings.FrameHeight) + "; all frames must have one size");
    }
    writer->AddFrame(frame);
  };
  // Pictures read through Qt show one bar over the inputs; each video a bar of its own.
  std::optional<TerminalProgress> reading;
  // How long a frame shows: --pause, else what the first source that tells says.
  std::uint32_t sourceDuration = 0;
  // Zero stands for a source that tells no duration. With inputs giving 0, 40000 and 33333, the
  // second sets 40000 and the third changes nothing.
  const auto recordDuration = [&](std::uint32_t microseconds) {
    if (sourceDuration == 0) sourceDuration = microseconds;
  };
  for (std::size_t input = 0; input < images.size(); ++input) {
    const std::filesystem::path& path = images[input];
    if (ReadsThroughQt(path)) {
      // Made at the first picture, and again at the first picture after a video, which ends the
      // bar.
      if (!reading) reading.emplace("Reading images");
      // Paths are handed over one at a time so that pictures and videos keep the order of the
      // command line. The duration is the call's result, so it is recorded after the file's frames
      // have been added.
      recordDuration(ForEachImageFrame(
          {path}, background, [&](const QImage& frame, const std::filesystem::path&) {
            addFrame(
                FrameView{reinterpret_cast<const std::uint16_t*>(frame.constBits()), frame.width(),
                          frame.height(), static_cast<std::int32_t>(frame.bytesPerLine() / 2)},
                path);
          }));
      // Multiplying before dividing keeps the whole-number percentage from staying at 0: three
      // inputs give 33, 66 and 100. Videos count as inputs here as well.
      reading->SetPosition(static_cast<int>((input + 1) * 100 / images.size()));
    } else {
      // The pictures' bar has to end before the video's bar starts, as both draw on the same
      // terminal.
      reading.reset();
      TerminalProgress decoding("Decoding " + PrintableText(path.filename().string()));
      recordDuration(ForEachVideoFrame(path, video, &decoding,
                                       [&](const FrameView& frame) { addFrame(frame, path); }));
    }
  }
  // This waits for the loop's end because a later input may be the first to tell a duration. The
  // test is whether a pause was given, not its value, so --pause 0 still wins and records 1000
  // microseconds. Without either, 0 is recorded.
  writer->SetFrameDuration(pause ? FrameDurationOfPause(*pause) : sourceDuration);
  // The argument says whether the file begins with a player or is stream data alone.
  writer->Commit(!prefix.empty());
  return 0;
}

}  // namespace
}  // namespace tarvomi

// The helper program the tool runs for `tarvomi make` (MakeProgram.h), with the command's
// arguments. Every failure ends here as a message and a status.
int main(int argc, char** argv) {
  try {
    // Set up before RunMake, so that the handling is in place before any temporary file can exist.
    tarvomi::RemoveTemporaryFilesOnSignals();
    // The first argument is the program's own name and is left out.
    return tarvomi::RunMake(tarvomi::Arguments(argv + 1, argv + argc));
  } catch (const tarvomi::ToolError& error) {
    tarvomi::PrintError(error.what());
  } catch (const std::system_error& error) {
    tarvomi::PrintError(error.what());
  } catch (const std::bad_alloc&) {
    // The exception's own text is an implementation's wording, so a plain message takes its place.
    tarvomi::PrintError("not enough memory");
  }
  // Reached only from the handlers above; usage errors return their own status through RunMake.
  return tarvomi::kExitFailure;
}
