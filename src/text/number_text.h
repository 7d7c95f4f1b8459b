// Reading numbers from log text and writing them into fixed-width report
// fields, by the rules of the original DOS and OS/2 programs: the exact error
// positions of a failed reading, 18-significant-digit fixed notation with
// half-up rounding, and each build's rounding of exact halves.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/extended.h"

namespace kolv {

struct WholeReading {
  int32_t value = 0;
  int32_t errorPos = 0;  // 0: the whole text was a number
};

struct RealReading {
  Extended value = 0;
  int32_t errorPos = 0;
};

WholeReading ParseWhole(std::string_view text);
// ParseWhole, and on a failure also the value of the characters in front of
// the one that failed, read by the same rules (0 when they form no number).
WholeReading ParseWholePrefix(std::string_view text, int32_t& prefixValue);

// The common case of both readings, kept inline for the log analysis: a text
// that starts with at most nine decimal digits (below the limit, so no check
// is needed) followed by its end or by a character that is no digit. Gives
// false for any other text, which then takes the full reading.
inline bool ReadShortDecimal(std::string_view text, WholeReading& reading, int32_t& prefixValue) {
  const size_t n = text.size();
  size_t i = 0;
  int32_t value = 0;
  while (i < n && i < 9 && text[i] >= '0' && text[i] <= '9') value = value * 10 + (text[i++] - '0');
  if (i == 0 || (i == 9 && i < n && text[i] >= '0' && text[i] <= '9')) return false;
  reading = i == n ? WholeReading{value, 0} : WholeReading{0, static_cast<int32_t>(i + 1)};
  prefixValue = value;
  return true;
}
RealReading ParseReal(std::string_view text);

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

}  // namespace kolv
