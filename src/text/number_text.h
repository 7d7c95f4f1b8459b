// Reading numbers from log text and writing them into fixed-width report
// fields, by the rules of the original DOS and OS/2 programs: the exact error
// positions of a failed reading, 18-significant-digit fixed notation with
// half-up rounding, and each build's rounding of exact halves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "numeric/extended.h"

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

RealReading ParseReal(std::string_view text);

// The decimal text of a magnitude, behind a minus when negative, written
// backward so that it ends just in front of end; gives where it starts. The
// longest, a minus and 20 digits, takes kWholeTextRoom bytes.
inline constexpr size_t kWholeTextRoom = 21;
char* WriteDecimalBefore(char* end, uint64_t magnitude, bool negative);
std::string WholeToText(int64_t value);

// Append the field to out, right-aligned in width characters; never cut.
void WriteWhole(std::string& out, int32_t value, int width);
void WriteWhole64(std::string& out, int64_t value, int width);
void WriteFixed(std::string& out, Extended value, int width, int decimals);

enum class TieRule { HalfEven, HalfAwayFromZero };

// Nearest whole number of x; exact halves follow the build's tie rule.
int64_t RoundToWhole(Extended x, TieRule ties);

// Signed division by 1024 that truncates toward zero.
constexpr int64_t DivideBy1024(int64_t value) { return value / 1024; }

}  // namespace kolv
