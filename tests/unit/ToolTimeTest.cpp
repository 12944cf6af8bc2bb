// Exact times and rates of the tool's video input, and the space its writer keeps free.

#include <gtest/gtest.h>

#include <limits>

#include "tools/ExactTime.h"
#include "tools/StreamFileWriter.h"

namespace tarvomi {
namespace {

bool Same(const std::optional<Fraction>& got, std::int64_t numerator, std::int64_t denominator) {
  return got && Compare(*got, Fraction{numerator, denominator}) == 0;
}

TEST(ExactTimeTest, ParsesClockTimes) {
  EXPECT_TRUE(Same(ParseClockTime("0"), 0, 1));
  EXPECT_TRUE(Same(ParseClockTime("1.5"), 3, 2));
  EXPECT_TRUE(Same(ParseClockTime("90"), 90, 1));  // plain seconds may pass a minute
  EXPECT_TRUE(Same(ParseClockTime("01:30"), 90, 1));
  EXPECT_TRUE(Same(ParseClockTime("1:02:03.25"), 3723 * 4 + 1, 4));
  EXPECT_TRUE(Same(ParseClockTime("0.123456789"), 123456789, 1000000000));
  for (const char* bad : {"", "-1", "1:60", "1:60:00", "1.1234567891", "1:2:3:4", "1e3", ".5:1",
                          "1..2", " 1", "1:", ":1", "9999999999999999"}) {
    EXPECT_FALSE(ParseClockTime(bad)) << bad;
  }
}

TEST(ExactTimeTest, ParsesFrameRates) {
  EXPECT_TRUE(Same(ParseFrameRate("25", 1000), 25, 1));
  EXPECT_TRUE(Same(ParseFrameRate("12.5", 1000), 25, 2));
  EXPECT_TRUE(Same(ParseFrameRate("30000/1001", 1000), 30000, 1001));
  EXPECT_TRUE(Same(ParseFrameRate("1000", 1000), 1000, 1));
  for (const char* bad : {"0", "0/5", "5/0", "1001", "2002/2", "-25", "25/", "/25", "abc", ""}) {
    EXPECT_FALSE(ParseFrameRate(bad, 1000)) << bad;
  }
}

// At 25 frames a second, instant n of the output and picture n of the video fall on the same
// time: each instant takes its own picture. In binary floating point 35 * 0.04 lies below 1.4,
// which doubled one picture and dropped the next.
TEST(ExactTimeTest, TicksMeetPicturesAtTheSameRate) {
  const Fraction rate{25, 1};
  for (std::int64_t n = 0; n < 2000; ++n) {
    // Instants before picture n's time n/25 (as a container stores it: n * 40 ms) are 0..n-1.
    ASSERT_EQ(TicksBefore(Fraction{}, rate, Fraction{n * 40, 1000}), n);
  }
  EXPECT_EQ(TicksBefore(Fraction{1, 2}, Fraction{30000, 1001}, Fraction{1, 2}), 0);
  EXPECT_EQ(TicksBefore(Fraction{}, Fraction{30000, 1001}, Fraction{2, 1}), 60);  // 59.94 -> 60
  EXPECT_EQ(TicksBefore(Fraction{5, 1}, rate, Fraction{1, 1}), 0);  // before the start
  EXPECT_EQ(TicksBefore(Fraction{}, Fraction{1000, 1},
                        Fraction{std::numeric_limits<std::int64_t>::max(), 1}),
            std::numeric_limits<std::int64_t>::max());
}

TEST(ExactTimeTest, SumsInLowestTermsWithoutOverflow) {
  const Fraction third = Sum(Fraction{1, 6}, Fraction{1, 6});
  EXPECT_EQ(third.Numerator, 1);
  EXPECT_EQ(third.Denominator, 3);
  // Hours given to the nanosecond plus a time base of 1/90000: beyond 64 bits, kept close.
  const Fraction large =
      Sum(Fraction{3'600'000'000'000'000'000, 1'000'000'000}, Fraction{1, 90000});
  EXPECT_GT(large.Denominator, 0);
  EXPECT_NEAR(ToDouble(large), 3.6e9, 1.0);
}

TEST(DiskReserveTest, KeepsATwentiethUpTo256MiB) {
  EXPECT_EQ(DiskReserve(0), 0);
  EXPECT_EQ(DiskReserve(100 << 20), 5 << 20);
  EXPECT_EQ(DiskReserve(std::int64_t{1} << 40), std::int64_t{256} << 20);
}

}  // namespace
}  // namespace tarvomi
