// The parts of the x87 extended arithmetic that are not on the hot path:
// rounding to a 64-bit whole number, the decimal exponent estimate and the
// correctly rounded powers of ten, all from integers.
#include "numeric/extended_soft.h"

#include <limits>
#include <cstddef>
#include <vector>

namespace kolv::x87 {

int64_t RoundToInt64(Bits x, bool halvesAway) {
  constexpr int64_t kInvalid = std::numeric_limits<int64_t>::min();
  if (!IsFinite(x)) return kInvalid;
  if (IsZero(x)) return 0;
  const Unpacked u = Unpack(x);
  if (u.exponent >= 63) return kInvalid;
  if (u.exponent < -1) return 0;  // below one half
  const int shift = 63 - u.exponent;  // 1 to 64
  uint64_t whole = shift == 64 ? 0 : u.significand >> shift;
  const uint64_t fraction = shift == 64 ? u.significand : u.significand << (64 - shift);
  const bool up = fraction > kLeadingBit || (fraction == kLeadingBit && (halvesAway || (whole & 1) != 0));
  if (up) ++whole;
  if (whole > kLeadingBit || (whole == kLeadingBit && !u.negative)) return kInvalid;
  return static_cast<int64_t>(u.negative ? 0 - whole : whole);
}

int DecimalExponentLowerBound(Bits x) {
  // floor(e * log10(2)) for the binary exponent e, with log10(2) to 40 bits:
  // for every exponent of the format, e * log10(2) is too far from a whole
  // number for the 40-bit constant to change the floor. As 2^e <= |x| < 2^(e+1),
  // the result is floor(log10|x|) or one less.
  constexpr int64_t kLog10Of2Times2To40 = 330985980541;
  const int64_t e = Unpack(x).exponent;
  return static_cast<int>((e * kLog10Of2Times2To40) >> 40);
}

namespace {

// A whole number in 32-bit digits, lowest first.
using Digits = std::vector<uint32_t>;

void MultiplyBy(Digits& number, uint32_t factor) {
  uint64_t carry = 0;
  for (uint32_t& digit : number) {
    const uint64_t product = uint64_t{digit} * factor + carry;
    digit = static_cast<uint32_t>(product);
    carry = product >> 32;
  }
  if (carry != 0) number.push_back(static_cast<uint32_t>(carry));
}

Digits PowerOfFive(int n) {
  constexpr uint32_t kFiveTo13 = 1220703125;  // the largest power of 5 below 2^32
  Digits number{1};
  for (; n >= 13; n -= 13) MultiplyBy(number, kFiveTo13);
  uint32_t rest = 1;
  for (; n > 0; --n) rest *= 5;
  MultiplyBy(number, rest);
  return number;
}

int BitLength(const Digits& number) {
  const uint32_t top = number.back();
  int bits = 32;
  while (!(top >> (bits - 1))) --bits;
  return static_cast<int>(number.size() - 1) * 32 + bits;
}

bool BitAt(const Digits& number, int position) {
  if (position < 0) return false;
  return (number[static_cast<std::size_t>(position / 32)] >> (position % 32)) & 1u;
}

// The 128 bits of number from its leading bit down, the lower of them with
// a sticky bit for anything non-zero further down.
void LeadingBits(const Digits& number, int length, uint64_t& high, uint64_t& low) {
  high = low = 0;
  for (int i = 0; i < 64; ++i) high = (high << 1) | (BitAt(number, length - 1 - i) ? 1 : 0);
  for (int i = 64; i < 128; ++i) low = (low << 1) | (BitAt(number, length - 1 - i) ? 1 : 0);
  bool sticky = false;
  for (int position = length - 129; position >= 0 && !sticky; --position) sticky = BitAt(number, position);
  if (sticky) low |= 1;
}

bool AtLeast(const Digits& a, const Digits& b) {  // equal lengths
  for (std::size_t i = a.size(); i-- > 0;) {
    if (a[i] != b[i]) return a[i] > b[i];
  }
  return true;
}

void ShiftLeftOne(Digits& number) {
  uint32_t carry = 0;
  for (uint32_t& digit : number) {
    const uint32_t next = digit >> 31;
    digit = (digit << 1) | carry;
    carry = next;
  }
}

void SubtractFrom(Digits& a, const Digits& b) {  // a >= b, equal lengths
  uint64_t borrow = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const uint64_t difference = uint64_t{a[i]} - b[i] - borrow;
    a[i] = static_cast<uint32_t>(difference);
    borrow = (difference >> 32) & 1;
  }
}

}  // namespace

Bits PowerOfTenBits(int n) {
  constexpr int kBeyondRange = 5000;  // 10^5000 overflows, 10^-5000 is below half the smallest subnormal
  if (n > kBeyondRange) return Infinity(false);
  if (n < -kBeyondRange) return Zero(false);
  if (n == 0) return FromUint64(1);
  const int m = n < 0 ? -n : n;
  Digits five = PowerOfFive(m);
  const int length = BitLength(five);
  if (n > 0) {
    // 10^n = 5^n * 2^n: the leading bits of 5^n, rounded once.
    uint64_t high, low;
    LeadingBits(five, length, high, low);
    return RoundAndPack(false, length - 1 + n, high, low);
  }
  // 10^-m = 2^-m / 5^m. With 2^(L-1) < 5^m < 2^L, the quotient
  // q = floor(2^(L+64) / 5^m) has 65 bits; its top 64 are the significand,
  // its last bit and the remainder decide the rounding.
  five.push_back(0);  // room for the doubled remainder
  Digits remainder(five.size(), 0);
  remainder[static_cast<std::size_t>((length - 1) / 32)] = uint32_t{1} << ((length - 1) % 32);
  uint64_t quotientHigh = 0;
  bool lastBit = false;
  for (int step = 0; step < 65; ++step) {
    ShiftLeftOne(remainder);
    const bool bit = AtLeast(remainder, five);
    if (bit) SubtractFrom(remainder, five);
    if (step < 64) {
      quotientHigh = (quotientHigh << 1) | (bit ? 1 : 0);
    } else {
      lastBit = bit;
    }
  }
  bool exact = true;
  for (uint32_t digit : remainder) exact = exact && digit == 0;
  const uint64_t low = (lastBit ? kLeadingBit : 0) | (exact ? 0 : 1);
  return RoundAndPack(false, -m - length, quotientHigh, low);
}

}  // namespace kolv::x87
