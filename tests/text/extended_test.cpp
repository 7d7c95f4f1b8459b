// The working precision: correctly rounded powers of ten and the rounding of
// extended values to 64-bit whole numbers.
#include "text/extended.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

namespace kolv {
namespace {

// glibc's strtold rounds a decimal text correctly to the extended format,
// subnormal and overflowing results included.
Extended TenToThe(int n) { return std::strtold(("1e" + std::to_string(n)).c_str(), nullptr); }

TEST(PowerOfTen, ExactUpToTenToThe27) {
  // 10^n = 5^n * 2^n, and 5^27 still fits in 64 bits: every product is exact.
  Extended exact = 1.0L;
  for (int n = 0; n <= 27; ++n) {
    EXPECT_EQ(PowerOfTen(n), exact) << "10^" << n;
    exact *= 10.0L;
  }
}

TEST(PowerOfTen, RoundedValuesFromExactIntegers) {
  // Significand and binary exponent of the correctly rounded value of 10^n,
  // found by exact integer arithmetic: 10^n = significand * 2^exponent.
  struct Case {
    int n;
    uint64_t significand;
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
    const Extended expected = std::ldexp(static_cast<Extended>(c.significand), c.exponent);
    EXPECT_EQ(PowerOfTen(c.n), expected) << "10^" << c.n;
  }
}

TEST(PowerOfTen, MatchesCorrectlyRoundedDecimalOverTheWholeRange) {
  // From below the smallest subnormal to beyond the largest finite value.
  int mismatches = 0;
  for (int n = -4970; n <= 4945; ++n) {
    const Extended expected = TenToThe(n);
    const Extended got = PowerOfTen(n);
    if (got != expected && mismatches++ < 10) {
      ADD_FAILURE() << "10^" << n << ": got " << got << ", expected " << expected;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(PowerOfTen, EdgesOfTheRange) {
  const Extended largest = std::numeric_limits<Extended>::max();
  const Extended smallest = std::numeric_limits<Extended>::denorm_min();
  // 10^4932 is about 0.84 of the largest value; 10^4933 is beyond it.
  EXPECT_TRUE(std::isfinite(PowerOfTen(4932)));
  EXPECT_LT(PowerOfTen(4932), largest);
  EXPECT_EQ(PowerOfTen(4933), std::numeric_limits<Extended>::infinity());
  EXPECT_EQ(PowerOfTen(6000), std::numeric_limits<Extended>::infinity());
  // 10^-4950 is 2.74 times the smallest subnormal, 10^-4951 only 0.27 of it.
  EXPECT_EQ(PowerOfTen(-4950), 3.0L * smallest);
  EXPECT_EQ(PowerOfTen(-4951), 0.0L);
  EXPECT_EQ(PowerOfTen(-6000), 0.0L);
}

TEST(RoundToInt64, HalvesToEvenOrAwayFromZero) {
  struct Case {
    Extended x;
    int64_t halfEven;
    int64_t halfAway;
  };
  const Extended two62 = std::ldexp(1.0L, 62);
  const Case cases[] = {
      {0.0L, 0, 0},
      {0.5L, 0, 1},
      {1.5L, 2, 2},
      {2.5L, 2, 3},
      {-0.5L, 0, -1},
      {-2.5L, -2, -3},
      {2.4999L, 2, 2},
      {-2.5001L, -3, -3},
      // Beyond 32 bits, with a half still representable.
      {two62 + 0.5L, INT64_C(4611686018427387904), INT64_C(4611686018427387905)},
      {two62 + 1.5L, INT64_C(4611686018427387906), INT64_C(4611686018427387906)},
      {-(two62 + 0.5L), -INT64_C(4611686018427387904), -INT64_C(4611686018427387905)},
      {static_cast<Extended>(std::numeric_limits<int64_t>::max()),
       std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max()},
      {static_cast<Extended>(std::numeric_limits<int64_t>::min()),
       std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::min()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RoundHalfEven(c.x), c.halfEven) << static_cast<double>(c.x);
    EXPECT_EQ(RoundHalfAway(c.x), c.halfAway) << static_cast<double>(c.x);
  }
}

}  // namespace
}  // namespace kolv
