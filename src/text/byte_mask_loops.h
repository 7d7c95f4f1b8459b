// The whole-piece marking loop of each variant compiled into this build, by
// name, so that the tests can hold each one against the portable primitives:
// the dispatcher behind MarkBelowAndTextStarts runs only the fastest loop
// the processor has, and would hide a fault in the others. The program
// itself calls MarkBelowAndTextStarts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/byte_masks.h"

namespace kolv::mark_loops {

// The loop over fastest_bytes: SSE2 on x86-64, the portable primitives
// elsewhere. Arguments and results as for MarkBelowAndTextStarts.
void MarkFastest(const unsigned char* bytes, size_t words, unsigned char limit, const ThreeBytes& a, const ThreeBytes& b,
                 uint64_t* below, uint64_t* starts);

#if defined(__x86_64__)
// The loop over avx2_bytes; only where ProcessorHasAvx2() says so.
__attribute__((target("avx2"))) void MarkAvx2(const unsigned char* bytes, size_t words, unsigned char limit,
                                              const ThreeBytes& a, const ThreeBytes& b, uint64_t* below,
                                              uint64_t* starts);
#endif

}  // namespace kolv::mark_loops
