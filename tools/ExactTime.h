#pragma once

// Times and frame rates as exact fractions, so that resampling a video in time never depends on
// how a decimal number rounds in binary (at 25 frames a second, 0.04 * 35 is not 1.4).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvomi {

// Numerator / Denominator, the denominator above 0.
struct Fraction {
  std::int64_t Numerator = 0;
  std::int64_t Denominator = 1;
};

// a + b in lowest terms; exact while that fits 64 bits, else the nearest fraction that does.
Fraction Sum(Fraction a, Fraction b);
// As a floating-point number, for progress and messages.
double ToDouble(Fraction a);

// -1, 0 or 1 as a is less than, equal to or greater than b; exact.
int Compare(Fraction a, Fraction b);
inline bool operator<(Fraction a, Fraction b) {
  return Compare(a, b) < 0;
}
inline bool operator>=(Fraction a, Fraction b) {
  return Compare(a, b) >= 0;
}

// The smallest whole n >= 0 with `from` + n / rate >= `until`: how many instants of a clock
// that ticks `rate` times a second from `from` lie before `until`. Saturates at INT64_MAX.
std::int64_t TicksBefore(Fraction from, Fraction rate, Fraction until);

// "[[HH:]MM:]SS[.fraction]" (1.5, 90, 01:30, 1:02:03.25) as seconds; minutes and seconds after a
// colon below 60, at most 9 decimals. Empty for anything else.
std::optional<Fraction> ParseClockTime(std::string_view text);

// A frame rate: "25", "12.5" or "30000/1001", above 0 and at most `highest`. Empty otherwise.
std::optional<Fraction> ParseFrameRate(std::string_view text, std::int64_t highest);

// Seconds with three decimals, for messages.
std::string SecondsText(Fraction seconds);

}  // namespace tarvomi
