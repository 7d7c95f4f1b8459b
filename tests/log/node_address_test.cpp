// FidoNet addresses cut into zone, net, node and point, and their sort key.
#include "log/node_address.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace kolv {
namespace {

// ----------------------------------------------------------- TakeAddressPart

struct PartStep {
  // What one call must give. A part without digits reads as 0, and the character that stopped the
  // number goes with it: "fidonet" gives 0 and leaves "idonet".
  int32_t value;
  std::string_view rest;  // the text after the call
};

// One text and the calls made on it in order, each call going on from the text the one before it
// left. A row may hold fewer than four steps.
struct AddressCase {
  const char* name;
  std::string_view text;
  std::vector<PartStep> steps;
};

// A call reads a number and drops the one character behind it, whichever that is, so ':', '/',
// '.', '@', a blank or a letter all separate alike. Where nothing would be left behind the
// separator, the text stays as it was and the next call reads the same part again: "9:" gives 9
// twice, and "9:123/45" gives 45 as its node and again as its point.
TEST(TakeAddressPart, TakesZoneNetNodePointInTurn) {
  const AddressCase cases[] = {
      // The rows of the address table, each with the text after every call.
      {"full address with point and domain",
       "9:123/45.6@fidonet",
       {{9, "123/45.6@fidonet"}, {123, "45.6@fidonet"}, {45, "6@fidonet"}, {6, "fidonet"}}},
      {"domain without point: the point call reads the domain",
       "9:123/45@fidonet",
       {{9, "123/45@fidonet"}, {123, "45@fidonet"}, {45, "fidonet"}, {0, "idonet"}}},
      {"domain that begins with a digit",
       "9:123/45@2net",
       {{9, "123/45@2net"}, {123, "45@2net"}, {45, "2net"}, {2, "et"}}},
      {"nothing after the node: it is read again",
       "9:123/45",
       {{9, "123/45"}, {123, "45"}, {45, "45"}, {45, "45"}}},
      {"only a point after the node: it is read again",
       "9:123/45.",
       {{9, "123/45."}, {123, "45."}, {45, "45."}, {45, "45."}}},
      {"empty text", "", {{0, ""}, {0, ""}, {0, ""}, {0, ""}}},

      // Further texts, worked through the same steps.
      {"leading blank counts in the position", " 9:1/2", {{9, "1/2"}, {1, "2"}, {2, "2"}, {2, "2"}}},
      {"point zero", "2:5020/1.0", {{2, "5020/1.0"}, {5020, "1.0"}, {1, "0"}, {0, "0"}}},
      {"missing part reads as 0", "9::1/2", {{9, ":1/2"}, {0, "1/2"}, {1, "2"}, {2, "2"}}},
      {"separator as the last character", "9:", {{9, "9:"}, {9, "9:"}}},
      {"signs and hex follow the number rules", "-1:$A/+3.4",
       {{-1, "$A/+3.4"}, {10, "+3.4"}, {3, "4"}, {4, "4"}}},
      {"sign without digits", "-:1", {{0, "1"}, {1, "1"}}},
      // 9999999999 fails at its tenth digit: the first nine form the value,
      // and the tenth digit goes with the number.
      {"part too large for 32 bits", "99999999999:1/1", {{999999999, "9:1/1"}, {9, "1/1"}}},
      {"letter inside a number", "12a3", {{12, "3"}, {3, "3"}}},
      {"eight digits", "12345678:87654321/1", {{12345678, "87654321/1"}, {87654321, "1"}, {1, "1"}}},
      {"nine digits", "123456789/5", {{123456789, "5"}, {5, "5"}}},
      {"leading zeros", "0002:05020/00052", {{2, "05020/00052"}, {5020, "00052"}, {52, "00052"}}},
      {"a letter first", "x1", {{0, "1"}, {1, "1"}}},
      {"a blank after a number", "12 3", {{12, "3"}, {3, "3"}}},
  };
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Digits behind the text must not be taken for part of it.
    const std::string padded = std::string(c.text) + std::string(16, '7');
    // The view ends before the sevens and has no zero byte at its end, so only its length can stop
    // the number: a read past the end of "9:123/45" would not give 45. It points into padded,
    // which has to live as long as the calls go on.
    std::string_view text(padded.data(), c.text.size());
    for (size_t i = 0; i < c.steps.size(); ++i) {
      // Set anew for each call to a number that no row expects, so a call that leaves the value
      // unwritten fails even where the step before it had the same result.
      int32_t value = -12345;
      TakeAddressPart(text, value);
      EXPECT_EQ(value, c.steps[i].value) << "call " << i + 1;
      EXPECT_EQ(text, c.steps[i].rest) << "call " << i + 1;
    }
  }
}

// ---------------------------------------------------------------- AddressKey

TEST(AddressKey, FoldsTheFourParts) {
  // The key is zone * 10^13 + net * 10^8 + node * 10^4 + point. For 9:123/45.6 that is
  // 90000000000000 + 12300000000 + 450000 + 6 = 90012300450006. Parts are not cut to their decimal
  // places: node 12000 adds 120000000, which carries into the net's digits, and so 9:123/12000 and
  // 9:124/2000 meet in one key.
  struct Case {
    const char* name;
    int32_t zone, net, node, point;
    // Signed, so a sum past the largest value shows as a negative key: 10^19 - 2^64 =
    // -8446744073709551616 for zone 1000000.
    int64_t key;
  };
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  const Case cases[] = {
      {"9:123/45.6", 9, 123, 45, 6, INT64_C(90012300450006)},
      {"all zero", 0, 0, 0, 0, 0},
      {"9:123/12000", 9, 123, 12000, 0, INT64_C(90012420000000)},
      {"9:124/2000 shares that key", 9, 124, 2000, 0, INT64_C(90012420000000)},
      {"largest 16-bit parts", 32767, 32767, 32767, 32767, INT64_C(327673277027702767)},
      {"node 40000 keeps its true value", 2, 5020, 40000, 0, INT64_C(20502400000000)},
      {"negative zone", -1, 0, 0, 0, INT64_C(-10000000000000)},
      {"negative point", 0, 0, 0, -1, -1},
      {"negative net", 2, -1, 0, 0, INT64_C(19999900000000)},
      {"sum exactly the largest 64-bit value", 922337, 20368, 5477, 5807,
       std::numeric_limits<int64_t>::max()},
      // The zone term alone is beyond 64 bits, but the sum is not: exact.
      {"zone term beyond 64 bits, sum within", 922340, -1000000, 0, 0,
       INT64_C(9223300000000000000)},
      // Sums beyond 64 bits wrap modulo 2^64.
      {"one past the largest wraps to the smallest", 922337, 20368, 5477, 5808,
       std::numeric_limits<int64_t>::min()},
      {"zone 10^6 is 10^19", 1000000, 0, 0, 0, INT64_C(-8446744073709551616)},
      {"largest parts", kMax, kMax, kMax, kMax, INT64_C(3041138043765872623)},
      {"smallest parts", kMin, kMin, kMin, kMin, INT64_C(-3041148043865882624)},
      {"largest zone", kMax, 0, 0, 0, INT64_C(2826368202081918976)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AddressKey(c.zone, c.net, c.node, c.point), c.key) << c.name;
  }
}

// Key order is address order only while no part is negative, net stays below 100000, and node and
// point stay below 10000.
TEST(AddressKey, OrdersByZoneNetNodePoint) {
  struct Address {
    int32_t zone, net, node, point;
  };
  // Ascending address order within the bounds where keys are unique.
  const Address ascending[] = {
      {1, 99999, 9999, 9999}, {2, 0, 0, 0},    {2, 5020, 0, 0},   {2, 5020, 9999, 9999},
      {2, 5021, 0, 0},        {9, 123, 45, 0}, {9, 123, 45, 6},   {9, 123, 46, 0},
      {9, 124, 0, 0},         {10, 0, 0, 0},   {32767, 1, 1, 1},
  };
  // Neighbours are enough, since "less than" carries over from pair to pair; a new address must go
  // in at its sorted place.
  for (size_t i = 1; i < std::size(ascending); ++i) {
    const Address& a = ascending[i - 1];
    const Address& b = ascending[i];
    // Strictly less, so equal keys fail too. The first pair is the tightest: 1:99999/9999.9999
    // gives 19999999999999, one below the 20000000000000 of zone 2 with all other parts zero.
    EXPECT_LT(AddressKey(a.zone, a.net, a.node, a.point), AddressKey(b.zone, b.net, b.node, b.point))
        << "pair " << i;
  }
}

}  // namespace
}  // namespace kolv
