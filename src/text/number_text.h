// Reading numbers from log text and writing them into fixed-width report
// fields, by the rules of the original DOS and OS/2 programs: the exact error
// positions of a failed reading, 18-significant-digit fixed notation with
// half-up rounding, and each build's rounding of exact halves.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "text/byte_masks.h"
#include "text/extended.h"

namespace kolv {

struct WholeReading {
  int32_t value = 0;
  int32_t errorPos = 0;  // 0: the whole text was a number
};

struct RealReading {
  Extended value{};
  int32_t errorPos = 0;
};

WholeReading ParseWhole(std::string_view text);
// A text that ParseWhole refuses only for its size: an optional sign and
// decimal digits, nothing else, with a magnitude up to 2^63 - 1, gives its
// value; every other text gives 0.
int64_t ParseLargeDecimal(std::string_view text);
// ParseWhole, and on a failure also the value of the characters in front of
// the one that failed, read by the same rules (0 when they form no number).
WholeReading ParseWholePrefix(std::string_view text, int32_t& prefixValue);

// The value of 1 to 8 decimal digits, whose values (0 to 9) stand in the
// bytes of digits, the first digit in the highest byte in use and zero bytes
// below the last: three multiplications combine pairs, quadruples, then both
// halves.
inline uint32_t EightDigitsValue(uint64_t digits) {
  digits = digits * 10 + (digits >> 8);
  constexpr uint64_t kLowBytes = 0x000000FF000000FF;
  constexpr uint64_t kHighPairs = 100 + (uint64_t{1000000} << 32);
  constexpr uint64_t kLowPairs = 1 + (uint64_t{10000} << 32);
  return static_cast<uint32_t>((((digits & kLowBytes) * kHighPairs) + (((digits >> 16) & kLowBytes) * kLowPairs)) >> 32);
}

// ReadDigits takes the first of eight bytes as the lowest of one whole number
// (the build refuses big-endian targets).
static_assert(std::endian::native == std::endian::little, "the digit reading needs a little-endian processor");

// The value of the count (1 to 8) decimal digits at text; eight bytes are read.
inline uint32_t ReadDigits(const char* text, size_t count) {
  uint64_t bytes;
  std::memcpy(&bytes, text, sizeof bytes);
  // Taking "0" from every byte borrows only upward, into the bytes behind
  // the digits, which the shift then drops.
  bytes -= 0x3030303030303030u;
  return EightDigitsValue(bytes << (8 * (8 - count)));
}

inline constexpr uint64_t kExactPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// The common case of both readings, kept inline for the log analysis: a text
// that starts with at most eight decimal digits followed by its end or by a
// character that is no digit, or one that starts with a character that can
// start no number. Gives false for any other text, which then takes the full
// reading. Sixteen bytes from the start of text are read: they must be
// readable, as they are for a word of a log line.
inline bool ReadShortDecimal(std::string_view text, WholeReading& reading, int32_t& prefixValue) {
  const size_t n = text.size();
  if (n == 0) return false;
  const size_t digits = std::min(LeadingDigits(text.data()), n);
  if (digits > 8) return false;
  if (digits == 0) {
    // Blanks, a sign or "$" may begin a number; anything else fails at once.
    const char first = text[0];
    if (first == ' ' || first == '+' || first == '-' || first == '$') return false;
    reading = WholeReading{0, 1};
    prefixValue = 0;
    return true;
  }
  const int32_t signedValue = static_cast<int32_t>(ReadDigits(text.data(), digits));
  reading = digits == n ? WholeReading{signedValue, 0} : WholeReading{0, static_cast<int32_t>(digits + 1)};
  prefixValue = signedValue;
  return true;
}
RealReading ParseReal(std::string_view text);

// ParseReal's common case in a log, kept inline: up to eight digits, then
// optionally a point and up to eight more, and nothing else ("2179.00").
// Gives false for any other text, which then takes ParseReal. The value is
// ParseReal's: the digits form an exact whole number, divided once by an
// exact power of ten. Thirty-two bytes from the start of text are read:
// they must be readable, as they are for a word of a log line.
inline bool ReadShortReal(std::string_view text, Extended& value) {
  const size_t n = text.size();
  if (n == 0) return false;
  const size_t wholeDigits = std::min(LeadingDigits(text.data()), n);
  if (wholeDigits > 8) return false;
  uint64_t fraction = 0;
  size_t fractionDigits = 0;
  if (wholeDigits < n) {
    if (text[wholeDigits] != '.') return false;
    const size_t fractionStart = wholeDigits + 1;
    fractionDigits = std::min(LeadingDigits(text.data() + fractionStart), n - fractionStart);
    if (fractionStart + fractionDigits != n || fractionDigits > 8) return false;
    if (fractionDigits > 0) fraction = ReadDigits(text.data() + fractionStart, fractionDigits);
  }
  const uint64_t whole = wholeDigits > 0 ? ReadDigits(text.data(), wholeDigits) : 0;
  if (fraction == 0) {
    // "2179.00": the quotient below would be whole * 10^k / 10^k. Dividend
    // and divisor are exact (below 10^16 < 2^64), and so is the true
    // quotient, whole (below 10^8): a correctly rounded division gives it
    // unchanged in every rounding mode, so taking it directly is the same value.
    value = whole == 0 ? Extended{} : ToExtended(static_cast<int64_t>(whole));
    return true;
  }
  const uint64_t digits = whole * kExactPowersOfTen[fractionDigits] + fraction;
  const auto power = static_cast<int64_t>(kExactPowersOfTen[fractionDigits]);
  value = Divide(ToExtended(static_cast<int64_t>(digits)), ToExtended(power));
  return true;
}

std::string WholeToText(int32_t value);

// Append the field to out, right-aligned in width characters; never cut.
void WriteWhole(std::string& out, int32_t value, int width);
void WriteWhole64(std::string& out, int64_t value, int width);
void WriteFixed(std::string& out, Extended value, int width, int decimals);

enum class TieRule { HalfEven, HalfAwayFromZero };

// Nearest whole number of x; exact halves follow the build's tie rule.
int64_t RoundToWhole(Extended x, TieRule ties);

// Signed division by 1024 that truncates toward zero.
constexpr int32_t DivideBy1024(int32_t value) { return value / 1024; }
constexpr int64_t DivideBy1024(int64_t value) { return value / 1024; }

}  // namespace kolv
