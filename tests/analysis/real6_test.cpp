// The 6-byte real of the mean speeds: its byte layout, the rounding of every
// store to 40 significant bits, its range, and exact loading.
#include "analysis/real6.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "analysis/run_stop.h"

namespace kolv {
namespace {

Real6 Bytes(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4, uint8_t b5) {
  return Real6::FromBytes({b0, b1, b2, b3, b4, b5});
}

Extended Pow2(int n) { return std::ldexp(1.0L, n); }

// Largest storable magnitude: (2 - 2^-39) * 2^126.
const Extended kLargest = (2.0L - Pow2(-39)) * Pow2(126);

struct LayoutCase {
  const char* name;
  Extended value;
  Real6 stored;
};

TEST(Real6, ByteLayout) {
  const LayoutCase cases[] = {
      {"zero", 0.0L, Bytes(0, 0, 0, 0, 0, 0)},
      {"one", 1.0L, Bytes(0x81, 0, 0, 0, 0, 0)},
      {"minus one", -1.0L, Bytes(0x81, 0, 0, 0, 0, 0x80)},
      {"one half", 0.5L, Bytes(0x80, 0, 0, 0, 0, 0)},
      {"two", 2.0L, Bytes(0x82, 0, 0, 0, 0, 0)},
      {"one and a half: top fraction bit", 1.5L, Bytes(0x81, 0, 0, 0, 0, 0x40)},
      {"minus one and a half", -1.5L, Bytes(0x81, 0, 0, 0, 0, 0xC0)},
      {"lowest fraction bit", 1.0L + Pow2(-39), Bytes(0x81, 0x01, 0, 0, 0, 0)},
      {"a fraction bit in every byte", 1.0L + Pow2(-39) + Pow2(-31) + Pow2(-23) + Pow2(-15) + Pow2(-7),
       Bytes(0x81, 0x01, 0x01, 0x01, 0x01, 0x01)},
      {"thousand", 1000.0L, Bytes(0x8A, 0, 0, 0, 0, 0x7A)},
      // 0.1 is 1.6 * 2^-4; 0.6 * 2^39 = 329853488332.8 rounds up to ...333.
      {"one tenth", 0.1L, Bytes(0x7D, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C)},
      {"one third", 1.0L / 3.0L, Bytes(0x7F, 0xAB, 0xAA, 0xAA, 0xAA, 0x2A)},
      {"2^41 - 1 carries into the exponent", Pow2(41) - 1.0L, Bytes(0xAA, 0, 0, 0, 0, 0)},
      {"smallest magnitude 2^-128", Pow2(-128), Bytes(0x01, 0, 0, 0, 0, 0)},
      {"minus 2^-128", -Pow2(-128), Bytes(0x01, 0, 0, 0, 0, 0x80)},
      {"largest magnitude", kLargest, Bytes(0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F)},
      {"minus largest magnitude", -kLargest, Bytes(0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF)},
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
  const Case cases[] = {
      {"one", Bytes(0x81, 0, 0, 0, 0, 0), 1.0L},
      {"minus one and a half", Bytes(0x81, 0, 0, 0, 0, 0xC0), -1.5L},
      {"lowest fraction bit", Bytes(0x81, 0x01, 0, 0, 0, 0), 1.0L + Pow2(-39)},
      {"all fraction bits", Bytes(0x81, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F), 2.0L - Pow2(-39)},
      {"smallest", Bytes(0x01, 0, 0, 0, 0, 0), Pow2(-128)},
      {"largest", Bytes(0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F), kLargest},
      {"exponent byte 0 is zero whatever follows", Bytes(0, 0xFF, 0x12, 0x34, 0x56, 0x78), 0.0L},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToExtended(c.stored), c.value) << c.name;
  }
}

TEST(Real6, StoreRoundsHalfAwayFromZero) {
  struct Case {
    const char* name;
    Extended value;
    Extended stored;
  };
  const Extended two40 = Pow2(40);
  const Case cases[] = {
      {"2^40 + 1 is a tie and goes up", two40 + 1.0L, two40 + 2.0L},
      {"-(2^40 + 1) goes away from zero", -(two40 + 1.0L), -(two40 + 2.0L)},
      {"2^40 + 3 goes up", two40 + 3.0L, two40 + 4.0L},
      {"2^40 + 2 is exact", two40 + 2.0L, two40 + 2.0L},
      {"2^40 is exact", two40, two40},
      {"just below the tie goes down", two40 + 1.0L - Pow2(-20), two40},
      {"just above the tie goes up", two40 + 1.0L + Pow2(-20), two40 + 2.0L},
      {"2^41 - 1 carries into the exponent", Pow2(41) - 1.0L, Pow2(41)},
      {"a tie below one", 1.0L + Pow2(-40), 1.0L + Pow2(-39)},
      {"a tie at the smallest exponent", Pow2(-128) * (1.0L + Pow2(-40)),
       Pow2(-128) * (1.0L + Pow2(-39))},
      {"just below 2^-128 is zero, not rounded up", std::nextafter(Pow2(-128), 0.0L), 0.0L},
      {"minus just below 2^-128 is zero", -std::nextafter(Pow2(-128), 0.0L), 0.0L},
      {"2^-129 is zero", Pow2(-129), 0.0L},
      {"smallest subnormal is zero", std::numeric_limits<Extended>::denorm_min(), 0.0L},
      {"largest magnitude plus a bit below the cut", kLargest + Pow2(126 - 41), kLargest},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Real6 r = StoreReal6(c.value);
    EXPECT_EQ(ToExtended(r), c.stored);
    if (c.stored == 0.0L) {
      EXPECT_EQ(r.Bytes()[0], 0) << "zero has the exponent byte 0";
    }
  }
}

TEST(Real6, TooLargeStopsTheRunWithError205) {
  const Extended tooLarge[] = {
      // (2 - 2^-40) * 2^126: the first bit cut off is 1, rounding gives 2^127.
      (2.0L - Pow2(-40)) * Pow2(126),
      -(2.0L - Pow2(-40)) * Pow2(126),
      Pow2(127),
      -Pow2(127),
      1e39L,
      std::numeric_limits<Extended>::max(),
      std::numeric_limits<Extended>::infinity(),
      -std::numeric_limits<Extended>::infinity(),
  };
  for (Extended value : tooLarge) {
    SCOPED_TRACE(static_cast<double>(value));
    try {
      StoreReal6(value);
      ADD_FAILURE() << "stored without stopping the run";
    } catch (const RunStop& stop) {
      EXPECT_EQ(stop.errorNumber, 205);
    }
  }
}

}  // namespace
}  // namespace kolv
