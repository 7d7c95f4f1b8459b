// The working precision: each operation rounded once to nearest even at 64
// bits, the edges of the range, correctly rounded powers of ten and the
// rounding of extended values to 64-bit whole numbers. Expected values are
// x87 bit patterns or exact decimal texts.
#include "numeric/extended.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "support/extended_values.h"

namespace kolv {
namespace {

using test::ExtendedFromBits;
using test::ExtendedFromDecimal;
using test::NextTowardZero;
using test::Pow2;
using test::ShownBits;

// The stored significand shows its top bit, so a normal value has bit 63 set; with exponent field
// 0x3FFF this significand is exactly 1.
constexpr uint64_t kLead = uint64_t{1} << 63;
// With exponent field e this is the largest value below the next power of two: 0x3FFE gives 1 -
// 2^-64.
constexpr uint64_t kOnes = ~uint64_t{0};

Extended One() { return ToExtended(1); }
// Subtraction is tested through Add with the sign of b turned, so the cases below also exercise
// Add on operands of opposite sign.
Extended Subtract(Extended a, Extended b) { return Add(a, Negate(b)); }

// Both values are computed while a table of cases is being built; the loop after the table only
// compares them, and the name is what identifies a failing row.
struct OperationCase {
  const char* name;
  Extended result;
  Extended expected;
};

// Compares the shown bits, not the values: == holds between -0 and +0, so it would let a wrong
// sign of zero pass.
void ExpectSameBits(const OperationCase& c) {
  EXPECT_EQ(ShownBits(c.result), ShownBits(c.expected)) << c.name;
}

// At these gaps the smaller operand lies wholly below the last bit of 1, yet it still decides the
// result. The difference falls under 1, where the spacing halves, so one more bit counts than in
// an addition: 2^-65 is exactly half a step there.
TEST(ExtendedArithmetic, SubtractionAcrossExponentGapsOf64And65) {
  // Below 1 the spacing is 2^-64, above it 2^-63.
  const Extended justBelowOne = ExtendedFromBits(0x3FFE, kOnes);
  // Ties go to the even significand. 1 - 2^-65 lies between 1 (kLead, even) and 1 - 2^-64 (kOnes,
  // odd), so it gives 1; 1 - 1.5 * 2^-64 lies between kOnes and kOnes - 1, so it gives the latter.
  const OperationCase cases[] = {
      {"1 - 2^-64 (1 + 2^-63), gap 64: the rest below half an ulp is dropped",
       Subtract(One(), ExtendedFromBits(0x3FFF - 64, kLead | 1)), justBelowOne},
      {"1 - 1.5 * 2^-64, gap 64: a tie goes to the even neighbour",
       Subtract(One(), ExtendedFromBits(0x3FFF - 64, kLead | (kLead >> 1))), ExtendedFromBits(0x3FFE, kOnes - 1)},
      {"1 - 2^-65, gap 65: a tie between 1 and the value below goes to 1",
       Subtract(One(), ExtendedFromBits(0x3FFF - 65, kLead)), One()},
      {"1 - 2^-65 (1 + 2^-63), gap 65: just past the tie goes down",
       Subtract(One(), ExtendedFromBits(0x3FFF - 65, kLead | 1)), justBelowOne},
      {"1 - 1.5 * 2^-65, gap 65", Subtract(One(), ExtendedFromBits(0x3FFF - 65, kLead | (kLead >> 1))), justBelowOne},
      {"1 - (2^-64 - 2^-128), gap 65", Subtract(One(), ExtendedFromBits(0x3FFF - 65, kOnes)), justBelowOne},
      {"1 - 2^-66, gap 66: below a quarter ulp", Subtract(One(), ExtendedFromBits(0x3FFF - 66, kOnes)), One()},
      {"1 + 2^-64, gap 64: a tie stays at 1", Add(One(), ExtendedFromBits(0x3FFF - 64, kLead)), One()},
      {"1 + 2^-64 (1 + 2^-63), gap 64: past the tie goes up", Add(One(), ExtendedFromBits(0x3FFF - 64, kLead | 1)),
       ExtendedFromBits(0x3FFF, kLead | 1)},
      {"(2 - 2^-63) + 2^-64: a carry into the next binade", Add(ExtendedFromBits(0x3FFF, kOnes), Pow2(-64)),
       ToExtended(2)},
      {"x - x is +0", Subtract(ExtendedFromDecimal("1234.5"), ExtendedFromDecimal("1234.5")), Extended{}},
      {"-0 + -0 is -0", Add(Negate(Extended{}), Negate(Extended{})), Negate(Extended{})},
      {"cancellation to a single bit", Subtract(ExtendedFromBits(0x3FFF, kLead | 1), One()), Pow2(-63)},
  };
  for (const OperationCase& c : cases) ExpectSameBits(c);
}

// The factors are chosen so that the exact product ends in a half of the last place, 2^-63.
// Dropping the low half of the 128-bit product, or rounding ties upward, would show in at least
// one row.
TEST(ExtendedArithmetic, ProductsAndQuotientsRoundOnceToNearestEven) {
  // Bit 63 weighs 1, so bit 31 weighs 2^-32: the value is 1 + 2^-32.
  const Extended onePlus2To32 = ExtendedFromBits(0x3FFF, kLead | (uint64_t{1} << 31));
  // Sets bits 31 and 32, which gives 1 + 3 * 2^-32. Its square is 1 + 6 * 2^-32 + 9 * 2^-64, and 9
  // * 2^-64 is the 4.5 ulps of the case below.
  const Extended onePlus3Times2To32 = ExtendedFromBits(0x3FFF, kLead | (uint64_t{3} << 31));
  const OperationCase cases[] = {
      {"(1 + 2^-32)^2 = 1 + 2^-31 + 2^-64: a tie, kept even", Multiply(onePlus2To32, onePlus2To32),
       ExtendedFromBits(0x3FFF, kLead | (uint64_t{1} << 32))},
      {"(1 + 3 * 2^-32)^2 ends in 4.5 ulps: to 4", Multiply(onePlus3Times2To32, onePlus3Times2To32),
       ExtendedFromBits(0x3FFF, kLead | (uint64_t{6} << 31) | 4)},
      {"(1 + 3 * 2^-32)(1 + 2^-32) ends in 1.5 ulps: up to 2", Multiply(onePlus3Times2To32, onePlus2To32),
       ExtendedFromBits(0x3FFF, kLead | (uint64_t{1} << 33) | 2)},
      {"1 / 3", Divide(One(), ToExtended(3)), ExtendedFromBits(0x3FFD, 0xAAAAAAAAAAAAAAABu)},
      {"2 / 3", Divide(ToExtended(2), ToExtended(3)), ExtendedFromBits(0x3FFE, 0xAAAAAAAAAAAAAAABu)},
      {"-1 / 10", Divide(ToExtended(-1), ToExtended(10)), ExtendedFromDecimal("-0.1")},
      {"3002 / 3", Divide(ToExtended(3002), ToExtended(3)), ExtendedFromBits(0x4008, 0xFA2AAAAAAAAAAAABu)},
      {"1 / -0 is minus infinity", Divide(One(), Negate(Extended{})), Negate(test::ExtendedInfinity())},
      {"-0 * 5 is -0", Multiply(Negate(Extended{}), ToExtended(5)), Negate(Extended{})},
  };
  for (const OperationCase& c : cases) ExpectSameBits(c);
  // A NaN has many bit patterns, so these invalid operations are checked by the predicate and not
  // bit for bit.
  EXPECT_TRUE(IsNaNValue(Multiply(Extended{}, test::ExtendedInfinity())));
  EXPECT_TRUE(IsNaNValue(Divide(Extended{}, Extended{})));
  EXPECT_TRUE(IsNaNValue(Add(test::ExtendedInfinity(), Negate(test::ExtendedInfinity()))));
}

// Near the bottom of the range the unit stays fixed at 2^-16445, so a result there keeps fewer
// than 64 bits and must be rounded once at that unit. Rounding first to 64 bits and then again to
// the unit could turn a near tie into a tie.
TEST(ExtendedArithmetic, OverflowAndSubnormalsAsOnX87) {
  const Extended largest = test::LargestExtended();
  // The largest value has its top bit at 2^16383 and its last at 2^(16383 - 63), so half an ulp is
  // one power lower.
  const Extended halfUlpOfLargest = Pow2(16383 - 64);
  // Exponent field 1 with only the top bit set. Field 0 uses the same scale, so kLead >> 1 under
  // field 0 is half of this, and two such subnormals add up to it.
  const Extended smallestNormal = Pow2(-16382);
  const Extended smallest = test::SmallestSubnormal();
  const OperationCase cases[] = {
      {"largest + half an ulp: the tie goes to 2^16384, infinity", Add(largest, halfUlpOfLargest),
       test::ExtendedInfinity()},
      {"largest + just under half an ulp stays finite", Add(largest, NextTowardZero(halfUlpOfLargest)), largest},
      {"largest * 2", Multiply(largest, ToExtended(2)), test::ExtendedInfinity()},
      {"-largest * 2", Multiply(largest, ToExtended(-2)), Negate(test::ExtendedInfinity())},
      {"smallest normal / 2 is a subnormal", Divide(smallestNormal, ToExtended(2)), ExtendedFromBits(0, kLead >> 1)},
      {"smallest subnormal / 2: a tie, to 0", Divide(smallest, ToExtended(2)), Extended{}},
      {"smallest subnormal * 1.5: a tie, to 2 units", Multiply(smallest, ExtendedFromDecimal("1.5")),
       ExtendedFromBits(0, 2)},
      {"smallest subnormal * 0.75 rounds up to it", Multiply(smallest, ExtendedFromDecimal("0.75")), smallest},
      {"just below the smallest normal, times 1 + 2^-63, rounds up to it",
       Multiply(NextTowardZero(smallestNormal), ExtendedFromBits(0x3FFF, kLead | 1)), smallestNormal},
      {"subnormal + subnormal", Add(ExtendedFromBits(0, kLead >> 1), ExtendedFromBits(0, kLead >> 1)), smallestNormal},
      {"1 / largest is 2^-16384 (1 + 2^-64), a subnormal", Divide(One(), largest), ExtendedFromBits(0, kLead >> 2)},
  };
  for (const OperationCase& c : cases) ExpectSameBits(c);
}

TEST(ExtendedConversions, WholeNumbersAreExact) {
  // The low 15 bits of the first argument are the exponent plus 16383 and the top bit is the sign:
  // 0xC01E is negative with exponent 0x401E - 0x3FFF = 31, hence -2^31. The most negative integers
  // matter because their magnitude does not fit their own signed type.
  const OperationCase cases[] = {
      {"int32 -1", ToExtended(int32_t{-1}), ExtendedFromBits(0xBFFF, kLead)},
      {"int32 min", ToExtended(std::numeric_limits<int32_t>::min()), ExtendedFromBits(0xC01E, kLead)},
      {"int64 max", ToExtended(std::numeric_limits<int64_t>::max()), ExtendedFromBits(0x403D, kOnes >> 1 << 1)},
      {"int64 min", ToExtended(std::numeric_limits<int64_t>::min()), ExtendedFromBits(0xC03E, kLead)},
      {"uint64 max", ToExtended(std::numeric_limits<uint64_t>::max()), ExtendedFromBits(0x403E, kOnes)},
      {"zero is +0", ToExtended(int64_t{0}), ExtendedFromBits(0, 0)},
      {"3 * 2^-16446: a subnormal, 1.5 units, to 2", WholeTimesPowerOfTwo(3, -16446), ExtendedFromBits(0, 2)},
      {"-5 * 2^-3", WholeTimesPowerOfTwo(-5, -3), ExtendedFromDecimal("-0.625")},
      {"2^16384 is beyond the range", WholeTimesPowerOfTwo(1, 16384), test::ExtendedInfinity()},
  };
  for (const OperationCase& c : cases) ExpectSameBits(c);
  // int64 max is 2^63 - 1: 63 ones.
  EXPECT_EQ(ShownBits(ToExtended(std::numeric_limits<int64_t>::max())), "403d:fffffffffffffffe");
}

// Bit equality and value equality part here: two zeros with different bits are equal, and a NaN is
// unequal even to itself.
TEST(ExtendedComparisons, ZerosAreEqualAndNaNsUnordered) {
  const Extended nan = Divide(Extended{}, Extended{});
  EXPECT_TRUE(Extended{} == Negate(Extended{}));
  EXPECT_FALSE(Negate(Extended{}) < Extended{});
  EXPECT_FALSE(nan == nan);
  EXPECT_TRUE(nan != nan);
  // Each of the four must be false on its own, so <= cannot be computed as the negation of >, nor
  // >= as that of <.
  EXPECT_FALSE(nan < One() || nan > One() || nan <= One() || nan >= One());
  // Among negative numbers the larger magnitude is the smaller value, so comparing exponents and
  // significands without regard to the sign would fail here.
  EXPECT_TRUE(ToExtended(-2) < ToExtended(-1));
  EXPECT_TRUE(test::SmallestSubnormal() > Extended{});
  EXPECT_TRUE(test::ExtendedInfinity() > test::LargestExtended());
  EXPECT_FALSE(IsFiniteValue(nan));
  EXPECT_FALSE(IsFiniteValue(test::ExtendedInfinity()));
  EXPECT_TRUE(IsFiniteValue(test::LargestExtended()));
  EXPECT_FALSE(IsNaNValue(test::ExtendedInfinity()));
}

// Decompose gives a nonzero value as significand * 2^(exponent - 63) with bit 63 set, for
// subnormals too.
TEST(ExtendedParts, DecomposeNormalsAndSubnormals) {
  // Despite its name the variable holds -1, so that the sign is checked as well.
  const ExtendedParts one = Decompose(ToExtended(-1));
  EXPECT_TRUE(one.negative);
  EXPECT_EQ(one.exponent, 0);
  EXPECT_EQ(one.significand, kLead);
  const ExtendedParts smallest = Decompose(test::SmallestSubnormal());
  // The stored significand is 1; moving it up 63 places to bit 63 lowers the exponent from -16382
  // to -16445.
  EXPECT_EQ(smallest.exponent, -16445);
  EXPECT_EQ(smallest.significand, kLead);
  // Zero has no leading bit to normalize, so a zero significand is what tells it apart; its
  // exponent is left unchecked.
  EXPECT_EQ(Decompose(Extended{}).significand, 0u);
}

TEST(PowerOfTen, RoundedValuesFromExactIntegers) {
  // Significand and binary exponent of the correctly rounded value of 10^n,
  // found by exact integer arithmetic: 10^n = significand * 2^exponent.
  struct Case {
    int n;
    uint64_t significand;
    // Scales the significand taken as a whole number, unlike ExtendedParts, whose exponent belongs
    // to the leading bit; the two differ by 63.
    int exponent;
  };
  const Case cases[] = {
      // 5^28 = 37252902984619140625 needs 66 bits; its two lowest bits, 01,
      // are dropped and round down.
      {28, 0x813f3978f8940984ULL, 30},
      {36, 0xc097ce7bc90715b3ULL, 56},
      {100, 0x924d692ca61be758ULL, 269},
      {4931, 0xac23c22116cbf8a4ULL, 16317},
      {-1, 0xcccccccccccccccdULL, -67},
      {-10, 0xdbe6fecebdedd5bfULL, -97},
      {-28, 0xfd87b5f28300ca0eULL, -157},
      {-100, 0xdff9772470297ebdULL, -396},
      {-4931, 0xbe5b66ecbce0b7b1ULL, -16444},
  };
  for (const Case& c : cases) {
    // The leading bit of the whole significand weighs 2^63, so 63 is added along with the bias.
    // For 10^-1 this is 16383 + 63 - 67 = 16379, or 0x3FFB. The rows run from 2 to 32763, within
    // the normal fields, so the cast loses nothing.
    const Extended expected = ExtendedFromBits(static_cast<uint16_t>(16383 + 63 + c.exponent), c.significand);
    EXPECT_EQ(ShownBits(PowerOfTen(c.n)), ShownBits(expected)) << "10^" << c.n;
  }
}

TEST(PowerOfTen, MatchesTheExactDecimalValue) {
  // Every power up to 10^±400, then a sample across the range, against the
  // tests' own exact reading of "1e<n>".
  int mismatches = 0;
  // Counts each mismatch but reports only the first ten, so a broken table does not flood the
  // output; the count is tested once at the end.
  auto check = [&mismatches](int n) {
    const std::string expected = ShownBits(ExtendedFromDecimal("1e" + std::to_string(n)));
    const std::string got = ShownBits(PowerOfTen(n));
    if (got != expected && mismatches++ < 10) ADD_FAILURE() << "10^" << n << ": got " << got << ", expected " << expected;
  };
  for (int n = -400; n <= 400; ++n) check(n);
  // Steps of 97 end at 4863, short of both edges, which is why the next loop names the exponents
  // there one by one.
  for (int n = 401; n <= 4940; n += 97) {
    check(n);
    check(-n);
  }
  // These cross from the last finite power to infinity, and from the last normal power, 10^-4931,
  // through the subnormals to zero at 10^-4951.
  for (int n : {4930, 4931, 4932, 4933, -4930, -4931, -4932, -4940, -4945, -4949, -4950, -4951, -4952}) check(n);
  EXPECT_EQ(mismatches, 0);
}

TEST(PowerOfTen, EdgesOfTheRange) {
  // 10^4932 is about 0.84 of the largest value; 10^4933 is beyond it.
  EXPECT_TRUE(IsFiniteValue(PowerOfTen(4932)));
  EXPECT_LT(PowerOfTen(4932), test::LargestExtended());
  EXPECT_EQ(ShownBits(PowerOfTen(4933)), ShownBits(test::ExtendedInfinity()));
  // Far outside the range the result must settle at infinity, or at zero for -6000, and not wrap
  // round in the exponent.
  EXPECT_EQ(ShownBits(PowerOfTen(6000)), ShownBits(test::ExtendedInfinity()));
  // 10^-4950 is 2.74 times the smallest subnormal, 10^-4951 only 0.27 of it.
  EXPECT_EQ(ShownBits(PowerOfTen(-4950)), ShownBits(ExtendedFromBits(0, 3)));
  // Less than half a unit rounds to zero, and the bit comparison requires that it be +0.
  EXPECT_EQ(ShownBits(PowerOfTen(-4951)), ShownBits(Extended{}));
  EXPECT_EQ(ShownBits(PowerOfTen(-6000)), ShownBits(Extended{}));
}

// The estimate may be one too low but never too high, so a caller has to correct it in one
// direction only.
TEST(DecimalExponentEstimate, TheFloorOfTheLogarithmOrOneLess) {
  for (int n = -4930; n <= 4930; n += 7) {
    const Extended power = PowerOfTen(n);
    // For n = 5 these are 100000, the value just below it and 300000, whose floors are 5, 4 and 5.
    // The middle one catches an estimate that rounds up to the power it has not reached.
    for (const Extended x : {power, NextTowardZero(power), Multiply(power, ToExtended(3))}) {
      const int estimate = DecimalExponentEstimate(x);
      // 10^estimate <= x < 10^(estimate + 2)
      EXPECT_FALSE(PowerOfTen(estimate) > x) << ShownBits(x);
      EXPECT_TRUE(PowerOfTen(estimate + 2) > x) << ShownBits(x);
    }
  }
  // The value is about 3.65 * 10^-4951, so this is the exact floor; one less is not accepted here.
  // The bounds above would be of little use, since PowerOfTen(-4951) is already zero.
  EXPECT_EQ(DecimalExponentEstimate(test::SmallestSubnormal()), -4951);
}

// The two roundings differ only on exact halves: 2.5 gives 2 or 3, while 1.5 gives 2 either way
// because 2 is also the even neighbour.
TEST(RoundToInt64, HalvesToEvenOrAwayFromZero) {
  struct Case {
    Extended x;
    int64_t halfEven;
    int64_t halfAway;
  };
  // At 2^62 the last of the 64 bits weighs 0.5, so a half is still held exactly. 2^62 itself is
  // even: adding 0.5 goes back to it under half-even and up by one under half-away.
  const Extended two62 = Pow2(62);
  // Adding 0.5 and cutting off the fraction would fail on this value: the sum 1 - 2^-65 is a tie
  // that rounds to 1, while the right answer is 0.
  const Extended justBelowHalf = ExtendedFromBits(0x3FFD, kOnes);  // 0.5 - 2^-65
  const Case cases[] = {
      {Extended{}, 0, 0},
      {ExtendedFromDecimal("0.5"), 0, 1},
      {ExtendedFromDecimal("1.5"), 2, 2},
      {ExtendedFromDecimal("2.5"), 2, 3},
      {ExtendedFromDecimal("-0.5"), 0, -1},
      {ExtendedFromDecimal("-2.5"), -2, -3},
      {ExtendedFromDecimal("2.4999"), 2, 2},
      {ExtendedFromDecimal("-2.5001"), -3, -3},
      {justBelowHalf, 0, 0},
      {Negate(justBelowHalf), 0, 0},
      {test::SmallestSubnormal(), 0, 0},
      // Beyond 32 bits, with a half still representable.
      {Add(two62, ExtendedFromDecimal("0.5")), INT64_C(4611686018427387904), INT64_C(4611686018427387905)},
      {Add(two62, ExtendedFromDecimal("1.5")), INT64_C(4611686018427387906), INT64_C(4611686018427387906)},
      {Negate(Add(two62, ExtendedFromDecimal("0.5"))), -INT64_C(4611686018427387904), -INT64_C(4611686018427387905)},
      {ToExtended(std::numeric_limits<int64_t>::max()), std::numeric_limits<int64_t>::max(),
       std::numeric_limits<int64_t>::max()},
      {ToExtended(std::numeric_limits<int64_t>::min()), std::numeric_limits<int64_t>::min(),
       std::numeric_limits<int64_t>::min()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RoundHalfEven(c.x), c.halfEven) << ShownBits(c.x);
    EXPECT_EQ(RoundHalfAway(c.x), c.halfAway) << ShownBits(c.x);
  }
}

TEST(ExactDecimalReading, TheTestsOwnRoundingIsRight) {
  // The routine the expectations rest on, against values known bit for bit.
  EXPECT_EQ(ShownBits(ExtendedFromDecimal("0.1")), "3ffb:cccccccccccccccd");
  // 10^19 and 10^20 both fit 64 bits exactly, since 5^20 needs only 47, so the product is rounded
  // just once and must equal the correctly rounded 10^39.
  EXPECT_EQ(ShownBits(ExtendedFromDecimal("1e39")), ShownBits(Multiply(PowerOfTen(20), PowerOfTen(19))));
  // Exact: 1234.5 is 2469 / 2 and 2469 is 0x9A5, which stands at the top of the significand. The
  // exponent is 10, field 0x4009, and the sign bit makes it c009.
  EXPECT_EQ(ShownBits(ExtendedFromDecimal("-1234.5")), "c009:9a50000000000000");
  EXPECT_EQ(ShownBits(ExtendedFromDecimal("1.18973149535723176502e4932")), ShownBits(test::LargestExtended()));
  // Lies just past the midpoint between the largest value and 2^16384, so it rounds to infinity,
  // while the text before it is close enough to round to the largest.
  EXPECT_EQ(ShownBits(ExtendedFromDecimal("1.1897314953572317651e4932")), ShownBits(test::ExtendedInfinity()));
  EXPECT_EQ(ShownBits(ExtendedFromDecimal("3.6451995318824746025e-4951")), ShownBits(test::SmallestSubnormal()));
}

}  // namespace
}  // namespace kolv
