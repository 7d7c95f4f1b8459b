#include "analysis/key_search.h"

#include <gtest/gtest.h>

#include <vector>

namespace kolv {
namespace {

// Every variant must find the first of equal keys, at every position of
// every length around the widths of its vector blocks, and report a miss.
TEST(KeySearch, EveryVariantFindsTheFirstMatchingSlot) {
  using Search = size_t (*)(const int64_t*, size_t, int64_t);
  std::vector<std::pair<const char*, Search>> variants = {
      {"dispatch", FirstKeyIndex},
      {"portable", [](const int64_t* k, size_t n, int64_t key) { return FirstKeyIndexFrom(k, 0, n, key); }},
#if defined(__x86_64__)
      {"sse2", FirstKeyIndexSse2},
#endif
  };
#if defined(__x86_64__)
  if (ProcessorHasAvx2()) variants.push_back({"avx2", FirstKeyIndexAvx2});
#endif
  for (size_t count = 0; count <= 40; ++count) {
    std::vector<int64_t> keys(count);
    // Keys that differ only in their upper or lower 32 bits from the wanted
    // one must not match (the SSE2 variant compares halves).
    const int64_t wanted = 0x0000000100000002;
    for (size_t i = 0; i < count; ++i) keys[i] = (i % 2 == 0) ? 0x0000000100000003 : 0x0000000200000002;
    for (const auto& [name, search] : variants) {
      EXPECT_EQ(search(keys.data(), count, wanted), count) << name << " count " << count;
      for (size_t at = 0; at < count; ++at) {
        std::vector<int64_t> withKey = keys;
        withKey[at] = wanted;
        if (at + 3 < count) withKey[at + 3] = wanted;  // a later duplicate must not win
        EXPECT_EQ(search(withKey.data(), count, wanted), at) << name << " count " << count << " at " << at;
      }
    }
  }
}

}  // namespace
}  // namespace kolv
