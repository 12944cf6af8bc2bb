// Loading a whole stream: every way out of the loader, and what it leaves behind.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>

#include "stream/ReadAheadSource.h"
#include "unit/StreamTestSupport.h"

namespace tarvomi {
namespace {

using testing::EncodeStream;
using testing::LoadStream;
using testing::Settings;
using testing::StreamBytes;

// Frame `index` of a small animation: every pixel different from frame to frame.
std::vector<std::uint16_t> Frame(std::int32_t width, std::int32_t height, int index) {
  std::vector<std::uint16_t> pixels(static_cast<std::size_t>(width) *
                                    static_cast<std::size_t>(height));
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    pixels[i] =
        static_cast<std::uint16_t>((i * 7 + static_cast<std::size_t>(index) * 131) & 0x7FFF);
  }
  return pixels;
}

std::vector<std::vector<std::uint16_t>> Frames(std::int32_t width, std::int32_t height, int count) {
  std::vector<std::vector<std::uint16_t>> frames;
  for (int i = 0; i < count; ++i) frames.push_back(Frame(width, height, i));
  return frames;
}

// The bytes of a 3 x 2 stream whose frame `bad` has a keep run past the end of its line.
std::vector<std::uint8_t> StreamWithInvalidFrame(std::int32_t frameCount, int bad) {
  const StreamSettings settings = Settings(3, 2, frameCount);
  StreamBytes stream;
  stream.Header(settings);
  for (int i = 0; i <= frameCount; ++i) {
    const auto frame = Frame(3, 2, i);
    if (i == bad) {
      stream.Words({frame[0], frame[1], frame[2], 2, 2});
    } else {
      AppendFrame(FrameView{frame.data(), 3, 2, 3}, stream.Bytes);
    }
  }
  return stream.Trailer(settings).PadTo(417).Bytes;
}

// A refused stream leaves no frames and no results but the header as read.
void ExpectRefused(const testing::LoadedStream& loaded) {
  EXPECT_FALSE(loaded.Accepted());
  EXPECT_EQ(loaded.LastFrameIndex(), 0);
  EXPECT_EQ(loaded.FramesKept(), 0);
  EXPECT_FALSE(loaded.Cycling());
}

TEST(ReadAnimationTest, LoadsEveryFrameWithItsResults) {
  const StreamSettings settings = Settings(5, 4, 2, /*cycling=*/false);
  const auto frames = Frames(5, 4, 3);
  const auto loaded = LoadStream(EncodeStream(settings, frames));
  ASSERT_TRUE(loaded.Accepted());
  EXPECT_EQ(loaded.AnimationHeader.SourcePath, "C:\\Work\\scene.dat");
  EXPECT_EQ(loaded.AnimationHeader.FrameCount, 2);
  EXPECT_EQ(loaded.LastFrameIndex(), 2);
  EXPECT_FALSE(loaded.Cycling());
  ASSERT_EQ(loaded.FramesKept(), 3);
  // Each frame decodes on its own, in any order.
  for (const int i : {2, 0, 1, 2}) {
    EXPECT_EQ(loaded.Pixels(i), frames[static_cast<std::size_t>(i)]) << "frame " << i;
  }
  EXPECT_EQ(loaded.Outcome.End, LoadEnd::Complete);
}

TEST(ReadAnimationTest, FileLengthTestCountsTheWholeFile) {
  auto bytes = EncodeStream(Settings(2, 2, 0), Frames(2, 2, 1));
  bytes.resize(416);
  ExpectRefused(LoadStream(bytes));
  EXPECT_EQ(LoadStream(bytes).Outcome.Status, LoadStatus::FileTooShort);
  bytes.resize(417);
  EXPECT_TRUE(LoadStream(bytes).Accepted());

  // A stream at the file's end passes although fewer than 417 bytes follow its offset.
  std::vector<std::uint8_t> file(700, 0xAA);
  const auto stream = EncodeStream(Settings(1, 2, 0), Frames(1, 2, 1));
  const std::size_t streamBytes = 1 + 160 + 2 + 17 + 6;  // header, path, one frame
  file.insert(file.end(), stream.begin(),
              stream.begin() + static_cast<std::ptrdiff_t>(streamBytes));
  const auto atEnd = LoadStream(file, 700);
  EXPECT_TRUE(atEnd.Accepted());
  EXPECT_EQ(atEnd.Pixels(0), Frame(1, 2, 0));
}

TEST(ReadAnimationTest, NegativeOffsetReadsFromTheFirstByte) {
  const auto bytes = EncodeStream(Settings(2, 2, 0), Frames(2, 2, 1));
  EXPECT_TRUE(LoadStream(bytes, -1).Accepted());
  EXPECT_TRUE(LoadStream(bytes, 0).Accepted());
  EXPECT_FALSE(LoadStream(bytes, 1).Accepted());
}

TEST(ReadAnimationTest, RefusedStreamsKeepOnlyTheHeader) {
  auto bytes = EncodeStream(Settings(2, 2, 0), Frames(2, 2, 1));
  bytes[1] = 'X';
  const auto loaded = LoadStream(bytes);
  ExpectRefused(loaded);
  EXPECT_EQ(loaded.Outcome.Status, LoadStatus::WrongSignature);
  EXPECT_EQ(loaded.AnimationHeader.SourcePath, "");
  EXPECT_EQ(loaded.AnimationHeader.FrameWidth, 2) << "the block words stay as read";
}

TEST(ReadAnimationTest, HeaderWordCount) {
  const auto frame = Frame(2, 2, 0);
  {
    SCOPED_TRACE("100 words: the word after the 80th is SourcePathLength");
    StreamBytes stream;
    stream.Header(Settings(2, 2, 0));
    stream.Bytes[0] = 100;
    stream.Bytes.resize(161);  // the 81st word follows the 80 taken and is read as the length
    stream.Words({2}).Byte('a').Byte('b');
    AppendFrame(FrameView{frame.data(), 2, 2, 2}, stream.Bytes);
    const auto loaded = LoadStream(stream.PadTo(417).Bytes);
    ASSERT_TRUE(loaded.Accepted());
    EXPECT_EQ(loaded.AnimationHeader.SourcePath, "ab");
    EXPECT_EQ(loaded.Pixels(0), frame);
  }
  {
    SCOPED_TRACE("12 words: the format version stays 0");
    StreamBytes stream;
    stream.Header(Settings(2, 2, 0));
    stream.Bytes[0] = 12;
    const auto loaded = LoadStream(stream.PadTo(417).Bytes);
    EXPECT_EQ(loaded.Outcome.Status, LoadStatus::FormatVersionTooOld);
    EXPECT_EQ(std::string_view(loaded.AnimationHeader.Signature, 24), kSignature);
    EXPECT_EQ(loaded.AnimationHeader.FrameWidth, 0);
  }
}

TEST(ReadAnimationTest, SourcePathKeepsItsFirst255Characters) {
  for (const std::size_t length : {std::size_t{0}, std::size_t{255}, std::size_t{300}}) {
    SCOPED_TRACE(length);
    StreamBytes stream;
    StreamSettings settings = Settings(2, 2, 0);
    settings.SourcePath.clear();
    stream.Header(settings);
    stream.Bytes.resize(161);
    stream.Words({static_cast<int>(length)});
    for (std::size_t i = 0; i < length; ++i) stream.Byte(static_cast<std::uint8_t>('a' + i % 26));
    const auto frame = Frame(2, 2, 0);
    AppendFrame(FrameView{frame.data(), 2, 2, 2}, stream.Bytes);
    const auto loaded = LoadStream(stream.PadTo(417).Bytes);
    ASSERT_TRUE(loaded.Accepted());
    EXPECT_EQ(loaded.AnimationHeader.SourcePath.size(), std::min<std::size_t>(length, 255));
    EXPECT_EQ(loaded.Pixels(0), frame);
  }
}

// A source that fails with an I/O error once `limit` bytes have been delivered.
class FailingSource final : public ByteSource {
 public:
  FailingSource(std::vector<std::uint8_t> bytes, std::size_t limit, bool readAhead = false)
      : bytes_(std::move(bytes)), memory_(bytes_), limit_(limit), readAhead_(readAhead) {}
  std::int64_t Size() override { return memory_.Size(); }
  bool ReadsThroughTheSystem() const override { return readAhead_; }  // as a file is
  void Seek(std::int64_t offset) override {
    memory_.Seek(offset);
    delivered_ = static_cast<std::size_t>(offset);
  }
  std::size_t Read(std::span<std::uint8_t> buffer) override {
    if (delivered_ >= limit_) throw std::system_error(EIO, std::generic_category(), "read");
    const std::size_t count =
        memory_.Read(buffer.first(std::min(buffer.size(), limit_ - delivered_)));
    delivered_ += count;
    return count;
  }

 private:
  std::vector<std::uint8_t> bytes_;
  MemoryByteSource memory_;
  std::size_t limit_;
  bool readAhead_;
  std::size_t delivered_ = 0;
};

// Reading ahead on a thread gives the bytes the source gives, in order, whether they are taken
// as blocks or read in pieces that straddle them, and the source's error after the bytes before
// it. The data passes through the ring of blocks several times.
TEST(ReadAnimationTest, ReadingAheadGivesTheSourcesBytesAndItsError) {
  std::vector<std::uint8_t> bytes(ReadAheadSource::kBlockSize * ReadAheadSource::kBlockCount * 2 +
                                  12345);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 977);
  const auto readAll = [](ReadAheadSource& ahead) {
    std::vector<std::uint8_t> read;
    std::vector<std::uint8_t> piece(777);
    std::vector<std::uint8_t> scratch(100);
    for (bool inBlocks = false;; inBlocks = !inBlocks) {
      if (inBlocks) {
        const std::span<const std::uint8_t> block = ahead.NextBlock(scratch);
        if (block.empty()) break;
        read.insert(read.end(), block.begin(), block.end());
      } else {
        const std::size_t count = ahead.Read(piece);
        read.insert(read.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(count));
        if (count < piece.size()) break;
      }
    }
    return read;
  };
  {
    FailingSource source(bytes, SIZE_MAX);
    ReadAheadSource ahead(source);
    EXPECT_EQ(ahead.Size(), static_cast<std::int64_t>(bytes.size()));
    EXPECT_TRUE(readAll(ahead) == bytes);
    ahead.Seek(1000);
    const std::vector<std::uint8_t> rest = readAll(ahead);
    EXPECT_TRUE(std::equal(rest.begin(), rest.end(), bytes.begin() + 1000, bytes.end()));
  }
  {
    const std::size_t limit = ReadAheadSource::kBlockSize * 5 + 99;
    FailingSource source(bytes, limit);
    ReadAheadSource ahead(source);
    std::vector<std::uint8_t> read;
    std::vector<std::uint8_t> scratch(100);
    try {
      for (;;) {
        const std::span<const std::uint8_t> block = ahead.NextBlock(scratch);
        if (block.empty()) break;
        read.insert(read.end(), block.begin(), block.end());
      }
      ADD_FAILURE() << "no error after " << read.size() << " bytes";
    } catch (const std::system_error& error) {
      EXPECT_EQ(error.code(), std::error_code(EIO, std::generic_category()));
    }
    EXPECT_TRUE(std::equal(read.begin(), read.end(), bytes.begin(),
                           bytes.begin() + static_cast<std::ptrdiff_t>(limit)));
    EXPECT_EQ(read.size(), limit);
  }
}

// Frames that fail end the load early; the frames before them stay.
TEST(ReadAnimationTest, LoadingEndsEarlyAtAFailedFrame) {
  const auto tenFrames = EncodeStream(Settings(3, 2, 10), Frames(3, 2, 11));
  const std::size_t frameBytes = 3 * 2 + 2 + 3 * 2;  // line 0, literal code, line 1
  const std::size_t firstFrameAt = 163 + 17;

  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::size_t failAfter;  // bytes the source delivers before an I/O error
    std::int32_t lastFrameIndex;
    LoadEnd end;
  };
  auto cutInFrame = [&](std::size_t frame) {
    return std::vector<std::uint8_t>(
        tenFrames.begin(),
        tenFrames.begin() + static_cast<std::ptrdiff_t>(firstFrameAt + frame * frameBytes + 5));
  };
  std::vector<Case> cases;
  cases.push_back(
      {"frame 5 invalid", StreamWithInvalidFrame(10, 5), SIZE_MAX, 4, LoadEnd::InvalidFrame});
  cases.push_back(
      {"frame 1 of 1 invalid", StreamWithInvalidFrame(1, 1), SIZE_MAX, 0, LoadEnd::InvalidFrame});
  cases.push_back({"cut inside frame 7", cutInFrame(7), SIZE_MAX, 6, LoadEnd::DataEnded});
  cases.push_back({"read error in frame 3", tenFrames, firstFrameAt + 3 * frameBytes + 4, 2,
                   LoadEnd::ReadError});
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.bytes.size() < 417) c.bytes.resize(417, 0);  // zero words: no frame ends in them
    for (const bool readAhead : {false, true}) {       // read in place, and ahead as a file is
      SCOPED_TRACE(readAhead ? "read ahead" : "read in place");
      testing::LoadedStream loaded;
      FailingSource source(c.bytes, c.failAfter, readAhead);
      static_cast<LoadedAnimation&>(loaded) = ReadAnimation(source, -1, nullptr);
      ASSERT_TRUE(loaded.Accepted());
      EXPECT_EQ(loaded.Outcome.End, c.end);
      EXPECT_EQ(loaded.LastFrameIndex(), c.lastFrameIndex);
      EXPECT_EQ(loaded.AnimationHeader.FrameCount, c.lastFrameIndex);
      ASSERT_EQ(loaded.FramesKept(), c.lastFrameIndex + 1);
      for (int i = 0; i <= c.lastFrameIndex; ++i) {
        EXPECT_EQ(loaded.Pixels(i), Frame(3, 2, i)) << "frame " << i;
      }
    }
  }
}

TEST(ReadAnimationTest, FrameCountOfZeroOrLessLoadsOneFrame) {
  for (const std::int32_t frameCount : {0, -5}) {
    SCOPED_TRACE(frameCount);
    std::vector<int> positions;
    struct Recording final : ProgressSink {
      std::vector<int>* Positions;
      void SetPosition(int position) override { Positions->push_back(position); }
    } recording;
    recording.Positions = &positions;
    const auto loaded =
        LoadStream(EncodeStream(Settings(2, 4, frameCount), Frames(2, 4, 2)), -1, &recording);
    ASSERT_TRUE(loaded.Accepted());
    EXPECT_EQ(loaded.LastFrameIndex(), 0);
    EXPECT_EQ(loaded.AnimationHeader.FrameCount, 0);
    EXPECT_EQ(loaded.FramesKept(), 1);
    EXPECT_EQ(positions, (std::vector<int>{25, 50, 75}));  // divided by 1
  }
}

TEST(ReadAnimationTest, ClaimedFramesBeyondTheDataCostNothing) {
  auto bytes = EncodeStream(Settings(4, 3, 2'000'000'000), Frames(4, 3, 3));
  const auto loaded = LoadStream(bytes);
  ASSERT_TRUE(loaded.Accepted());
  // The trailer is decoded as frame 3, whose first code (a signature word) runs past its line.
  EXPECT_EQ(loaded.LastFrameIndex(), 2);
  EXPECT_EQ(loaded.FramesKept(), 3);
  EXPECT_EQ(loaded.Outcome.DeclaredFrameCount, 2'000'000'000);
}

// The memory budget bounds what is kept decoded, not which frames play: frames stay coded, and
// whoever shows one decodes it into a picture of its own. Only a frame whose picture does not
// fit refuses the stream.
TEST(ReadAnimationTest, TheMemoryBudgetBoundsDecodedFramesNotWhichFramesPlay) {
  const auto bytes = EncodeStream(Settings(100, 100, 4), Frames(100, 100, 5));
  const std::int64_t picture = FrameRecordBytes(100, 100);
  struct Case {
    const char* name;
    std::int64_t budget;
    LoadStatus status;
  };
  for (const Case& c : {Case{"all five decoded fit", 10 * picture, LoadStatus::Loaded},
                        Case{"room for one decoded frame", picture, LoadStatus::Loaded},
                        Case{"not even one fits", picture - 1, LoadStatus::NoMemory}}) {
    SCOPED_TRACE(c.name);
    testing::LoadedStream loaded;
    MemoryByteSource source(bytes);
    static_cast<LoadedAnimation&>(loaded) = ReadAnimation(source, -1, nullptr, c.budget);
    EXPECT_EQ(loaded.Outcome.Status, c.status);
    if (c.status != LoadStatus::Loaded) {
      ExpectRefused(loaded);
      continue;
    }
    EXPECT_EQ(loaded.Outcome.End, LoadEnd::Complete);
    ASSERT_EQ(loaded.LastFrameIndex(), 4);
    EXPECT_LT(loaded.Frames.CodedBytes(), 5 * 100 * 100 * 2 + 5 * 100 * 2);
    for (const int i : {4, 3, 0}) EXPECT_EQ(loaded.Pixels(i), Frame(100, 100, i)) << i;
  }

  // A file of 300 KB that declares frames of 32767 x 32768 pixels would take 2 GiB a frame:
  // with a budget of 1 GiB it is refused as too large before anything is allocated for it;
  // with room for a frame, frame 0 is found cut short, having taken only its codes.
  StreamBytes huge;
  huge.Header(Settings(32767, 32768, 10));
  std::vector<std::uint8_t> file = huge.Bytes;
  file.resize(300'000, 0);
  for (const auto& [budget, status] :
       {std::pair{std::int64_t{1} << 30, LoadStatus::NoMemory},
        std::pair{std::int64_t{8} << 30, LoadStatus::FirstFrameCutShort}}) {
    MemoryByteSource hugeSource(file);
    const LoadedAnimation refused = ReadAnimation(hugeSource, -1, nullptr, budget);
    EXPECT_FALSE(refused.Accepted());
    EXPECT_EQ(refused.Outcome.Status, status);
  }
}

// A file that cannot be read before the frames is refused with the system's error; nothing is
// thrown.
TEST(ReadAnimationTest, AReadErrorBeforeTheFramesIsARefusal) {
  const auto stream = EncodeStream(Settings(3, 2, 2), Frames(3, 2, 3));
  for (const std::size_t failAfter : {std::size_t{0}, std::size_t{50}, std::size_t{170}}) {
    SCOPED_TRACE(failAfter);
    FailingSource source(stream, failAfter);
    const LoadedAnimation loaded = ReadAnimation(source, -1, nullptr);
    EXPECT_FALSE(loaded.Accepted());
    EXPECT_EQ(loaded.Outcome.Status, LoadStatus::ReadError);
    EXPECT_EQ(loaded.Outcome.Error, std::error_code(EIO, std::generic_category()));
    FailingSource again(stream, failAfter);
    AnimationHeader header;
    EXPECT_EQ(CheckStreamHeader(again, -1, header).Status, LoadStatus::ReadError);
  }
}

// A file keeps its frames' codes: the store holds none of them and reads a frame again when it is
// shown. A file rewritten or cut after loading gives frames that no longer decode, never a write
// outside the picture.
TEST(ReadAnimationTest, AFileIsReadAgainWhenAFrameIsShown) {
  constexpr std::int32_t kWidth = 64;
  const auto frames = Frames(kWidth, 8, 4);
  std::vector<std::uint8_t> bytes = EncodeStream(Settings(kWidth, 8, 3), frames);
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() /
      ("read-again-" + std::to_string(std::random_device{}()) + ".stream");
  const auto write = [&] {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  };
  write();
  testing::LoadedStream loaded;
  {
    Result<FileByteSource> file = FileByteSource::Open(path);  // closed before frames are shown
    ASSERT_TRUE(file) << file.Message();
    static_cast<LoadedAnimation&>(loaded) = ReadAnimation(*file, -1, nullptr);
  }
  ASSERT_EQ(loaded.FramesKept(), 4);
  EXPECT_EQ(loaded.Frames.ReservedBytes(), 0);
  for (const int i : {3, 0, 2, 1}) {
    EXPECT_EQ(loaded.Pixels(i), frames[static_cast<std::size_t>(i)]) << "frame " << i;
  }

  const auto picture = CreateBitmapRecord(kWidth, 8);
  // Rewritten: every word after frame 0's first line a keep of 32767 pixels.
  const std::size_t firstCodes = StreamHeaderLength(bytes) + 2 * kWidth;
  std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(firstCodes), bytes.end(), 0x7F);
  write();
  for (std::int32_t i = 0; i < 4; ++i) EXPECT_FALSE(loaded.Frames.Decode(i, *picture)) << i;
  // Cut short inside frame 0.
  std::filesystem::resize_file(path, firstCodes);
  for (std::int32_t i = 0; i < 4; ++i) EXPECT_FALSE(loaded.Frames.Decode(i, *picture)) << i;
  std::filesystem::remove(path);
}

TEST(ReadAnimationTest, RefusedBeforeOrInsideTheFirstFrame) {
  const StreamSettings settings = Settings(3, 2, 1);
  const auto good = EncodeStream(settings, Frames(3, 2, 2));
  struct Case {
    const char* name;
    std::size_t streamLength;  // bytes of the stream kept, behind 420 bytes of other data
    LoadStatus status;
  };
  const Case cases[] = {
      {"nothing", 0, LoadStatus::HeaderCutShort},
      {"count byte only", 1, LoadStatus::HeaderCutShort},
      {"half the block", 80, LoadStatus::HeaderCutShort},
      {"block without path length", 161, LoadStatus::SourcePathCutShort},
      {"inside the path", 170, LoadStatus::SourcePathCutShort},
      {"inside frame 0", 185, LoadStatus::FirstFrameCutShort},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> file(420, 0x55);
    file.insert(file.end(), good.begin(),
                good.begin() + static_cast<std::ptrdiff_t>(c.streamLength));
    const auto loaded = LoadStream(file, 420);
    EXPECT_EQ(loaded.Outcome.Status, c.status);
    ExpectRefused(loaded);
  }
  const auto invalidFirst = LoadStream(StreamWithInvalidFrame(1, 0));
  EXPECT_EQ(invalidFirst.Outcome.Status, LoadStatus::FirstFrameInvalid);
  ExpectRefused(invalidFirst);
}

TEST(ReadAnimationTest, CycleModeAnyNonZeroByteCycles) {
  for (const int mode : {0, 1, 7, 255}) {
    auto bytes = EncodeStream(Settings(2, 2, 0), Frames(2, 2, 1));
    bytes[48] = static_cast<std::uint8_t>(mode);
    const auto loaded = LoadStream(bytes);
    ASSERT_TRUE(loaded.Accepted());
    EXPECT_EQ(loaded.Cycling(), mode != 0) << mode;
  }
}

}  // namespace
}  // namespace tarvomi
