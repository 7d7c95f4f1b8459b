// The node table's search for a key, from the first slot on.
#include "analysis/key_search.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace kolv {

// The linear search from the first slot: the index of the first key equal
// to key, or count. Blocks of keys are compared side by side in vector
// registers and a block is only looked into when it holds the key, so the
// first match in slot order still wins.
size_t FirstKeyIndexFrom(const int64_t* keys, size_t from, size_t count, int64_t key) {
  for (size_t i = from; i < count; ++i) {
    if (keys[i] == key) return i;
  }
  return count;
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) size_t FirstKeyIndexAvx2(const int64_t* keys, size_t count, int64_t key) {
  const __m256i wanted = _mm256_set1_epi64x(key);
  size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m256i* block = reinterpret_cast<const __m256i*>(keys + i);
    const __m256i a = _mm256_cmpeq_epi64(_mm256_loadu_si256(block), wanted);
    const __m256i b = _mm256_cmpeq_epi64(_mm256_loadu_si256(block + 1), wanted);
    const __m256i c = _mm256_cmpeq_epi64(_mm256_loadu_si256(block + 2), wanted);
    const __m256i d = _mm256_cmpeq_epi64(_mm256_loadu_si256(block + 3), wanted);
    const __m256i any = _mm256_or_si256(_mm256_or_si256(a, b), _mm256_or_si256(c, d));
    if (_mm256_movemask_epi8(any) == 0) continue;
    // One bit a key, in slot order: the lowest is the first match.
    const unsigned matches = static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(a))) |
                             static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(b))) << 4 |
                             static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(c))) << 8 |
                             static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(d))) << 12;
    return i + static_cast<size_t>(__builtin_ctz(matches));
  }
  return FirstKeyIndexFrom(keys, i, count, key);
}

// SSE2 has no 64-bit compare: two keys are equal when both 32-bit halves are.
size_t FirstKeyIndexSse2(const int64_t* keys, size_t count, int64_t key) {
  const __m128i wanted = _mm_set1_epi64x(key);
  auto equalKeys = [&](const __m128i* at) {
    const __m128i halves = _mm_cmpeq_epi32(_mm_loadu_si128(at), wanted);
    return _mm_and_si128(halves, _mm_shuffle_epi32(halves, _MM_SHUFFLE(2, 3, 0, 1)));
  };
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m128i* block = reinterpret_cast<const __m128i*>(keys + i);
    const __m128i any = _mm_or_si128(_mm_or_si128(equalKeys(block), equalKeys(block + 1)),
                                     _mm_or_si128(equalKeys(block + 2), equalKeys(block + 3)));
    if (_mm_movemask_epi8(any) != 0) break;
  }
  return FirstKeyIndexFrom(keys, i, count, key);
}

bool ProcessorHasAvx2() { return __builtin_cpu_supports("avx2"); }

size_t FirstKeyIndex(const int64_t* keys, size_t count, int64_t key) {
  static const bool hasAvx2 = ProcessorHasAvx2();
  return hasAvx2 ? FirstKeyIndexAvx2(keys, count, key) : FirstKeyIndexSse2(keys, count, key);
}
#else
size_t FirstKeyIndex(const int64_t* keys, size_t count, int64_t key) { return FirstKeyIndexFrom(keys, 0, count, key); }
#endif

}  // namespace kolv
