// The byte primitives every fast scan of the program is built from: which of
// 64 bytes are below a value or equal to one, where in 64 places a short
// text starts, as bit masks, and how many decimal digits a text starts with. Each has a portable variant, compiled on
// every processor, and a vector variant where the processor has one; the two
// give the same answer, and the plain names take the fastest.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace kolv {

// A three-byte text to look for. A bit set in fold is ignored in that byte:
// the byte matches when it equals text with that bit set (text has it set),
// so that "t" with fold 0x10 also matches "d".
struct ThreeBytes {
  unsigned char text[3];
  unsigned char fold[3];
};

namespace portable_bytes {

// Bit i set exactly when at[i] < limit, for the 64 bytes from at on.
inline uint64_t BelowMask(const unsigned char* at, unsigned char limit) {
  uint64_t mask = 0;
  for (size_t i = 0; i < 64; ++i) mask |= uint64_t{at[i] < limit} << i;
  return mask;
}

// Bit i set exactly when at[i] == value, for the 64 bytes from at on.
inline uint64_t EqualMask(const unsigned char* at, unsigned char value) {
  uint64_t mask = 0;
  for (size_t i = 0; i < 64; ++i) mask |= uint64_t{at[i] == value} << i;
  return mask;
}

// Bit i set exactly when the text of a or the text of b starts at at[i],
// for the 64 positions from at on (66 bytes are read).
inline uint64_t TextStartMask(const unsigned char* at, const ThreeBytes& a, const ThreeBytes& b) {
  auto startsAt = [&](const ThreeBytes& t, size_t i) {
    for (size_t k = 0; k < 3; ++k) {
      if ((at[i + k] | t.fold[k]) != t.text[k]) return false;
    }
    return true;
  };
  uint64_t mask = 0;
  for (size_t i = 0; i < 64; ++i) mask |= uint64_t{startsAt(a, i) || startsAt(b, i)} << i;
  return mask;
}

// The number of decimal digits text starts with, at most 16; sixteen bytes
// are read.
inline size_t LeadingDigits(const char* text) {
  size_t count = 0;
  while (count < 16 && text[count] >= '0' && text[count] <= '9') ++count;
  return count;
}

}  // namespace portable_bytes

#if defined(__SSE2__)
namespace sse2_bytes {

inline uint64_t Movemask(__m128i lanes) { return static_cast<unsigned>(_mm_movemask_epi8(lanes)); }
inline __m128i Load16(const unsigned char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }

// SSE2 compares bytes as signed only: min(b, limit - 1) == b exactly when
// b <= limit - 1, as unsigned bytes. A limit of 0 holds no byte.
inline uint64_t BelowMask(const unsigned char* at, unsigned char limit) {
  if (limit == 0) return 0;
  const __m128i highest = _mm_set1_epi8(static_cast<char>(limit - 1));
  auto below16 = [&](size_t from) {
    const __m128i chunk = Load16(at + from);
    return Movemask(_mm_cmpeq_epi8(_mm_min_epu8(chunk, highest), chunk));
  };
  return below16(0) | below16(16) << 16 | below16(32) << 32 | below16(48) << 48;
}

inline uint64_t EqualMask(const unsigned char* at, unsigned char value) {
  const __m128i wanted = _mm_set1_epi8(static_cast<char>(value));
  auto equal16 = [&](size_t from) { return Movemask(_mm_cmpeq_epi8(Load16(at + from), wanted)); };
  return equal16(0) | equal16(16) << 16 | equal16(32) << 32 | equal16(48) << 48;
}

inline uint64_t TextStartMask(const unsigned char* at, const ThreeBytes& a, const ThreeBytes& b) {
  // The three bytes of each text are compared at once in 16 places, from
  // loads one and two bytes further on; one mask comes out of 16 places.
  auto startsIn16 = [&](size_t from) {
    const __m128i bytes[3] = {Load16(at + from), Load16(at + from + 1), Load16(at + from + 2)};
    auto matches = [&](const ThreeBytes& t) {
      __m128i all = _mm_set1_epi8(-1);
      for (size_t k = 0; k < 3; ++k) {
        const __m128i folded = _mm_or_si128(bytes[k], _mm_set1_epi8(static_cast<char>(t.fold[k])));
        all = _mm_and_si128(all, _mm_cmpeq_epi8(folded, _mm_set1_epi8(static_cast<char>(t.text[k]))));
      }
      return all;
    };
    return Movemask(_mm_or_si128(matches(a), matches(b)));
  };
  return startsIn16(0) | startsIn16(16) << 16 | startsIn16(32) << 32 | startsIn16(48) << 48;
}

inline size_t LeadingDigits(const char* text) {
  // After taking '0', the digits are exactly the bytes that are at most 9.
  const __m128i bytes = _mm_sub_epi8(Load16(reinterpret_cast<const unsigned char*>(text)), _mm_set1_epi8('0'));
  const __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(9)), bytes);
  // Bit 16 stops the count when all sixteen bytes are digits.
  return static_cast<size_t>(__builtin_ctz(~static_cast<unsigned>(_mm_movemask_epi8(isDigit))));
}

}  // namespace sse2_bytes
namespace fastest_bytes = sse2_bytes;
#else
namespace fastest_bytes = portable_bytes;
#endif

#if defined(__x86_64__)
// Not every x86-64 processor has AVX2: these are only called where
// ProcessorHasAvx2() says so.
namespace avx2_bytes {

#define KOLV_AVX2 __attribute__((target("avx2")))

KOLV_AVX2 inline uint64_t Movemask(__m256i lanes) { return static_cast<uint32_t>(_mm256_movemask_epi8(lanes)); }
KOLV_AVX2 inline __m256i Load32(const unsigned char* at) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

KOLV_AVX2 inline uint64_t BelowMask(const unsigned char* at, unsigned char limit) {
  if (limit == 0) return 0;
  const __m256i highest = _mm256_set1_epi8(static_cast<char>(limit - 1));
  auto below32 = [&](size_t from) KOLV_AVX2 {
    const __m256i chunk = Load32(at + from);
    return Movemask(_mm256_cmpeq_epi8(_mm256_min_epu8(chunk, highest), chunk));
  };
  return below32(0) | below32(32) << 32;
}

KOLV_AVX2 inline uint64_t EqualMask(const unsigned char* at, unsigned char value) {
  const __m256i wanted = _mm256_set1_epi8(static_cast<char>(value));
  return Movemask(_mm256_cmpeq_epi8(Load32(at), wanted)) | Movemask(_mm256_cmpeq_epi8(Load32(at + 32), wanted)) << 32;
}

KOLV_AVX2 inline uint64_t TextStartMask(const unsigned char* at, const ThreeBytes& a, const ThreeBytes& b) {
  auto startsIn32 = [&](size_t from) KOLV_AVX2 {
    const __m256i bytes[3] = {Load32(at + from), Load32(at + from + 1), Load32(at + from + 2)};
    auto matches = [&](const ThreeBytes& t) KOLV_AVX2 {
      __m256i all = _mm256_set1_epi8(-1);
      for (size_t k = 0; k < 3; ++k) {
        const __m256i folded = _mm256_or_si256(bytes[k], _mm256_set1_epi8(static_cast<char>(t.fold[k])));
        all = _mm256_and_si256(all, _mm256_cmpeq_epi8(folded, _mm256_set1_epi8(static_cast<char>(t.text[k]))));
      }
      return all;
    };
    return Movemask(_mm256_or_si256(matches(a), matches(b)));
  };
  return startsIn32(0) | startsIn32(32) << 32;
}

#undef KOLV_AVX2

}  // namespace avx2_bytes

bool ProcessorHasAvx2();
#endif

// For each of `words` times 64 bytes from bytes on (66 more readable behind
// them): below[w] = BelowMask and starts[w] = TextStartMask of its 64 bytes,
// through the fastest variant the processor has.
void MarkBelowAndTextStarts(const unsigned char* bytes, size_t words, unsigned char limit, const ThreeBytes& a,
                            const ThreeBytes& b, uint64_t* below, uint64_t* starts);

inline uint64_t BelowMask(const unsigned char* at, unsigned char limit) { return fastest_bytes::BelowMask(at, limit); }
inline uint64_t EqualMask(const unsigned char* at, unsigned char value) { return fastest_bytes::EqualMask(at, value); }
inline uint64_t EqualMask(const char* at, char value) {
  return EqualMask(reinterpret_cast<const unsigned char*>(at), static_cast<unsigned char>(value));
}
inline uint64_t TextStartMask(const unsigned char* at, const ThreeBytes& a, const ThreeBytes& b) {
  return fastest_bytes::TextStartMask(at, a, b);
}
inline size_t LeadingDigits(const char* text) { return fastest_bytes::LeadingDigits(text); }

}  // namespace kolv
