// The 6-byte real of the mean speeds: its byte layout, the rounding of every
// store to 40 significant bits, its range, and exact loading.
#include "analysis/real6.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "failure/run_ends.h"
#include "support/extended_values.h"

namespace kolv {
namespace {

// b0 is the binary exponent plus 129. b1 to b5 hold the 39 fraction bits, lowest byte first, and
// the top bit of b5 is the sign; the leading 1 is implied. So 1000 = 1.953125 * 2^9 has b0 = 138 =
// 0x8A, and its fraction 0.953125 = 122/128 gives b5 = 0x7A.
Real6 Bytes(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4, uint8_t b5) {
  return Real6::FromBytes({b0, b1, b2, b3, b4, b5});
}

using test::Pow2;

Extended D(const char* decimal) { return test::ExtendedFromDecimal(decimal); }
Extended Sum(Extended a, Extended b) { return Add(a, b); }
// The rows need these results to be exact. 2^40 + 1 - 2^-20 takes 61 significant bits, and losing
// the last of them would turn a value just below a tie into the tie itself.
Extended Difference(Extended a, Extended b) { return Add(a, Negate(b)); }

// Largest storable magnitude: (2 - 2^-39) * 2^126.
const Extended kLargest = Multiply(Difference(D("2"), Pow2(-39)), Pow2(126));

struct LayoutCase {
  const char* name;
  Extended value;
  Real6 stored;
};

// The expected bytes are spelled out by hand, so a mistake shared by storing and loading, which a
// round trip would hide, still shows here.
TEST(Real6, ByteLayout) {
  // One third is 1.333... * 2^-2, so its exponent byte is 127 = 0x7F. The fraction bits repeat as
  // 0xAA, and the part cut off is above one half, so the lowest byte goes up to 0xAB.
  const LayoutCase cases[] = {
      {"zero", Extended{}, Bytes(0, 0, 0, 0, 0, 0)},
      {"one", D("1"), Bytes(0x81, 0, 0, 0, 0, 0)},
      {"minus one", D("-1"), Bytes(0x81, 0, 0, 0, 0, 0x80)},
      {"one half", D("0.5"), Bytes(0x80, 0, 0, 0, 0, 0)},
      {"two", D("2"), Bytes(0x82, 0, 0, 0, 0, 0)},
      {"one and a half: top fraction bit", D("1.5"), Bytes(0x81, 0, 0, 0, 0, 0x40)},
      {"minus one and a half", D("-1.5"), Bytes(0x81, 0, 0, 0, 0, 0xC0)},
      {"lowest fraction bit", Sum(D("1"), Pow2(-39)), Bytes(0x81, 0x01, 0, 0, 0, 0)},
      {"a fraction bit in every byte", Sum(Sum(Sum(Sum(Sum(D("1"), Pow2(-39)), Pow2(-31)), Pow2(-23)), Pow2(-15)), Pow2(-7)),
       Bytes(0x81, 0x01, 0x01, 0x01, 0x01, 0x01)},
      {"thousand", D("1000"), Bytes(0x8A, 0, 0, 0, 0, 0x7A)},
      // 0.1 is 1.6 * 2^-4; 0.6 * 2^39 = 329853488332.8 rounds up to ...333.
      {"one tenth", D("0.1"), Bytes(0x7D, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C)},
      {"one third", Divide(D("1"), D("3")), Bytes(0x7F, 0xAB, 0xAA, 0xAA, 0xAA, 0x2A)},
      {"2^41 - 1 carries into the exponent", Difference(Pow2(41), D("1")), Bytes(0xAA, 0, 0, 0, 0, 0)},
      {"smallest magnitude 2^-128", Pow2(-128), Bytes(0x01, 0, 0, 0, 0, 0)},
      {"minus 2^-128", Negate(Pow2(-128)), Bytes(0x01, 0, 0, 0, 0, 0x80)},
      {"largest magnitude", kLargest, Bytes(0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F)},
      {"minus largest magnitude", Negate(kLargest), Bytes(0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF)},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StoreReal6(c.value).Bytes(), c.stored.Bytes());
    // Loading is exact, so what was stored reads back as the stored value.
    EXPECT_EQ(StoreReal6(ToExtended(c.stored)).Bytes(), c.stored.Bytes());
  }
}

TEST(Real6, LoadsExactly) {
  struct Case {
    const char* name;
    Real6 stored;
    Extended value;
  };
  // The last row can be met only by loading: a stored zero has six zero bytes, yet a zero exponent
  // byte must void whatever fraction bits come with it.
  const Case cases[] = {
      {"one", Bytes(0x81, 0, 0, 0, 0, 0), D("1")},
      {"minus one and a half", Bytes(0x81, 0, 0, 0, 0, 0xC0), D("-1.5")},
      {"lowest fraction bit", Bytes(0x81, 0x01, 0, 0, 0, 0), Sum(D("1"), Pow2(-39))},
      {"all fraction bits", Bytes(0x81, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F), Difference(D("2"), Pow2(-39))},
      {"smallest", Bytes(0x01, 0, 0, 0, 0, 0), Pow2(-128)},
      {"largest", Bytes(0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F), kLargest},
      {"exponent byte 0 is zero whatever follows", Bytes(0, 0xFF, 0x12, 0x34, 0x56, 0x78), Extended{}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(test::ShownBits(ToExtended(c.stored)), test::ShownBits(c.value)) << c.name;
  }
}

TEST(Real6, StoreRoundsHalfAwayFromZero) {
  struct Case {
    const char* name;
    Extended value;
    Extended stored;
  };
  // From 2^40 up to 2^41 neighbouring 40-bit values are 2 apart, so every odd integer is a tie.
  // 2^40 + 1 tells the rules apart: rounding half to even would give 2^40, half away from zero
  // gives 2^40 + 2.
  const Extended two40 = Pow2(40);
  // The lower limit applies to the value before rounding: just below 2^-128 gives zero although
  // rounding alone would reach 2^-128. In the last row the steps are 2^87 apart, so the added 2^85
  // is a quarter step and is dropped.
  const Case cases[] = {
      {"2^40 + 1 is a tie and goes up", Sum(two40, D("1")), Sum(two40, D("2"))},
      {"-(2^40 + 1) goes away from zero", Negate(Sum(two40, D("1"))), Negate(Sum(two40, D("2")))},
      {"2^40 + 3 goes up", Sum(two40, D("3")), Sum(two40, D("4"))},
      {"2^40 + 2 is exact", Sum(two40, D("2")), Sum(two40, D("2"))},
      {"2^40 is exact", two40, two40},
      {"just below the tie goes down", Difference(Sum(two40, D("1")), Pow2(-20)), two40},
      {"just above the tie goes up", Sum(Sum(two40, D("1")), Pow2(-20)), Sum(two40, D("2"))},
      {"2^41 - 1 carries into the exponent", Difference(Pow2(41), D("1")), Pow2(41)},
      {"a tie below one", Sum(D("1"), Pow2(-40)), Sum(D("1"), Pow2(-39))},
      {"a tie at the smallest exponent", Multiply(Pow2(-128), Sum(D("1"), Pow2(-40))),
       Multiply(Pow2(-128), Sum(D("1"), Pow2(-39)))},
      {"just below 2^-128 is zero, not rounded up", test::NextTowardZero(Pow2(-128)), Extended{}},
      {"minus just below 2^-128 is zero", Negate(test::NextTowardZero(Pow2(-128))), Extended{}},
      {"2^-129 is zero", Pow2(-129), Extended{}},
      {"smallest subnormal is zero", test::SmallestSubnormal(), Extended{}},
      {"largest magnitude plus a bit below the cut", Sum(kLargest, Pow2(126 - 41)), kLargest},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Real6 r = StoreReal6(c.value);
    EXPECT_EQ(test::ShownBits(ToExtended(r)), test::ShownBits(c.stored));
    // Both signs of a too small value expect the same plain zero.
    if (c.stored == Extended{}) {
      EXPECT_EQ(r.Bytes()[0], 0) << "zero has the exponent byte 0";
    }
  }
}

TEST(Real6, TooLargeStopsTheRunWithError205) {
  // The upper limit, unlike the lower one, applies after rounding: the first two values are below
  // 2^127 in magnitude and fail only because they round up to it.
  const Extended tooLarge[] = {
      // (2 - 2^-40) * 2^126: the first bit cut off is 1, rounding gives 2^127.
      Multiply(Difference(D("2"), Pow2(-40)), Pow2(126)),
      Negate(Multiply(Difference(D("2"), Pow2(-40)), Pow2(126))),
      Pow2(127),
      Negate(Pow2(127)),
      D("1e39"),
      test::LargestExtended(),
      test::ExtendedInfinity(),
      Negate(test::ExtendedInfinity()),
  };
  for (Extended value : tooLarge) {
    SCOPED_TRACE(test::ShownBits(value));
    // The stop arrives as a thrown RunStop. ADD_FAILURE does not leave the test, so the values
    // after a failing one are still tried.
    try {
      StoreReal6(value);
      ADD_FAILURE() << "stored without stopping the run";
    } catch (const RunStop& stop) {
      EXPECT_EQ(ExitCodeOf(stop.error), 205);
    }
  }
}

}  // namespace
}  // namespace kolv
