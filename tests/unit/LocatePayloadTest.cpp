// Finding the stream appended to a program file: the window's edges.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "container/LocatePayload.h"
#include "stream/AnimationStreamFormat.h"

namespace tarvomi {
namespace {

class LocatePayloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = std::filesystem::temp_directory_path() /
            ("locate-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  void TearDown() override { std::filesystem::remove(path_); }

  // A file of `size` zero bytes with `text` written at each offset.
  void WriteFile(std::int64_t size,
                 const std::vector<std::pair<std::int64_t, std::string>>& texts) {
    const int descriptor = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(::ftruncate(descriptor, size), 0);
    for (const auto& [offset, text] : texts) {
      ASSERT_EQ(::pwrite(descriptor, text.data(), text.size(), offset),
                static_cast<ssize_t>(text.size()));
    }
    ::close(descriptor);
  }

  std::int32_t Locate() const {
    FileByteSource file(path_);
    const Result<std::int32_t> located = LocatePayload(file);
    EXPECT_TRUE(located) << (located ? "" : located.Message());
    return located ? *located : kPayloadNotFound;
  }

  std::filesystem::path path_;
};

std::string Marker() {
  const auto marker = PayloadMarker();
  return std::string(marker.data(), marker.size());
}

TEST_F(LocatePayloadTest, WindowEdges) {
  const std::string marker = Marker();
  struct Case {
    const char* name;
    std::int64_t fileSize;
    std::vector<std::int64_t> markersAt;
    std::int32_t expected;
  };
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
  WriteFile(700'000, {{650'000, Marker().substr(0, 13)}});
  EXPECT_EQ(Locate(), -1);
}

TEST_F(LocatePayloadTest, UnreadableFileIsAnError) {
  try {
    Locate();  // never created
    FAIL() << "expected an error";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code().value(), ENOENT);
    EXPECT_NE(std::string(error.what()).find(path_.string()), std::string::npos);
  }
}

}  // namespace
}  // namespace tarvomi
