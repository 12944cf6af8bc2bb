// The image series export: file names, progress positions, the bitmap and JPEG files, and
// failures that leave nothing behind.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "export/SaveFrameSeries.h"
#include "stream/StreamWriter.h"

namespace tarvomi {
namespace {

namespace fs = std::filesystem;

TEST(ExportNamingTest, SplitFileName) {
  struct Case {
    const char* chosen;
    const char* folder;
    const char* stem;
    bool valid;
  };
  const Case cases[] = {
      {"/out/frames", "/out/", "frames", true},
      {"/out/frames.bmp", "/out/", "frames", true},
      {"/out/run.final.jpg", "/out/", "run.final", true},
      {"/my.dir/frames", "/my.dir/", "frames", true},
      {"C:\\out\\frames.jpg", "C:\\out\\", "frames", true},
      {"D:frames", "D:", "frames", true},
      {"frames", "", "frames", true},
      {"/out/.jpg", "/out/", "", false},
      {".jpg", "", "", false},
      {"/out/", "/out/", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    const SplitName split = SplitFileName(c.chosen);
    EXPECT_EQ(split.Folder, c.folder);
    EXPECT_EQ(split.Stem, c.stem);
    EXPECT_EQ(split.Valid, c.valid);
  }
}

TEST(ExportNamingTest, StripExtensionAndNamePart) {
  EXPECT_EQ(StripExtension("frames.jpg"), "frames");
  EXPECT_EQ(StripExtension("run.final.jpg"), "run.final");
  EXPECT_EQ(StripExtension("/my.dir/frames"), "/my.dir/frames");
  EXPECT_EQ(StripExtension("frames"), "frames");
  EXPECT_EQ(NamePart("/out/frames.jpg"), "frames.jpg");
  EXPECT_EQ(StripExtension(NamePart("/out/frames.jpg")), "frames");
}

TEST(ExportNamingTest, SeriesNames) {
  const SplitName name = SplitFileName("/out/frames.bmp");
  EXPECT_EQ(SeriesFileName(name, 1, FormatForFilterIndex(1)), "/out/frames-1.jpg");
  EXPECT_EQ(SeriesFileName(name, 73, FormatForFilterIndex(1)), "/out/frames-73.jpg");
  EXPECT_EQ(SeriesFileName(name, 2, FormatForFilterIndex(2)), "/out/frames-2.bmp");
  EXPECT_EQ(SeriesFileName(name, 2, FormatForFilterIndex(0)), "/out/frames-2.bmp");
  EXPECT_EQ(SeriesFileName(name, 32768, ImageFileFormat::Bitmap), "/out/frames-32768.bmp");
}

TEST(ExportNamingTest, ProgressPositions) {
  std::vector<int> eight;
  for (int n = 1; n <= 8; ++n) eight.push_back(ExportProgressPosition(100, n, 8));
  EXPECT_EQ(eight, (std::vector<int>{12, 25, 38, 50, 62, 75, 88, 100}));
  std::vector<int> seventyThree;
  for (int n = 1; n <= 5; ++n) seventyThree.push_back(ExportProgressPosition(100, n, 73));
  EXPECT_EQ(seventyThree, (std::vector<int>{1, 3, 4, 5, 7}));
}

Bitmap15 Pattern(std::int32_t width, std::int32_t height) {
  Bitmap15 bitmap(width, height);
  bitmap.Fill(0);
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      // Every channel value appears, and bit 15 stays clear.
      bitmap.Line(y)[x] = static_cast<std::uint16_t>((x * 1021 + y * 4099) & 0x7FFF);
    }
  }
  return bitmap;
}

std::uint32_t Le32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

TEST(BitmapFileTest, HeaderFieldsRowsAndPadding) {
  const Bitmap15 bitmap = Pattern(3, 2);
  const auto file = EncodeBitmapFile(bitmap);
  ASSERT_EQ(file.size(), 54u + 8 * 2);  // rows of 6 bytes padded to 8
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  EXPECT_EQ(Le32(file, 2), file.size());
  EXPECT_EQ(Le32(file, 10), 54u);  // pixels right behind the headers: no colour table
  EXPECT_EQ(Le32(file, 14), 40u);
  EXPECT_EQ(Le32(file, 18), 3u);
  EXPECT_EQ(Le32(file, 22), 2u);  // positive height: bottom row first
  EXPECT_EQ(file[26] | file[27] << 8, 1);
  EXPECT_EQ(file[28] | file[29] << 8, 16);
  EXPECT_EQ(Le32(file, 30), 0u);  // no compression
  EXPECT_EQ(Le32(file, 34), 16u);
  // Row 1 of the picture comes first, then row 0; each pixel little-endian, then two zero bytes.
  for (std::int32_t y = 0; y < 2; ++y) {
    const std::size_t row = 54 + static_cast<std::size_t>(1 - y) * 8;
    for (std::int32_t x = 0; x < 3; ++x) {
      EXPECT_EQ(file[row + 2 * x] | file[row + 2 * x + 1] << 8, bitmap.Line(y)[x]);
    }
    EXPECT_EQ(file[row + 6], 0);
    EXPECT_EQ(file[row + 7], 0);
  }
  EXPECT_EQ(EncodeBitmapFile(Bitmap15(1393, 713)).size(), 1'987'898u);
}

// The JPEG of a picture equals what cjpeg makes of the same 24-bit picture with the same
// parameters and the same library.
TEST(JpegFileTest, SameBytesAsCjpeg) {
  const fs::path folder = fs::temp_directory_path() / ("jpeg-test-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  for (const auto& [width, height] : {std::pair{1, 1}, std::pair{8, 8}, std::pair{37, 23}}) {
    SCOPED_TRACE(::testing::Message() << width << " x " << height);
    const Bitmap15 bitmap = Pattern(width, height);
    const fs::path ppm = folder / "picture.ppm";
    {
      std::ofstream out(ppm, std::ios::binary);
      out << "P6\n" << width << " " << height << "\n255\n";
      for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
          const std::uint16_t pixel = bitmap.Line(y)[x];
          for (const int shift : {10, 5, 0}) {
            const int value = (pixel >> shift) & 31;
            out.put(static_cast<char>(value << 3 | value >> 2));
          }
        }
      }
    }
    const fs::path reference = folder / "reference.jpg";
    const std::string command = "cjpeg -quality 100 -baseline -dct float -outfile '" +
                                reference.string() + "' '" + ppm.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << "cjpeg (libjpeg-turbo-progs) must be installed";
    std::ifstream in(reference, std::ios::binary);
    const std::vector<std::uint8_t> expected{std::istreambuf_iterator<char>(in), {}};
    std::vector<std::uint8_t> jpeg;
    const Result<> encoded = EncodeJpegFile(bitmap, 100, jpeg);
    ASSERT_TRUE(encoded) << encoded.Message();
    EXPECT_EQ(jpeg, expected);
  }
  fs::remove_all(folder);
}

class RecordingReporter final : public ExportFailureReporter {
 public:
  void ReportSaveFailure(ImageFileFormat, const std::string& fileName,
                         const std::string&) override {
    Failed.push_back(fileName);
  }
  std::vector<std::string> Failed;
};

// A store of `count` frames of `width` x `height` pixels; frame k (from 1) is filled with the
// pixel k.
FrameStore StoreOf(int count, std::int32_t width, std::int32_t height) {
  FrameStore store(width, height);
  for (int k = 1; k <= count; ++k) {
    const std::vector<std::uint16_t> pixels(static_cast<std::size_t>(width) * height,
                                            static_cast<std::uint16_t>(k));
    std::vector<std::uint8_t> codes;
    AppendFrame(FrameView{pixels.data(), width, height, width}, codes);
    store.Append(codes);
  }
  return store;
}

TEST(SaveFrameSeriesTest, WritesEveryFrameNumberedFromOne) {
  const fs::path folder = fs::temp_directory_path() / ("series-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const FrameStore first = StoreOf(3, 5, 3);
  RecordingReporter reporter;
  struct Positions final : ProgressSink {
    std::vector<int> Seen;
    void SetPosition(int position) override { Seen.push_back(position); }
  } progress;
  for (const auto format : {ImageFileFormat::Jpeg, ImageFileFormat::Bitmap}) {
    progress.Seen.clear();
    EXPECT_EQ(SaveFrameSeries(first, 3, SplitFileName((folder / "frames.png").string()), format,
                              100, &progress, reporter),
              0);
    EXPECT_EQ(progress.Seen, (std::vector<int>{33, 67, 100}));
  }
  for (const char* name : {"frames-1.jpg", "frames-2.jpg", "frames-3.jpg", "frames-1.bmp",
                           "frames-2.bmp", "frames-3.bmp"}) {
    EXPECT_TRUE(fs::is_regular_file(folder / name)) << name;
  }
  EXPECT_TRUE(reporter.Failed.empty());
  fs::remove_all(folder);
}

// Another output (the browser player's archive) gets the same names and bytes as the files: a
// bitmap file encoded from the record equals the one written straight from its lines.
TEST(SaveFrameSeriesTest, AnotherOutputGetsTheFilesBytes) {
  const fs::path folder = fs::temp_directory_path() / ("output-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const FrameStore first = StoreOf(2, 5, 3);  // rows of 10 bytes, padded
  RecordingReporter reporter;
  struct Collected final : SeriesOutput {
    std::map<std::string, std::vector<std::uint8_t>> Files;
    Result<> WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes) override {
      Files[name] = bytes;
      return {};
    }
  };
  for (const auto format : {ImageFileFormat::Jpeg, ImageFileFormat::Bitmap}) {
    SCOPED_TRACE(ExtensionOf(format));
    const SplitName name = SplitFileName((folder / "f").string());
    Collected collected;
    EXPECT_EQ(SaveFrameSeries(first, 2, name, format, 100, nullptr, reporter), 0);
    EXPECT_EQ(SaveFrameSeries(first, 2, name, format, 100, nullptr, reporter, collected), 0);
    ASSERT_EQ(collected.Files.size(), 2u);
    for (const auto& [fileName, bytes] : collected.Files) {
      std::ifstream in(fileName, std::ios::binary);
      EXPECT_EQ(bytes, (std::vector<std::uint8_t>{std::istreambuf_iterator<char>(in), {}}))
          << fileName;
    }
  }
  EXPECT_TRUE(reporter.Failed.empty());
  fs::remove_all(folder);
}

TEST(SaveFrameSeriesTest, WritesOnlyTheFramesThatPlayWithPaddedNumbers) {
  // A list that ended early: two frames play, the third record is the copy at its tail.
  const fs::path folder = fs::temp_directory_path() / ("played-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const FrameStore first = StoreOf(3, 5, 3);
  RecordingReporter reporter;
  EXPECT_EQ(SaveFrameSeries(first, 2, SplitFileName((folder / "f").string()),
                            ImageFileFormat::Bitmap, 100, nullptr, reporter, 3),
            0);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"f-001.bmp", "f-002.bmp"}));
  fs::remove_all(folder);
}

TEST(SaveFrameSeriesTest, EveryFileHoldsItsOwnFrameAndTheFirstFailureEndsTheSeries) {
  // Frames are compressed on every core: each file must still hold its own frame, and the first
  // file that cannot be written, in frame order, ends the series. Frame k is filled with the
  // pixel k; the names of frames 3 and 6 are taken by folders.
  const fs::path folder = fs::temp_directory_path() / ("ordered-" + std::to_string(::getpid()));
  constexpr int kFrames = 9;
  const FrameStore first = StoreOf(kFrames, 6, 4);
  for (const auto format : {ImageFileFormat::Bitmap, ImageFileFormat::Jpeg}) {
    const char* extension = format == ImageFileFormat::Bitmap ? ".bmp" : ".jpg";
    fs::create_directories(folder / ("f-3" + std::string(extension)));
    fs::create_directories(folder / ("f-6" + std::string(extension)));
    RecordingReporter reporter;
    EXPECT_EQ(SaveFrameSeries(first, kFrames, SplitFileName((folder / "f").string()), format, 100,
                              nullptr, reporter),
              1);
    EXPECT_EQ(reporter.Failed,
              (std::vector<std::string>{(folder / ("f-3" + std::string(extension))).string()}));
    for (int n = 1; n <= kFrames; ++n) {
      const fs::path written = folder / ("f-" + std::to_string(n) + extension);
      EXPECT_EQ(fs::is_regular_file(written), n < 3) << written;
      if (n >= 3 || format != ImageFileFormat::Bitmap) continue;
      std::ifstream file(written, std::ios::binary);
      file.seekg(54);
      EXPECT_EQ(file.get(), n) << "file " << n;  // the first pixel's low byte
    }
  }
  fs::remove_all(folder);
}

TEST(SaveFrameSeriesTest, AFolderThatCannotBeWrittenIsReportedOnce) {
  // A regular file where the folder should be: no frame can be written, even by root.
  const fs::path notAFolder =
      fs::temp_directory_path() / ("not-a-folder-" + std::to_string(::getpid()));
  std::ofstream(notAFolder) << "x";
  const FrameStore first = StoreOf(2, 4, 2);
  for (const auto format : {ImageFileFormat::Jpeg, ImageFileFormat::Bitmap}) {
    RecordingReporter reporter;
    EXPECT_EQ(SaveFrameSeries(first, 2, SplitFileName((notAFolder / "frames").string()), format,
                              100, nullptr, reporter),
              1);
    EXPECT_EQ(reporter.Failed.size(), 1u);
  }
  fs::remove(notAFolder);
}

TEST(SaveFrameSeriesTest, AFailedWriteLeavesNoFileLookingComplete) {
  const Bitmap15 bitmap = Pattern(64, 64);
  // /dev/full takes the open and refuses every byte; a device is never removed.
  for (const Result<>& saved :
       {SaveBitmapFile(bitmap, "/dev/full"), SaveJpegFile(bitmap, 100, "/dev/full")}) {
    ASSERT_FALSE(saved);
    // The system's error, in its words; the caller names the file.
    EXPECT_EQ(saved.Error().Code, std::errc::no_space_on_device) << saved.Message();
    EXPECT_EQ(saved.Message().find("/dev/full"), std::string::npos) << saved.Message();
  }
  EXPECT_TRUE(fs::exists("/dev/full"));

  // A write cut short by a full disk (here a file size limit) leaves the old file of that name
  // as it was, and nothing beside it.
  const fs::path folder = fs::temp_directory_path() / ("cut-short-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const fs::path path = folder / "frames-1.bmp";
  std::ofstream(path) << "old";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1000, 1000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::_exit(SaveBitmapFile(bitmap, path.string()) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the failure was not reported";
  std::ifstream kept(path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}), 1);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace tarvomi
