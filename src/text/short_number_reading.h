// The common cases of the number readings, inline for the line analysis and
// the address reading: a few decimal digits read as one whole number, eight
// bytes at a time. Each gives exactly what the full reading of
// number_text.h gives, or declines the text.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "numeric/extended.h"
#include "text/byte_masks.h"
#include "text/number_text.h"

namespace kolv {

// The readable bytes each reader needs from the start of its text; the
// callers bind them to what follows a line in memory.
inline constexpr size_t kShortDecimalReadBytes = 16;
inline constexpr size_t kShortRealReadBytes = 32;

// The steps of the two readers below, not meant for other callers.
namespace short_reading {

// The value of 1 to 8 decimal digits, whose values (0 to 9) stand in the
// bytes of digits: the first (most significant) digit in the lowest byte in
// use, the last in the highest byte, zero bytes below the first (leading
// zeros). One multiplication forms the pairs, two more weigh the four pairs
// and add them.
inline uint32_t EightDigitsValue(uint64_t digits) {
  // Byte k becomes 10 * digit k + digit k + 1, at most 99: no byte carries
  // into the next. Bytes 0, 2, 4 and 6 hold the four pairs.
  digits = digits * 10 + (digits >> 8);
  // The pairs at bytes 0 and 4 (and, shifted by 16, those at bytes 2 and 6).
  constexpr uint64_t kLowBytes = 0x000000FF000000FF;
  // Bits 32 to 63 of the product: pair 0 weighs 10^6, pair 4 weighs 10^2.
  constexpr uint64_t kHighPairs = 100 + (uint64_t{1000000} << 32);
  // Bits 32 to 63 of the product: pair 2 weighs 10^4, pair 6 weighs 1.
  constexpr uint64_t kLowPairs = 1 + (uint64_t{10000} << 32);
  // The low halves (100 * pair 0 + pair 2, at most 9999) carry nothing into
  // the high one, whose sum is at most 99999999 < 2^32.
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
  // the digits, which the shift then drops; it moves the last digit into
  // the highest byte, with zero bytes below the first.
  bytes -= 0x3030303030303030u;
  return EightDigitsValue(bytes << (8 * (8 - count)));
}

inline constexpr uint64_t kExactPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

}  // namespace short_reading

// The common case of both readings, kept inline for the log analysis: a text
// that starts with at most eight decimal digits followed by its end or by a
// character that is no digit, or one that starts with a character that can
// start no number. Gives false for any other text, which then takes the full
// reading. kShortDecimalReadBytes from the start of text are read: they must
// be readable, as they are for a word of a log line.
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
  const int32_t signedValue = static_cast<int32_t>(short_reading::ReadDigits(text.data(), digits));
  reading = digits == n ? WholeReading{signedValue, 0} : WholeReading{0, static_cast<int32_t>(digits + 1)};
  prefixValue = signedValue;
  return true;
}
// LeadingDigits reads 16 bytes from the start, short_reading::ReadDigits 8.
static_assert(16 <= kShortDecimalReadBytes && 8 <= kShortDecimalReadBytes);

// ParseReal's common case in a log, kept inline: up to eight digits, then
// optionally a point and up to eight more, and nothing else ("2179.00").
// Gives false for any other text, which then takes ParseReal. The value is
// ParseReal's: the digits form an exact whole number, divided once by an
// exact power of ten. kShortRealReadBytes from the start of text are read:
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
    if (fractionDigits > 0) fraction = short_reading::ReadDigits(text.data() + fractionStart, fractionDigits);
  }
  const uint64_t whole = wholeDigits > 0 ? short_reading::ReadDigits(text.data(), wholeDigits) : 0;
  if (fraction == 0) {
    // "2179.00": the quotient below would be whole * 10^k / 10^k. Dividend
    // and divisor are exact (below 10^16 < 2^64), and so is the true
    // quotient, whole (below 10^8): a correctly rounded division gives it
    // unchanged in every rounding mode, so taking it directly is the same value.
    value = whole == 0 ? Extended{} : ToExtended(static_cast<int64_t>(whole));
    return true;
  }
  const uint64_t digits = whole * short_reading::kExactPowersOfTen[fractionDigits] + fraction;
  const auto power = static_cast<int64_t>(short_reading::kExactPowersOfTen[fractionDigits]);
  value = Divide(ToExtended(static_cast<int64_t>(digits)), ToExtended(power));
  return true;
}
// The fraction starts at most 9 bytes in; LeadingDigits reads 16 bytes from there.
static_assert(9 + 16 <= kShortRealReadBytes);

}  // namespace kolv
