/*
 * Does time arithmetic on fractions of 64-bit integers, so that rates such as 30000/1001 stay
 * exact. The parsers turn text into fractions, or nothing when it is malformed or out of range,
 * and the other functions combine, compare and print them. Products are formed in 128 bits.
 * Denominators must be positive throughout, as the comparisons and divisions rely on it.
 */
#include "tools/ExactTime.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>
#include <utility>

namespace tarvomi {
namespace {

using Wide = __int128;

// A run of decimal digits that fills `text` (at most 15 of them), or nothing.
std::optional<std::int64_t> Digits(std::string_view text) {
  // Fifteen digits stay far below the 64-bit limit, so the loop needs no overflow check.
  if (text.empty() || text.size() > 15) return std::nullopt;
  std::int64_t value = 0;
  for (const char digit : text) {
    if (digit < '0' || digit > '9') return std::nullopt;
    value = value * 10 + (digit - '0');
  }
  return value;
}

// "12" or "12.345" as a fraction with a power of ten below it.
std::optional<Fraction> Decimal(std::string_view text) {
  const std::size_t point = text.find('.');
  // Digits are required on both sides of a point, so ".5" and "5." are refused.
  const auto whole = Digits(text.substr(0, point));
  if (!whole) return std::nullopt;
  if (point == std::string_view::npos) return Fraction{*whole, 1};
  const std::string_view decimals = text.substr(point + 1);
  const auto part = Digits(decimals);
  if (!part || decimals.size() > 9) return std::nullopt;
  std::int64_t scale = 1;
  for (std::size_t i = 0; i < decimals.size(); ++i) scale *= 10;
  // The part is less than the scale, so leaving room for one more whole unit keeps the sum below
  // in range. With nine decimals the largest whole part is 9223372035.
  if (*whole > std::numeric_limits<std::int64_t>::max() / scale - 1) return std::nullopt;
  return Fraction{*whole * scale + *part, scale};
}

}  // namespace

Fraction Sum(Fraction a, Fraction b) {
  Wide numerator = Wide{a.Numerator} * b.Denominator + Wide{b.Numerator} * a.Denominator;
  Wide denominator = Wide{a.Denominator} * b.Denominator;
  const auto magnitude = [](Wide value) { return value < 0 ? -value : value; };
  // Euclid's algorithm on the magnitude, so that the divisor is not negative. 1/3 + 1/6 gives
  // 9/18, the divisor 9 and the result 1/2; a zero sum reduces to 0/1.
  Wide x = magnitude(numerator);
  Wide y = denominator;
  while (y != 0) x = std::exchange(y, x % y);
  if (x > 1) {
    numerator /= x;
    denominator /= x;
  }
  // Beyond 64 bits (times of thousands of years in nanoseconds), the nearest fraction that fits.
  constexpr Wide kMost = std::numeric_limits<std::int64_t>::max();
  while (magnitude(numerator) > kMost || denominator > kMost) {
    numerator /= 2;
    denominator = std::max<Wide>(denominator / 2, 1);
  }
  return Fraction{static_cast<std::int64_t>(numerator), static_cast<std::int64_t>(denominator)};
}

double ToDouble(Fraction a) {
  return static_cast<double>(a.Numerator) / static_cast<double>(a.Denominator);
}

int Compare(Fraction a, Fraction b) {
  // Cross-multiplying avoids rounding: 30000/1001 against 30/1 compares 30000 with 30030.
  const Wide left = Wide{a.Numerator} * b.Denominator;
  const Wide right = Wide{b.Numerator} * a.Denominator;
  return left < right ? -1 : left > right ? 1 : 0;
}

std::int64_t TicksBefore(Fraction from, Fraction rate, Fraction until) {
  // (until - from) * rate = p / q, and the count is ceil(p / q) when positive.
  const Wide span =
      Wide{until.Numerator} * from.Denominator - Wide{from.Numerator} * until.Denominator;
  if (span <= 0) return 0;
  const Wide p = span * rate.Numerator;
  const Wide q = Wide{until.Denominator} * from.Denominator * rate.Denominator;
  // Rounds up, because the tick at `from` counts and one exactly at `until` does not. From 0 at
  // rate 25, until 1 gives 25 ticks, and until 1.01 gives 2624 / 100 = 26.
  const Wide ticks = (p + q - 1) / q;
  constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
  return ticks > kMost ? kMost : static_cast<std::int64_t>(ticks);
}

std::optional<Fraction> ParseClockTime(std::string_view text) {
  const std::size_t last = text.rfind(':');
  const auto seconds = Decimal(last == std::string_view::npos ? text : text.substr(last + 1));
  if (!seconds) return std::nullopt;
  if (last == std::string_view::npos) return seconds;
  // Seconds reach 60 or more only when they stand alone: "90" is accepted and "0:90" is not.
  // Minutes are likewise limited only when hours precede them.
  if (seconds->Numerator >= 60 * seconds->Denominator) return std::nullopt;
  const std::string_view before = text.substr(0, last);
  const std::size_t first = before.rfind(':');
  const auto minutes = Digits(first == std::string_view::npos ? before : before.substr(first + 1));
  if (!minutes || (first != std::string_view::npos && *minutes >= 60)) return std::nullopt;
  std::int64_t hours = 0;
  if (first != std::string_view::npos) {
    // A third colon would end up in this text, where Digits refuses it.
    const auto given = Digits(before.substr(0, first));
    if (!given || *given > 1'000'000) return std::nullopt;
    hours = *given;
  }
  if (*minutes > 1'000'000) return std::nullopt;
  // The limits on hours and minutes keep this within 64 bits even at nine decimals. "1:02:03.5"
  // gives 35 + 3720 * 10 = 37235 over 10.
  return Fraction{seconds->Numerator + (hours * 3600 + *minutes * 60) * seconds->Denominator,
                  seconds->Denominator};
}

std::optional<Fraction> ParseFrameRate(std::string_view text, std::int64_t highest) {
  std::optional<Fraction> rate;
  if (const std::size_t slash = text.find('/'); slash != std::string_view::npos) {
    const auto numerator = Digits(text.substr(0, slash));
    const auto denominator = Digits(text.substr(slash + 1));
    // A zero denominator leaves the rate empty, which is refused below along with zero and rates
    // above `highest`.
    if (numerator && denominator && *denominator > 0) rate = Fraction{*numerator, *denominator};
  } else {
    rate = Decimal(text);
  }
  if (!rate || rate->Numerator <= 0 || Compare(*rate, Fraction{highest, 1}) > 0) {
    return std::nullopt;
  }
  return rate;
}

std::string SecondsText(Fraction seconds) {
  char text[48];
  std::snprintf(text, sizeof text, "%.3f", ToDouble(seconds));
  return text;
}

}  // namespace tarvomi
