// The software extended arithmetic against the x87 unit, bit for bit: every
// operation and conversion of the working precision, with both flavours of
// double-width integer arithmetic (unsigned __int128 and 32-bit pieces).
// The input picks an operation and builds canonical x87 operands from its
// bytes: normal, huge, tiny and subnormal values, zeros, infinities, NaNs,
// operands next to a rounding half, and pairs whose exponents lie a given
// gap apart. A NaN result only has to be a NaN.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "numeric/extended.h"
#include "numeric/extended_soft.h"

namespace {

using kolv::x87::Bits;
using kolv::x87::Pieces32;
using kolv::x87::Wide128;

static_assert(std::numeric_limits<long double>::digits == 64, "the oracle is the x87 unit");

long double Hardware(Bits bits) { return kolv::FromBits(bits); }
Bits HardwareBits(long double x) { return kolv::BitsOf(x); }

std::string Shown(Bits b) {
  char text[64];
  std::snprintf(text, sizeof text, "%04x:%016llx", b.signAndExponent, static_cast<unsigned long long>(b.significand));
  return text;
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "extended_fuzz: %s\n", what.c_str());
  std::abort();
}

void Same(const char* operation, Bits a, Bits b, Bits hardware, Bits soft) {
  const bool hardwareNaN = kolv::x87::IsNaN(hardware);
  if (hardwareNaN ? kolv::x87::IsNaN(soft)
                  : hardware.significand == soft.significand && hardware.signAndExponent == soft.signAndExponent) {
    return;
  }
  Fail(std::string(operation) + " of " + Shown(a) + " and " + Shown(b) + ": x87 " + Shown(hardware) + ", software " +
       Shown(soft));
}

// The input, read from the front; zeros once it runs out.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint64_t Word() {
    uint64_t w = 0;
    for (int i = 0; i < 8; ++i) w = (w << 8) | Byte();
    return w;
  }
  uint16_t Half() { return static_cast<uint16_t>((Byte() << 8) | Byte()); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// A canonical encoding with the given exponent field and significand bits.
Bits Canonical(bool negative, int field, uint64_t significand) {
  if (field <= 0) {
    field = 0;
    significand &= ~kolv::x87::kLeadingBit;
  } else if (field >= 0x7FFF) {
    field = 0x7FFF;
    significand |= kolv::x87::kLeadingBit;
  } else {
    significand |= kolv::x87::kLeadingBit;
  }
  return {significand, static_cast<uint16_t>((negative ? 0x8000 : 0) | field)};
}

// The last bits of a significand next to a rounding point of the operations.
uint64_t NearHalf(uint64_t significand, uint8_t choice) {
  static const uint64_t kEndings[] = {0x80, 0x7F, 0x81, 0x00, 0xFF, 0x01, 0x40, 0xC0};
  const int width = 1 + (choice >> 3) % 40;
  const uint64_t mask = (uint64_t{1} << width) - 1;
  const uint64_t ending = kEndings[choice % 8] & mask;
  return (significand & ~mask) | (ending << 0);
}

constexpr int kGaps[] = {0, 1, 2, 3, 31, 32, 33, 62, 63, 64, 65, 66, 67, 126, 127, 128, 129, 130};

// The significand: random bits, the edge of a binade, or bits ending next
// to a rounding point.
uint64_t Significand(Input& in) {
  static const uint64_t kEdges[] = {~uint64_t{0}, kolv::x87::kLeadingBit, kolv::x87::kLeadingBit | 1,
                                    ~uint64_t{0} - 1, kolv::x87::kLeadingBit | (kolv::x87::kLeadingBit >> 1),
                                    kolv::x87::kLeadingBit | 3};
  const uint8_t style = in.Byte();
  const uint64_t bits = in.Word();
  switch (style & 3) {
    case 0: return bits;
    case 2: return NearHalf(bits, static_cast<uint8_t>(style >> 2));
    default: return kEdges[(style >> 2) % (sizeof kEdges / sizeof kEdges[0])];
  }
}

// An operand: a shape for its exponent (and sign), a significand. The second
// operand of a pair often lies a chosen gap of exponents below or above the first.
Bits Operand(Input& in, const Bits* partner) {
  const uint8_t shape = in.Byte();
  const uint8_t detail = in.Byte();
  const bool negative = (shape & 0x80) != 0;
  const uint64_t significand = Significand(in);
  if (partner != nullptr && (shape & 1) != 0) {
    const int gap = kGaps[detail % (sizeof kGaps / sizeof kGaps[0])] * ((detail & 0x80) ? -1 : 1);
    return Canonical(negative, (partner->signAndExponent & 0x7FFF) - gap, significand);
  }
  switch (shape % 8) {
    case 0: return Canonical(negative, in.Half() & 0x7FFF, significand);
    case 1: return Canonical(negative, 16383 + static_cast<int8_t>(detail), significand);
    case 2: return Canonical(negative, 0x7FFE - detail % 80, significand);
    case 3: return Canonical(negative, detail % 80, significand);
    case 4: {
      static const uint64_t kSpecial[] = {0, kolv::x87::kLeadingBit, kolv::x87::kLeadingBit | 1, ~uint64_t{0}};
      return Canonical(negative, (detail & 4) ? 0x7FFF : 0, kSpecial[detail % 4]);
    }
    case 5:
    case 6: {
      const int gap = kGaps[detail % (sizeof kGaps / sizeof kGaps[0])] * ((detail & 0x80) ? -1 : 1);
      const int base = partner ? (partner->signAndExponent & 0x7FFF) : 16383;
      return Canonical(negative, base - gap, significand);
    }
    default: {
      // A whole number over a power of two: exact halves and their neighbours.
      const auto whole = static_cast<int64_t>(significand) >> (detail % 64);
      return kolv::x87::ScaledWhole(whole, -static_cast<int>(in.Byte() % 72));
    }
  }
}

template <class Wide>
void CheckArithmetic(uint8_t operation, Bits a, Bits b) {
  const long double x = Hardware(a);
  const long double y = Hardware(b);
  switch (operation) {
    case 0: Same("add", a, b, HardwareBits(x + y), kolv::x87::Add(a, b)); break;
    case 1: Same("subtract", a, b, HardwareBits(x - y), kolv::x87::Add(a, kolv::x87::Negate(b))); break;
    case 2: Same("multiply", a, b, HardwareBits(x * y), kolv::x87::Multiply<Wide>(a, b)); break;
    default: Same("divide", a, b, HardwareBits(x / y), kolv::x87::Divide<Wide>(a, b)); break;
  }
}

void CheckCompare(Bits a, Bits b) {
  const long double x = Hardware(a);
  const long double y = Hardware(b);
  const kolv::x87::Order order = kolv::x87::Compare(a, b);
  using kolv::x87::Order;
  const Order expected = x < y ? Order::Less : x > y ? Order::Greater : x == y ? Order::Equal : Order::Unordered;
  if (order != expected) Fail("compare of " + Shown(a) + " and " + Shown(b));
  if (kolv::x87::IsFinite(a) != static_cast<bool>(std::isfinite(x))) Fail("finiteness of " + Shown(a));
  if (kolv::x87::IsNaN(a) != static_cast<bool>(std::isnan(x))) Fail("NaN test of " + Shown(a));
  Same("negate", a, a, HardwareBits(-x), kolv::x87::Negate(a));
}

void CheckWholeNumbers(Input& in) {
  const uint64_t word = in.Word() >> (in.Byte() % 64);
  const auto whole = static_cast<int64_t>(word);
  const auto whole32 = static_cast<int32_t>(word);
  const Bits none{};
  Same("int32", none, none, HardwareBits(static_cast<long double>(whole32)), kolv::x87::FromInt64(whole32));
  Same("int64", none, none, HardwareBits(static_cast<long double>(whole)), kolv::x87::FromInt64(whole));
  const auto negated = static_cast<int64_t>(0 - word);
  Same("int64", none, none, HardwareBits(static_cast<long double>(negated)), kolv::x87::FromInt64(negated));
  Same("uint64", none, none, HardwareBits(static_cast<long double>(word)), kolv::x87::FromUint64(word));
  Same("uint64", none, none, HardwareBits(static_cast<long double>(~word)), kolv::x87::FromUint64(~word));
  // A whole number scaled by a power of two: the 6-byte real's conversion.
  const int exponent = static_cast<int16_t>(in.Half()) % 17000;
  Same("scaled whole", none, none, HardwareBits(std::ldexp(static_cast<long double>(whole), exponent)),
       kolv::x87::ScaledWhole(whole, exponent));
}

void CheckRounding(Bits a) {
  const long double x = Hardware(a);
  if (!std::isfinite(x) || std::fabs(x) >= 0x1p62L) return;
  if (kolv::x87::RoundToInt64(a, false) != std::llrint(x)) Fail("ties-to-even rounding of " + Shown(a));
  // glibc's llroundl is exact; MinGW's is not, which is why the program has its own.
  if (kolv::x87::RoundToInt64(a, true) != std::llround(x)) Fail("ties-away rounding of " + Shown(a));
}

void CheckDecimalExponent(Bits a) {
  const long double x = std::fabs(Hardware(a));
  if (!std::isfinite(x) || x == 0) return;
  const int estimate = kolv::x87::DecimalExponentLowerBound(a);
  // The library's logarithm may round up to the next whole number just
  // below a power of ten; the estimate may be one below the true floor.
  const int library = static_cast<int>(std::floor(std::log10(x)));
  if (estimate > library || estimate < library - 2) Fail("decimal exponent of " + Shown(a));
  // The true floor: 10^estimate <= x, and x < 10^(estimate + 2).
  if (kolv::x87::Compare(kolv::x87::PowerOfTenBits(estimate), kolv::x87::Unpack(a).negative ? kolv::x87::Negate(a) : a) ==
      kolv::x87::Order::Greater) {
    Fail("decimal exponent too high for " + Shown(a));
  }
}

void CheckPowerOfTen(Input& in) {
  const int n = static_cast<int16_t>(in.Half()) % 5200;
  char text[16];
  std::snprintf(text, sizeof text, "1e%d", n);
  const Bits none{};
  Same(text, none, none, HardwareBits(std::strtold(text, nullptr)), kolv::x87::PowerOfTenBits(n));
}

void CheckDecompose(Bits a) {
  const long double x = Hardware(a);
  if (!std::isfinite(x) || x == 0) return;
  const kolv::ExtendedParts parts = kolv::Decompose(x);
  const kolv::x87::Unpacked u = kolv::x87::Unpack(a);
  int exponent = 0;
  const long double fraction = std::frexp(std::fabs(x), &exponent);
  const auto significand = static_cast<uint64_t>(std::ldexp(fraction, 64));
  if (u.negative != (x < 0) || u.exponent != exponent - 1 || u.significand != significand || parts.exponent != u.exponent ||
      parts.significand != u.significand || parts.negative != u.negative) {
    Fail("decomposition of " + Shown(a));
  }
}

// The two integer flavours on their own, on every input of their contract.
void CheckWideSteps(Input& in) {
  const uint64_t a = in.Word();
  const uint64_t b = in.Word();
  uint64_t high1, low1, high2, low2;
  Wide128::Multiply(a, b, high1, low1);
  Pieces32::Multiply(a, b, high2, low2);
  if (high1 != high2 || low1 != low2) Fail("double-width product");
  const uint64_t divisor = b | kolv::x87::kLeadingBit;
  const uint64_t high = a % divisor;
  const uint64_t low = in.Word();
  uint64_t rest1, rest2;
  const uint64_t q1 = Wide128::Divide(high, low, divisor, rest1);
  const uint64_t q2 = Pieces32::Divide(high, low, divisor, rest2);
  if (q1 != q2 || rest1 != rest2) Fail("double-width quotient");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  const uint8_t operation = in.Byte();
  switch (operation % 10) {
    case 0:
    case 1:
    case 2:
    case 3: {
      const Bits a = Operand(in, nullptr);
      const Bits b = Operand(in, &a);
      CheckArithmetic<Wide128>(operation % 4, a, b);
      CheckArithmetic<Pieces32>(operation % 4, a, b);
      CheckArithmetic<Wide128>(operation % 4, b, a);
      CheckArithmetic<Pieces32>(operation % 4, b, a);
      break;
    }
    case 4: {
      const Bits a = Operand(in, nullptr);
      const Bits b = Operand(in, &a);
      CheckCompare(a, b);
      CheckCompare(b, a);
      break;
    }
    case 5: CheckWholeNumbers(in); break;
    case 6: {
      const Bits a = Operand(in, nullptr);
      CheckRounding(a);
      CheckDecompose(a);
      break;
    }
    case 7: CheckDecimalExponent(Operand(in, nullptr)); break;
    case 8: CheckPowerOfTen(in); break;
    default: CheckWideSteps(in); break;
  }
  return 0;
}
