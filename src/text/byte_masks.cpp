// The whole-piece marking through the byte primitives, one loop per variant,
// chosen once by what the processor has.
#include "text/byte_masks.h"

#include "text/byte_mask_loops.h"

namespace kolv {
namespace mark_loops {

// One loop for every variant: `variant` is the namespace whose functions it calls.
#define KOLV_MARK_LOOP(variant)                                                 \
  for (size_t word = 0; word < words; ++word) {                                 \
    const unsigned char* at = bytes + word * 64;                                \
    below[word] = variant::BelowMask(at, limit);                                \
    starts[word] = variant::TextStartMask(at, a, b);                            \
  }

void MarkFastest(const unsigned char* bytes, size_t words, unsigned char limit, const ThreeBytes& a, const ThreeBytes& b,
                 uint64_t* below, uint64_t* starts) {
  KOLV_MARK_LOOP(fastest_bytes)
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void MarkAvx2(const unsigned char* bytes, size_t words, unsigned char limit,
                                              const ThreeBytes& a, const ThreeBytes& b, uint64_t* below,
                                              uint64_t* starts) {
  KOLV_MARK_LOOP(avx2_bytes)
}
#endif

#undef KOLV_MARK_LOOP

}  // namespace mark_loops

#if defined(__x86_64__)
bool ProcessorHasAvx2() { return __builtin_cpu_supports("avx2"); }
#endif

void MarkBelowAndTextStarts(const unsigned char* bytes, size_t words, unsigned char limit, const ThreeBytes& a,
                            const ThreeBytes& b, uint64_t* below, uint64_t* starts) {
#if defined(__x86_64__)
  static const bool hasAvx2 = ProcessorHasAvx2();
  if (hasAvx2) {
    mark_loops::MarkAvx2(bytes, words, limit, a, b, below, starts);
    return;
  }
#endif
  mark_loops::MarkFastest(bytes, words, limit, a, b, below, starts);
}

}  // namespace kolv
