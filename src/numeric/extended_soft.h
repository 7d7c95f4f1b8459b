// The x87 80-bit extended format computed with integers: sign, 15-bit
// exponent biased by 16383, 64-bit significand with its leading bit. Every
// operation forms its exact result (or enough of it) and ends in the one
// rounding step, RoundAndPack: to nearest, ties to even, at 64 bits.
#pragma once

#include <bit>
#include <cstdint>

#include "numeric/x87_bits.h"

namespace kolv::x87 {

inline int CountLeadingZeros(uint64_t x) { return std::countl_zero(x); }

// A finite non-zero value taken apart: significand * 2^(exponent - 63), the
// significand with its leading bit set (subnormals are normalised here).
struct Unpacked {
  bool negative;
  int32_t exponent;
  uint64_t significand;
};

inline Unpacked Unpack(Bits x) {
  const int field = FieldOf(x);
  if (field != 0) return {SignOf(x), field - kBias, x.significand};
  const int shift = CountLeadingZeros(x.significand);
  return {SignOf(x), 1 - kBias - shift, x.significand << shift};
}

// The one rounding step. The exact value is (high + low / 2^64) * 2^(exponent - 63)
// with the leading bit of high set; low holds the bits below the last kept
// one, and any non-zero bits lost below low must have been folded into its
// lowest bit. Rounds to nearest, ties to even; overflows to infinity where
// x87 does and makes subnormals (or zero) below the normal range.
inline Bits RoundAndPack(bool negative, int32_t exponent, uint64_t high, uint64_t low) {
  const uint16_t sign = negative ? 0x8000 : 0;
  int32_t field = exponent + kBias;
  if (field <= 0) {
    // Below the normal range: shift to the subnormal position first, keeping
    // what drops out as a sticky bit, then round once.
    const int32_t shift = 1 - field;
    if (shift >= 128) {
      low = 1;  // high != 0
      high = 0;
    } else if (shift >= 64) {
      const uint64_t lost = (shift == 64 ? 0 : high << (128 - shift)) | low;
      low = (shift == 64 ? high : high >> (shift - 64)) | (lost != 0 ? 1 : 0);
      high = 0;
    } else {
      low = (high << (64 - shift)) | (low >> shift) | ((low << (64 - shift)) != 0 ? 1 : 0);
      high >>= shift;
    }
    field = 0;
  }
  const bool up = low > kLeadingBit || (low == kLeadingBit && (high & 1) != 0);
  if (up) {
    ++high;
    if (high == 0) {  // carried out of the top: 2^64 = 2^63 one binade up
      high = kLeadingBit;
      ++field;
    } else if (field == 0 && high == kLeadingBit) {
      field = 1;  // a subnormal rounded up to the smallest normal number
    }
  }
  if (field >= kMaxField) return Infinity(negative);
  return {high, static_cast<uint16_t>(sign | static_cast<uint16_t>(field))};
}

// An exact whole number: 64 bits always fit the significand.
inline Bits FromMagnitude(bool negative, uint64_t magnitude) {
  if (magnitude == 0) return Zero(false);
  const int shift = CountLeadingZeros(magnitude);
  const auto field = static_cast<uint16_t>(63 - shift + kBias);
  return {magnitude << shift, static_cast<uint16_t>((negative ? 0x8000 : 0) | field)};
}
inline Bits FromInt64(int64_t value) {
  const bool negative = value < 0;
  return FromMagnitude(negative, negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value));
}
inline Bits FromUint64(uint64_t value) { return FromMagnitude(false, value); }

// whole * 2^exponent, rounded once.
inline Bits ScaledWhole(int64_t whole, int32_t exponent) {
  if (whole == 0) return Zero(false);
  const bool negative = whole < 0;
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(whole) : static_cast<uint64_t>(whole);
  const int shift = CountLeadingZeros(magnitude);
  if (exponent > 20000) return Infinity(negative);
  if (exponent < -20000) return Zero(negative);
  return RoundAndPack(negative, 63 - shift + exponent, magnitude << shift, 0);
}

// The comparison of two encodings as numbers.
enum class Order { Less, Equal, Greater, Unordered };

inline Order Compare(Bits a, Bits b) {
  if (IsNaN(a) || IsNaN(b)) return Order::Unordered;
  if (IsZero(a) && IsZero(b)) return Order::Equal;
  const bool negativeA = SignOf(a);
  if (negativeA != SignOf(b)) return negativeA ? Order::Less : Order::Greater;
  // Same sign: canonical encodings order by exponent field, then significand.
  const int fieldA = FieldOf(a);
  const int fieldB = FieldOf(b);
  Order magnitude = Order::Equal;
  if (fieldA != fieldB) {
    magnitude = fieldA < fieldB ? Order::Less : Order::Greater;
  } else if (a.significand != b.significand) {
    magnitude = a.significand < b.significand ? Order::Less : Order::Greater;
  }
  if (!negativeA || magnitude == Order::Equal) return magnitude;
  return magnitude == Order::Less ? Order::Greater : Order::Less;
}

// The two steps of double-width integer arithmetic, in two flavours:
// unsigned __int128 where the compiler has it, 32-bit pieces everywhere.
struct Pieces32 {
  static void Multiply(uint64_t a, uint64_t b, uint64_t& high, uint64_t& low) {
    constexpr uint64_t kMask = 0xFFFFFFFFu;
    const uint64_t a0 = a & kMask, a1 = a >> 32, b0 = b & kMask, b1 = b >> 32;
    const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const uint64_t middle = (p00 >> 32) + (p01 & kMask) + (p10 & kMask);
    low = (middle << 32) | (p00 & kMask);
    high = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
  }
  // (high:low) / divisor with high < divisor and the divisor's top bit set:
  // long division in 32-bit digits, each digit estimated from the top digit
  // of the divisor and corrected at most twice.
  static uint64_t Divide(uint64_t high, uint64_t low, uint64_t divisor, uint64_t& remainder) {
    constexpr uint64_t kBase = uint64_t{1} << 32;
    const uint64_t d1 = divisor >> 32, d0 = divisor & 0xFFFFFFFFu;
    const uint64_t n1 = low >> 32, n0 = low & 0xFFFFFFFFu;
    uint64_t q1 = high / d1;
    uint64_t rest = high - q1 * d1;
    while (q1 >= kBase || q1 * d0 > ((rest << 32) | n1)) {
      --q1;
      rest += d1;
      if (rest >= kBase) break;
    }
    const uint64_t middle = (high << 32) + n1 - q1 * divisor;
    uint64_t q0 = middle / d1;
    rest = middle - q0 * d1;
    while (q0 >= kBase || q0 * d0 > ((rest << 32) | n0)) {
      --q0;
      rest += d1;
      if (rest >= kBase) break;
    }
    remainder = (middle << 32) + n0 - q0 * divisor;
    return (q1 << 32) | q0;
  }
};

#if defined(__SIZEOF_INT128__)
struct Wide128 {
  __extension__ typedef unsigned __int128 Wide;
  static void Multiply(uint64_t a, uint64_t b, uint64_t& high, uint64_t& low) {
    const Wide product = static_cast<Wide>(a) * b;
    high = static_cast<uint64_t>(product >> 64);
    low = static_cast<uint64_t>(product);
  }
  static uint64_t Divide(uint64_t high, uint64_t low, uint64_t divisor, uint64_t& remainder) {
    const Wide dividend = (static_cast<Wide>(high) << 64) | low;
    const auto quotient = static_cast<uint64_t>(dividend / divisor);
    remainder = low - quotient * divisor;  // the true remainder is below 2^64
    return quotient;
  }
};
#endif

// The operations. Results with a NaN operand, or without a value (inf - inf,
// 0 * inf, 0 / 0, inf / inf), are a NaN; zeros and infinities follow the
// signs as on the x87 unit in round-to-nearest.

inline Bits Add(Bits a, Bits b) {
  if (!IsFinite(a) || !IsFinite(b)) {
    if (IsNaN(a) || IsNaN(b)) return DefaultNaN();
    if (IsInfinite(a) && IsInfinite(b) && SignOf(a) != SignOf(b)) return DefaultNaN();
    return IsInfinite(a) ? a : b;
  }
  if (IsZero(a)) return IsZero(b) ? Zero(SignOf(a) && SignOf(b)) : b;
  if (IsZero(b)) return a;
  Unpacked big = Unpack(a);
  Unpacked small = Unpack(b);
  if (big.exponent < small.exponent || (big.exponent == small.exponent && big.significand < small.significand)) {
    const Unpacked t = big;
    big = small;
    small = t;
  }
  // The smaller operand aligned below the larger one, in 128 bits; what
  // falls below them is kept as a sticky bit.
  const uint32_t gap = static_cast<uint32_t>(big.exponent - small.exponent);
  uint64_t smallHigh = 0, smallLow = 0;
  if (gap == 0) {
    smallHigh = small.significand;
  } else if (gap < 64) {
    smallHigh = small.significand >> gap;
    smallLow = small.significand << (64 - gap);
  } else if (gap == 64) {
    smallLow = small.significand;
  } else if (gap < 128) {
    smallLow = (small.significand >> (gap - 64)) | ((small.significand << (128 - gap)) != 0 ? 1 : 0);
  } else {
    smallLow = 1;
  }
  int32_t exponent = big.exponent;
  uint64_t high, low;
  if (big.negative == small.negative) {
    low = smallLow;
    high = big.significand + smallHigh;
    if (high < smallHigh) {  // a carry out: one binade up, the dropped bit kept sticky
      low = (low >> 1) | (high << 63) | (low & 1);
      high = (high >> 1) | kLeadingBit;
      ++exponent;
    }
  } else {
    if (gap == 0 && big.significand == small.significand) return Zero(false);
    low = 0 - smallLow;
    high = big.significand - smallHigh - (smallLow != 0 ? 1 : 0);
    if (high == 0) {
      high = low;
      low = 0;
      exponent -= 64;
    }
    const int shift = CountLeadingZeros(high);
    if (shift != 0) {
      high = (high << shift) | (low >> (64 - shift));
      low <<= shift;
      exponent -= shift;
    }
  }
  return RoundAndPack(big.negative, exponent, high, low);
}

template <class Wide>
inline Bits Multiply(Bits a, Bits b) {
  const bool negative = SignOf(a) != SignOf(b);
  if (!IsFinite(a) || !IsFinite(b)) {
    if (IsNaN(a) || IsNaN(b) || IsZero(a) || IsZero(b)) return DefaultNaN();
    return Infinity(negative);
  }
  if (IsZero(a) || IsZero(b)) return Zero(negative);
  const Unpacked x = Unpack(a);
  const Unpacked y = Unpack(b);
  uint64_t high, low;
  Wide::Multiply(x.significand, y.significand, high, low);
  int32_t exponent = x.exponent + y.exponent;
  if (high & kLeadingBit) {
    ++exponent;
  } else {
    high = (high << 1) | (low >> 63);
    low <<= 1;
  }
  return RoundAndPack(negative, exponent, high, low);
}

template <class Wide>
inline Bits Divide(Bits a, Bits b) {
  const bool negative = SignOf(a) != SignOf(b);
  if (IsNaN(a) || IsNaN(b)) return DefaultNaN();
  if (IsInfinite(a)) return IsInfinite(b) ? DefaultNaN() : Infinity(negative);
  if (IsInfinite(b)) return Zero(negative);
  if (IsZero(b)) return IsZero(a) ? DefaultNaN() : Infinity(negative);
  if (IsZero(a)) return Zero(negative);
  const Unpacked x = Unpack(a);
  const Unpacked y = Unpack(b);
  int32_t exponent = x.exponent - y.exponent;
  // The quotient's 64 leading bits, then the remainder tells the rest:
  // above, at or below half a unit, or exact.
  uint64_t remainder;
  uint64_t quotient;
  if (x.significand >= y.significand) {
    quotient = Wide::Divide(x.significand >> 1, x.significand << 63, y.significand, remainder);
  } else {
    quotient = Wide::Divide(x.significand, 0, y.significand, remainder);
    --exponent;
  }
  uint64_t low = 0;
  if (remainder != 0) {
    const uint64_t rest = y.significand - remainder;
    low = remainder > rest ? kLeadingBit | 1 : remainder == rest ? kLeadingBit : 1;
  }
  return RoundAndPack(negative, exponent, quotient, low);
}

#if defined(__SIZEOF_INT128__) && !defined(KOLV_EXTENDED_PIECES)
using DefaultWide = Wide128;
#else
using DefaultWide = Pieces32;
#endif

// Nearest whole number of a finite value within the signed 64-bit range,
// exact halves to even or away from zero. Outside that range, and for a NaN
// or an infinity, the result is the smallest 64-bit number, as the x87 unit
// stores an invalid conversion.
int64_t RoundToInt64(Bits x, bool halvesAway);

// floor(log10(|x|)) or one less, for a finite non-zero x.
int DecimalExponentLowerBound(Bits x);

// The correctly rounded value of 10^n: infinity above the range, a subnormal
// or zero below it.
Bits PowerOfTenBits(int n);

}  // namespace kolv::x87
