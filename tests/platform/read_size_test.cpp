#include "platform/read_size.h"

#include <gtest/gtest.h>

namespace kolv {
namespace {

// The system copies slowly into 1 to 31 bytes past a page start: a read
// meant for such a place takes only the bytes up to 32 past it, so that the
// next one starts at a fast place; any other place takes the whole capacity.
TEST(ReadSize, AReadNeverStartsOneToThirtyOneBytesPastAPage) {
  alignas(4096) static unsigned char page[2 * 4096];
  struct Case {
    size_t offset;
    size_t capacity;
    size_t expected;
  };
  const Case cases[] = {
      {0, 1 << 18, 1 << 18}, {4096, 100, 100},  {32, 5000, 5000}, {4095, 5000, 5000}, {1, 5000, 31},
      {16, 1 << 18, 16},     {31, 5000, 1},     {16, 10, 10},     {4096 + 20, 64, 12},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadSizeAt(page + c.offset, c.capacity), c.expected) << "offset " << c.offset;
  }
}

}  // namespace
}  // namespace kolv
