/*
 * Loads an animation file and prints what its header and the load outcome say, as one JSON object
 * or as lines of text. Stream text is converted to UTF-8 first and then escaped for JSON or for
 * the terminal. With the frames option each frame is decoded into one reused bitmap and hashed. A
 * refused stream still has its header shown when there was enough data for one; the reason and the
 * failure status follow after the output.
 */
#include <nettle/md5.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "playback/PlaybackText.h"
#include "stream/Windows1252.h"
#include "tools/AnimationFile.h"
#include "tools/ToolCommands.h"

namespace tarvomi {
namespace {

// Stream text is single-byte characters of no declared encoding; shown as Latin-1 (in UTF-8).
// A text of the stream (Windows-1252) as UTF-8.
std::string StreamText(const char* text, std::size_t length) {
  // The length is passed along because the signature is a fixed array given with its sizeof, so no
  // terminating zero is relied on.
  return Utf8FromWindows1252(std::string_view(text, length));
}

// The same for a terminal, control characters escaped.
std::string TerminalText(const char* text, std::size_t length) {
  // Conversion comes before escaping: a Windows-1252 byte such as 0x80, the euro sign, is not
  // valid UTF-8 until it is converted.
  return PrintableText(StreamText(text, length));
}

// A JSON string of UTF-8 text: quotes, backslashes and control characters escaped.
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass the test for
    // values below 0x20. As unsigned it goes through unchanged, so characters of several bytes
    // stay whole.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// MD5 of a frame's pixels as little-endian words, top line first, no padding: the bytes of a
// raw rgb555le picture.
std::string FrameMd5(const BitmapRecord& frame, std::int32_t width) {
  md5_ctx context;
  md5_init(&context);
  // Each line is hashed through its own pointer and for its visible width only, so padding between
  // lines cannot alter the digest. A frame 320 pixels wide feeds 640 bytes a line.
  for (const std::uint16_t* line : frame.Lines) {
    md5_update(&context, static_cast<std::size_t>(width) * 2,
               reinterpret_cast<const std::uint8_t*>(line));
  }
  std::uint8_t digest[MD5_DIGEST_SIZE];
  md5_digest(&context, sizeof digest, digest);
  std::string hex;
  for (const std::uint8_t byte : digest) {
    static constexpr char kHex[] = "0123456789abcdef";
    // The high half of the byte goes first, so 0xA7 is written as a7.
    hex += kHex[byte >> 4];
    hex += kHex[byte & 15];
  }
  return hex;
}

std::string CycleModeText(std::uint8_t cycleMode) {
  // Only 0 means ping-pong; every other value is shown as cycle, with its number kept visible.
  return cycleMode != 0 ? "cycle (" + std::to_string(cycleMode) + ")" : "ping-pong (0)";
}

// "40 ms (25 frames a second; the players start with a pause of 39 ms)", or what a stream that
// records none plays at.
std::string FrameDurationText(std::uint32_t microseconds) {
  // Must come first, since the frame rate below divides by this value.
  if (microseconds == 0) return "not recorded (the players start with a pause of 100 ms)";
  char text[160];
  // 40000 microseconds give 40.000 ms and 25.000 frames; 33367 give 33.367 ms and 29.970 frames.
  std::snprintf(text, sizeof text,
                "%.3f ms (%.3f frames a second; the players start with a pause of %d ms)",
                microseconds / 1000.0, 1e6 / microseconds, PauseForFrameDuration(microseconds));
  std::string shown = text;
  // No trailing zeros in the numbers: "40 ms (25 frames", "33.367 ms (29.970 frames".
  for (const char* zeros : {".000 ms", ".000 frames"}) {
    // The unit in the search text ties the match to its own number, and erasing four characters
    // removes .000 but leaves the unit. 29.970 does not match and keeps its zero.
    if (const std::size_t at = shown.find(zeros); at != std::string::npos) shown.erase(at, 4);
  }
  return shown;
}

// These words are the values of loadEnd in the JSON output, so changing one changes what scripts
// read. The return after the switch covers a value outside the enumeration.
const char* LoadEndName(LoadEnd end) {
  switch (end) {
    case LoadEnd::Complete:
      return "complete";
    case LoadEnd::InvalidFrame:
      return "invalid-frame";
    case LoadEnd::DataEnded:
      return "data-ended";
    case LoadEnd::ReadError:
      return "read-error";
    case LoadEnd::OutOfMemory:
      return "out-of-memory";
  }
  return "unknown";
}

// Returns the exit status as well as printing, so that both output forms can leave with it
// directly.
int FrameNoLongerReadable(const std::filesystem::path& path, std::int32_t index) {
  PrintError(PrintableText(path.string()) + ": frame " + std::to_string(index) + ": " +
             kFrameNoLongerReadable);
  return kExitFailure;
}

}  // namespace

int RunInfoCommand(const Arguments& arguments) {
  CommandLine commandLine(
      "info", "FILE",
      "Shows what an animation file holds. The stream is looked for where a player file "
      "carries it; a file without one is read as a bare stream from its first byte. FrameCount "
      "counts the frames after the first, as the stream's header does. Where loading ended "
      "before the last declared frame, stderr says at which frame and why. Exit status: 0 when "
      "the stream was accepted, 1 when it was refused or the file could not be read.");
  commandLine.AddFlag("json", "Print one JSON object.");
  commandLine.AddFlag("frames",
                      "List every frame that plays with the MD5 of its pixels as little-endian "
                      "16-bit words, rows top to bottom, no padding (a raw rgb555le picture).");
  AddMemoryLimitOption(commandLine);
  if (const auto exit = commandLine.Parse(arguments)) {
    return *exit;
  }
  if (commandLine.Operands().size() != 1) {
    return commandLine.UsageError("give exactly one FILE");
  }
  const std::int64_t memoryBudget = MemoryLimitOption(commandLine);
  if (memoryBudget < 0) {
    return kExitUsage;
  }
  const std::filesystem::path path = commandLine.Operands().front();
  const AnimationFile file = LoadAnimationFile(path, memoryBudget);
  const AnimationHeader& header = file.AnimationHeader;
  const LoadOutcome& outcome = file.Outcome;
  const bool accepted = file.Accepted();
  // A refused stream lists no frames even when they were asked for.
  const bool listFrames = accepted && commandLine.IsSet("frames");

  // With too little data there are no header fields to show; a stream refused for another reason
  // still shows them, which helps to tell why.
  const bool readHeader = outcome.Status != LoadStatus::FileTooShort;
  if (commandLine.IsSet("json")) {
    // One object, a member a line.
    std::vector<std::pair<std::string, std::string>> members{
        {"offset", std::to_string(file.Offset)}, {"accepted", accepted ? "true" : "false"}};
    if (readHeader) {
      // Values are stored as finished JSON: numbers as bare digits, texts already quoted by
      // JsonString. The final loop quotes the names only.
      members.insert(
          members.end(),
          {{"signature", JsonString(StreamText(header.Signature, sizeof header.Signature))},
           {"formatVersion", std::to_string(header.FormatVersion)},
           {"frameWidth", std::to_string(header.FrameWidth)},
           {"frameHeight", std::to_string(header.FrameHeight)},
           {"declaredFrameCount", std::to_string(outcome.DeclaredFrameCount)},
           {"frameCount", std::to_string(accepted ? header.FrameCount : 0)},
           {"cycleMode", std::to_string(header.CycleMode)},
           {"frameDurationMicroseconds", std::to_string(FrameDuration(header))},
           {"sourcePath",
            JsonString(StreamText(header.SourcePath.data(), header.SourcePath.size()))}});
    }
    if (accepted) {
      members.emplace_back("loadEnd", JsonString(LoadEndName(outcome.End)));
      members.emplace_back("failedFrame", std::to_string(outcome.FailedFrame));
    }
    if (listFrames) {
      std::string list = "[";
      const auto picture = CreateBitmapRecord(header.FrameWidth, header.FrameHeight);
      for (std::int32_t index = 0; index <= file.LastFrameIndex(); ++index) {
        // Leaving here prints no JSON at all, because the object is written to stdout only once it
        // is complete.
        if (!file.Frames.Decode(index, *picture)) return FrameNoLongerReadable(path, index);
        list += index == 0 ? "\n" : ",\n";
        list += "        {\"index\": " + std::to_string(index) +
                ", \"md5\": " + JsonString(FrameMd5(*picture, header.FrameWidth)) + "}";
      }
      members.emplace_back("frames", list + "\n    ]");
    }
    std::string json = "{";
    for (std::size_t i = 0; i < members.size(); ++i) {
      json +=
          (i == 0 ? "\n    " : ",\n    ") + JsonString(members[i].first) + ": " + members[i].second;
    }
    std::fputs((json + "\n}\n").c_str(), stdout);
  } else {
    std::printf("File:              %s\n", PrintableText(path.string()).c_str());
    // A negative offset has two meanings, told apart by InPage: the stream came out of base64 text
    // in a page, or none was found and the file was read from its first byte.
    if (file.Offset >= 0) {
      std::printf("Stream offset:     %d\n", file.Offset);
    } else if (file.InPage) {
      std::printf("Stream offset:     none; read out of the page (base64 text)\n");
    } else {
      std::printf("Stream offset:     none found; read as a bare stream from byte 0\n");
    }
    if (readHeader) {
      std::printf("Signature:         %s\n",
                  TerminalText(header.Signature, sizeof header.Signature).c_str());
      std::printf("Format version:    %u\n", unsigned{header.FormatVersion});
      std::printf("Frame size:        %d x %d\n", header.FrameWidth, header.FrameHeight);
      // The line is left open because the loaded count may follow; the cycle mode line begins with
      // the missing line break. The header counts the frames after the first, so 9 loaded are
      // shown as 10 frames.
      std::printf("FrameCount:        %d declared", outcome.DeclaredFrameCount);
      if (accepted) {
        std::printf(", %d loaded (%d frames)", header.FrameCount, header.FrameCount + 1);
      }
      std::printf("\nCycle mode:        %s\n", CycleModeText(header.CycleMode).c_str());
      std::printf("Frame duration:    %s\n", FrameDurationText(FrameDuration(header)).c_str());
      std::printf("Source path:       %s\n",
                  TerminalText(header.SourcePath.data(), header.SourcePath.size()).c_str());
    }
    if (accepted && outcome.End != LoadEnd::Complete) {
      std::printf("Loading ended at:  frame %d: %s\n", outcome.FailedFrame,
                  DescribeLoadEnd(outcome.End));
    }
    if (listFrames) {
      const auto picture = CreateBitmapRecord(header.FrameWidth, header.FrameHeight);
      for (std::int32_t index = 0; index <= file.LastFrameIndex(); ++index) {
        if (!file.Frames.Decode(index, *picture)) {
          // Stdout may be buffered; flushing puts the frames already listed ahead of the error
          // when both streams go to the same place.
          std::fflush(stdout);
          return FrameNoLongerReadable(path, index);
        }
        std::printf("Frame %d: %s\n", index, FrameMd5(*picture, header.FrameWidth).c_str());
      }
    }
  }
  std::fflush(stdout);
  if (!accepted) {
    PrintError(PrintableText(path.string()) +
               ": the stream is refused: " + DescribeLoadStatus(outcome.Status));
    return kExitFailure;
  }
  // An early end is only reported here and the status stays 0, unlike in the extract command,
  // which returns kExitPartial for it.
  if (const std::string end = DescribeEarlyEnd(file); !end.empty()) {
    PrintError(PrintableText(path.string()) + ": " + end);
  }
  return 0;
}

}  // namespace tarvomi
