// Finding the stream appended to a program file: the window's edges.

#include <gtest/gtest.h>
#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "container/LocatePayload.h"
#include "container/Page.h"
#include "container/PageForm.h"
#include "stream/AnimationStreamFormat.h"
#include "unit/StreamTestSupport.h"

namespace tarvomi {
namespace {

// Builds files with markers at chosen offsets to pin down where the payload search begins and
// ends, then checks that streams put into pages come back and that bad pages are refused. The
// search tests share one temporary path: WriteFile has to fill it before Locate opens and searches
// it, and TearDown deletes it. The page tests need no file, as they write, read and inflate byte
// vectors in memory. Refusals are checked through the returned result, in several cases down to
// its message.
class LocatePayloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep the path apart from those of other tests and of test
    // programs running at the same time.
    path_ = std::filesystem::temp_directory_path() /
            ("locate-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  // Removing a path that does not exist is no error, which matters for the test that never creates
  // its file.
  void TearDown() override { std::filesystem::remove(path_); }

  // A file of `size` zero bytes with `text` written at each offset.
  void WriteFile(std::int64_t size,
                 const std::vector<std::pair<std::int64_t, std::string>>& texts) {
    // Cases of one test reuse the path, so O_TRUNC has to drop the old contents; a marker left by
    // the previous case could otherwise be found.
    const int descriptor = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(descriptor, 0);
    // Growing the emptied file by ftruncate fills it with zeros, so just the given texts need
    // writing. Their order is free, because pwrite takes an absolute offset.
    ASSERT_EQ(::ftruncate(descriptor, size), 0);
    for (const auto& [offset, text] : texts) {
      ASSERT_EQ(::pwrite(descriptor, text.data(), text.size(), offset),
                static_cast<ssize_t>(text.size()));
    }
    ::close(descriptor);
  }

  // Errors are recorded as test failures before the not-found value is returned; without that, an
  // unreadable file would look like one without a marker.
  std::int32_t Locate() const {
    Result<FileByteSource> file = FileByteSource::Open(path_);
    if (!file) {
      ADD_FAILURE() << file.Message();
      return kPayloadNotFound;
    }
    const Result<std::int32_t> located = LocatePayload(*file);
    EXPECT_TRUE(located) << (located ? "" : located.Message());
    return located ? *located : kPayloadNotFound;
  }

  std::filesystem::path path_;
};

std::string Marker() {
  const auto marker = PayloadMarker();
  // Copied by length, so a zero byte in the marker would not cut it short.
  return std::string(marker.data(), marker.size());
}

TEST_F(LocatePayloadTest, WindowEdges) {
  const std::string marker = Marker();
  struct Case {
    const char* name;
    std::int64_t fileSize;
    std::vector<std::int64_t> markersAt;
    // Offset of the byte just before the marker, where the stream starts, or -1 when no marker
    // lies wholly inside the window.
    std::int32_t expected;
  };
  // The window covers offsets 600,000 to 699,999 and the marker has 14 bytes. At 699,986 it ends
  // on 699,999 and is found, giving 699,985; at 699,987 its last byte would be at 700,000, so it
  // is missed. With two markers the lower offset wins, although the higher one is written first.
  const Case cases[] = {
      {"stream behind a 679,936-byte player", 800'000, {679'937}, 679'936},
      {"marker at the window's first byte", 700'000, {600'000}, 599'999},
      {"marker one byte before the window", 700'000, {599'999}, -1},
      {"marker ending at the window's last byte", 800'000, {699'986}, 699'985},
      {"marker crossing the window's end", 800'000, {699'987}, -1},
      {"the first of two markers counts", 800'000, {650'000, 610'000}, 609'999},
      {"file shorter than the window", 650'000, {640'000}, 639'999},
      {"file of exactly 600,000 bytes", 600'000, {}, -1},
      {"empty file", 0, {}, -1},
      {"no marker", 800'000, {}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<std::int64_t, std::string>> texts;
    for (const std::int64_t offset : c.markersAt) texts.emplace_back(offset, marker);
    WriteFile(c.fileSize, texts);
    EXPECT_EQ(Locate(), c.expected);
  }
}

TEST_F(LocatePayloadTest, PartialMarkerIsNoMatch) {
  // Thirteen of the marker's 14 bytes, well inside the window and followed by zeros: a prefix must
  // not count.
  WriteFile(700'000, {{650'000, Marker().substr(0, 13)}});
  EXPECT_EQ(Locate(), -1);
}

// A file that cannot be opened, or is no regular file, is a failure carrying the system's error.
TEST_F(LocatePayloadTest, OpeningRefusesWhatCannotBeRead) {
  const Result<FileByteSource> missing = FileByteSource::Open(path_);  // never created
  ASSERT_FALSE(missing);
  // Error codes are equal only if their categories match too, so the error has to carry the
  // generic category as well as the number.
  EXPECT_EQ(missing.Error().Code, std::error_code(ENOENT, std::generic_category()));
  // The system can open a folder for reading, so the refusal has to come from a check of the file
  // type and has its own error code.
  const Result<FileByteSource> folder =
      FileByteSource::Open(std::filesystem::temp_directory_path());
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.Error().Code, NotARegularFileError());
  EXPECT_EQ(folder.Message(), "not a regular file");
}

// A page carries the stream as base64 text: every length of the last group comes back byte for
// byte, and damaged text or a page without a stream is a failure, not a stream.
TEST(PageTest, TheStreamComesBackOutOfThePage) {
  const std::string player = "<!DOCTYPE html><html><body><p>player</p></body></html>";
  const std::vector<std::uint8_t> playerBytes(player.begin(), player.end());
  for (const std::int32_t frames : {1, 2, 3}) {
    // One picture more than the settings' frame number, each of 3 x 2 = 6 pixels.
    const std::vector<std::vector<std::uint16_t>> pictures(static_cast<std::size_t>(frames + 1),
                                                           std::vector<std::uint16_t>(6, 0x1234));
    std::vector<std::uint8_t> stream =
        testing::EncodeStream(testing::Settings(3, 2, frames), pictures);
    for (int extra = 0; extra < 3; ++extra) {  // lengths of each remainder modulo three
      SCOPED_TRACE(stream.size());
      MemoryByteSource source(stream);
      std::vector<std::uint8_t> page;
      // The page may arrive in several pieces; appending them in call order puts it together.
      const Result<> written = WritePage(playerBytes, source, [&page](auto bytes) {
        page.insert(page.end(), bytes.begin(), bytes.end());
      });
      ASSERT_TRUE(written) << written.Message();
      MemoryByteSource pageSource(page);
      const Result<bool> isPage = IsPage(pageSource);
      ASSERT_TRUE(isPage);
      EXPECT_TRUE(*isPage);
      // IsPage has already read from this source and a second StreamOfPage follows, so neither
      // call may count on the position it finds.
      const Result<std::vector<std::uint8_t>> back = StreamOfPage(pageSource);
      ASSERT_TRUE(back) << back.Message();
      EXPECT_EQ(*back, stream);
      // A stream longer than the memory allows is refused, not cut.
      const Result<std::vector<std::uint8_t>> tooLong =
          StreamOfPage(pageSource, static_cast<std::int64_t>(stream.size()) - 1);
      ASSERT_FALSE(tooLong);
      EXPECT_NE(tooLong.Message().find("more memory"), std::string::npos) << tooLong.Message();
      // Growing comes last because it may move the bytes that source was built on. The added zeros
      // lie behind the last frame and must come back too.
      stream.push_back(0);
    }
  }
  // Pages of earlier versions hold the stream's own bytes ("AAEC" is 00 01 02).
  const auto pageWith = [&player](const std::string& element) {
    // The argument carries on the opening script tag: optional attributes, the closing bracket,
    // then the text.
    return player.substr(0, player.find("</body>")) +
           "<script id=\"tarvomi-stream\" type=\"application/octet-stream\"" + element +
           "</script></body></html>";
  };
  const std::string plain = pageWith(">AAEC");
  MemoryByteSource plainSource(
      std::span(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size()));
  const Result<std::vector<std::uint8_t>> plainStream = StreamOfPage(plainSource);
  ASSERT_TRUE(plainStream) << plainStream.Message();
  EXPECT_EQ(*plainStream, (std::vector<std::uint8_t>{0, 1, 2}));
  // ... or compressed in zlib's format.
  {
    const std::vector<std::uint8_t> stream = testing::EncodeStream(
        testing::Settings(3, 2, 1),
        {std::vector<std::uint16_t>(6, 1), std::vector<std::uint16_t>(6, 2)});
    // compress takes the buffer's capacity in length and leaves the size used there. Without the
    // resize below, unused bytes would be encoded as well.
    uLongf length = compressBound(static_cast<uLong>(stream.size()));
    std::vector<std::uint8_t> deflated(length);
    ASSERT_EQ(compress(deflated.data(), &length, stream.data(), static_cast<uLong>(stream.size())),
              Z_OK);
    deflated.resize(length);
    std::string text;
    page_form::AppendBase64(text, deflated);
    const std::string earlier = pageWith(" data-compression=\"deflate\">" + text);
    MemoryByteSource earlierSource(
        std::span(reinterpret_cast<const std::uint8_t*>(earlier.data()), earlier.size()));
    const Result<std::vector<std::uint8_t>> earlierStream = StreamOfPage(earlierSource);
    ASSERT_TRUE(earlierStream) << earlierStream.Message();
    EXPECT_EQ(*earlierStream, stream);
  }
  // Damaged text, compressed data that is damaged or cut short, an unknown form, no stream.
  for (const std::string& text :
       {player, pageWith(">AB$D"), pageWith(" data-compression=\"deflate\">eJwzNDIGAAHuAQQ="),
        pageWith(" data-compression=\"deflate\">eJwzNDI="), pageWith(" data-x=\"1\">AAEC")}) {
    SCOPED_TRACE(text);
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    MemoryByteSource source(bytes);
    // The last text is the one accepted above as plain, so the unknown attribute alone causes its
    // refusal.
    EXPECT_FALSE(StreamOfPage(source));
  }
}

// Inflating goes no further than the stream's header justifies: a stream followed by more
// bytes than its frames could take is refused, and bytes that start no stream at once.
TEST(PageTest, InflatingStopsWhereTheHeaderSays) {
  const std::vector<std::uint8_t> stream =
      testing::EncodeStream(testing::Settings(3, 2, 1),
                            {std::vector<std::uint16_t>(6, 1), std::vector<std::uint16_t>(6, 2)});
  const auto deflated = [](std::vector<std::uint8_t> bytes) {
    uLongf length = compressBound(static_cast<uLong>(bytes.size()));
    std::vector<std::uint8_t> out(length);
    EXPECT_EQ(compress(out.data(), &length, bytes.data(), static_cast<uLong>(bytes.size())), Z_OK);
    out.resize(length);
    return out;
  };
  // The unpadded stream shows that the limit leaves room for what the header announces.
  const Result<std::vector<std::uint8_t>> whole = InflateStream(deflated(stream));
  ASSERT_TRUE(whole) << whole.Message();
  EXPECT_EQ(*whole, stream);
  std::vector<std::uint8_t> padded = stream;
  // One MiB of zeros compresses to little, but is far more than two pictures of six pixels can
  // take.
  padded.resize(stream.size() + (1 << 20), 0);
  const Result<std::vector<std::uint8_t>> tooLong = InflateStream(deflated(padded));
  ASSERT_FALSE(tooLong);
  EXPECT_EQ(tooLong.Message(), "the page's animation is longer than its header's frames can be");
  // Eight MiB without a valid header: the message differs from the one for excess length, so the
  // header is judged first.
  const Result<std::vector<std::uint8_t>> zeros =
      InflateStream(deflated(std::vector<std::uint8_t>(std::size_t{8} << 20, 0)));
  ASSERT_FALSE(zeros);
  EXPECT_TRUE(zeros.Message().starts_with("the page's animation is not a stream that plays"))
      << zeros.Message();
}

}  // namespace
}  // namespace tarvomi
