// Working-precision values for the tests, made without the host's floating
// point: from an x87 bit pattern, a power of two, or a decimal text rounded
// exactly (a literal such as 1e1000L would already be rounded to the host's
// long double, which is not the x87 format everywhere).
#pragma once

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "numeric/extended.h"

namespace kolv::test {

inline Extended ExtendedFromBits(uint16_t signAndExponent, uint64_t significand) {
  return FromBits(x87::Bits{significand, signAndExponent});
}

inline Extended Pow2(int n) { return WholeTimesPowerOfTwo(1, n); }
inline Extended LargestExtended() { return ExtendedFromBits(0x7FFE, ~uint64_t{0}); }
inline Extended SmallestSubnormal() { return ExtendedFromBits(0, 1); }
inline Extended ExtendedInfinity() { return ExtendedFromBits(0x7FFF, uint64_t{1} << 63); }

// The neighbour of a finite non-zero value toward zero.
inline Extended NextTowardZero(Extended x) {
  x87::Bits bits = BitsOf(x);
  const int field = bits.signAndExponent & 0x7FFF;
  if (bits.significand == uint64_t{1} << 63 && field > 1) {
    bits.significand = ~uint64_t{0};
    --bits.signAndExponent;
  } else {
    --bits.significand;
    if (field == 1 && !(bits.significand >> 63)) bits.signAndExponent &= 0x8000;  // now subnormal
  }
  return FromBits(bits);
}

inline std::string ShownBits(Extended x) {
  const x87::Bits bits = BitsOf(x);
  char text[40];
  std::snprintf(text, sizeof text, "%04x:%016llx", bits.signAndExponent, static_cast<unsigned long long>(bits.significand));
  return text;
}

namespace exact {

// A whole number in 32-bit digits, lowest first, without leading zero digits.
using Whole = std::vector<uint32_t>;

inline void Trim(Whole& a) {
  while (!a.empty() && a.back() == 0) a.pop_back();
}

inline void MultiplyAdd(Whole& a, uint32_t factor, uint32_t addend) {
  uint64_t carry = addend;
  for (uint32_t& digit : a) {
    const uint64_t t = uint64_t{digit} * factor + carry;
    digit = static_cast<uint32_t>(t);
    carry = t >> 32;
  }
  if (carry) a.push_back(static_cast<uint32_t>(carry));
}

inline int Bits(const Whole& a) {
  if (a.empty()) return 0;
  int top = 0;
  while (top < 32 && (a.back() >> top)) ++top;
  return static_cast<int>(a.size() - 1) * 32 + top;
}

inline bool Bit(const Whole& a, int i) { return (a[static_cast<size_t>(i / 32)] >> (i % 32)) & 1u; }

inline int CompareWholes(const Whole& a, const Whole& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t i = a.size(); i-- > 0;) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

inline void Subtract(Whole& a, const Whole& b) {  // a >= b
  int64_t borrow = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    int64_t t = int64_t{a[i]} - (i < b.size() ? int64_t{b[i]} : 0) - borrow;
    borrow = t < 0;
    a[i] = static_cast<uint32_t>(t + (borrow << 32));
  }
  Trim(a);
}

inline void ShiftLeft(Whole& a, int n) {
  for (int i = 0; i < n; ++i) MultiplyAdd(a, 2, 0);
}

}  // namespace exact

// The tests' own rounding, kept apart from the program's so that a fault
// there cannot hide itself: the value top.below * 2^(exponent - 63), top
// with its leading bit set and any lost bits folded into below's lowest,
// rounded to nearest with ties to even, at 64 bits, or at the subnormal
// position below the normal range (one bit at a time, plainly), or to
// infinity above it.
inline x87::Bits RoundHalfEvenAt64Bits(bool negative, int exponent, uint64_t top, uint64_t below) {
  const uint16_t sign = negative ? 0x8000 : 0;
  int field = exponent + 16383;
  bool sticky = false;
  // Below the normal range the significand moves right until its exponent
  // field would be 1; what falls out becomes below and the sticky bit.
  for (; field < 1; ++field) {
    sticky = sticky || (below & 1) != 0;
    below = (below >> 1) | ((top & 1) << 63);
    top >>= 1;
  }
  const bool halfBit = (below >> 63) != 0;
  const bool moreBelowHalf = (below << 1) != 0 || sticky;
  const bool roundUp = halfBit && (moreBelowHalf || (top & 1) != 0);
  const bool subnormal = (top >> 63) == 0;
  if (roundUp) {
    ++top;
    if (top == 0) {  // the carry left the significand: one more binary place
      top = uint64_t{1} << 63;
      ++field;
    }
  }
  // A subnormal that rounded up into the leading bit is the smallest normal.
  if (subnormal) field = (top >> 63) != 0 ? 1 : 0;
  if (field >= 0x7FFF) return {uint64_t{1} << 63, static_cast<uint16_t>(sign | 0x7FFF)};
  return {top, static_cast<uint16_t>(sign | field)};
}

// The decimal text ("-1234.5", "1e-4950", "0.1") as the nearest extended
// value, ties to even: the exact quotient of two whole numbers, 66 bits of
// it and whether anything is left, rounded once.
inline Extended ExtendedFromDecimal(std::string_view text) {
  using namespace exact;
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) ++i;
  Whole numerator{0};
  int scale = 0;
  bool point = false;
  for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
    if (text[i] == '.') {
      point = true;
      continue;
    }
    if (text[i] < '0' || text[i] > '9') throw std::invalid_argument("not a decimal: " + std::string(text));
    MultiplyAdd(numerator, 10, static_cast<uint32_t>(text[i] - '0'));
    if (point) --scale;
  }
  if (i < text.size()) scale += std::stoi(std::string(text.substr(i + 1)));
  Trim(numerator);
  if (numerator.empty()) return negative ? Negate(Extended{}) : Extended{};
  Whole denominator{1};
  for (; scale > 0; --scale) MultiplyAdd(numerator, 10, 0);
  for (; scale < 0; ++scale) MultiplyAdd(denominator, 10, 0);
  if (denominator.size() == 1 && denominator[0] == 1) {
    // A whole number: its leading 64 bits and the rest below them.
    const int length = Bits(numerator);
    uint64_t top = 0, below = 0;
    for (int b = length - 1; b >= length - 128; --b) {
      const uint64_t bit = b >= 0 && Bit(numerator, b) ? 1 : 0;
      if (b >= length - 64) {
        top = (top << 1) | bit;
      } else {
        below = (below << 1) | bit;
      }
    }
    for (int b = length - 129; b >= 0; --b) below |= Bit(numerator, b) ? uint64_t{1} : uint64_t{0};
    return FromBits(RoundHalfEvenAt64Bits(negative, length - 1, top, below));
  }
  // numerator * 2^shift / denominator lies in [2^65, 2^67).
  const int shift = 66 - (Bits(numerator) - Bits(denominator));
  if (shift > 0) ShiftLeft(numerator, shift);
  if (shift < 0) ShiftLeft(denominator, -shift);
  // Long division, one bit at a time from the top of the numerator.
  Whole rest;
  uint64_t high = 0, low = 0;  // the quotient, at most 67 bits
  for (int b = Bits(numerator) - 1; b >= 0; --b) {
    MultiplyAdd(rest, 2, Bit(numerator, b) ? 1 : 0);
    Trim(rest);
    const bool one = CompareWholes(rest, denominator) >= 0;
    if (one) Subtract(rest, denominator);
    high = (high << 1) | (low >> 63);
    low = (low << 1) | (one ? 1 : 0);
  }
  // The quotient's 64 leading bits, and the 1 to 3 bits below them with a
  // sticky bit for the remainder.
  int length = 64;
  while ((high >> (length - 64)) != 0) ++length;
  const int drop = length - 64;
  const uint64_t top = (high << (64 - drop)) | (low >> drop);
  const uint64_t below = (low << (64 - drop)) | (rest.empty() ? 0 : 1);
  return FromBits(RoundHalfEvenAt64Bits(negative, length - 1 - shift, top, below));
}

}  // namespace kolv::test
