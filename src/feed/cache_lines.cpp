// Dropping lines from the caches: CLFLUSHOPT where the processor has it
// (flushes that need not wait for each other), CLFLUSH on every other
// x86-64 processor.
#include "feed/cache_lines.h"

#include <cstdint>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace kolv {
namespace {

#if defined(__x86_64__)
constexpr uintptr_t kLineSize = 64;

__attribute__((target("clflushopt"))) void FlushUnordered(const char* from, const char* to) {
  for (const char* line = from; line < to; line += kLineSize) _mm_clflushopt(const_cast<char*>(line));
}

void Flush(const char* from, const char* to) {
  for (const char* line = from; line < to; line += kLineSize) _mm_clflush(line);
}

// CPUID leaf 7 tells in bit 23 of EBX whether the processor has CLFLUSHOPT.
bool ProcessorHasClflushopt() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  return __get_cpuid_count(7, 0, &a, &b, &c, &d) != 0 && (b & (1u << 23)) != 0;
}
#endif

}  // namespace

void DropFromCaches(const void* bytes, size_t size) {
#if defined(__x86_64__)
  if (size == 0) return;
  static const bool unordered = ProcessorHasClflushopt();
  const char* const first = static_cast<const char*>(bytes);
  const char* const from = first - reinterpret_cast<uintptr_t>(first) % kLineSize;
  if (unordered) {
    FlushUnordered(from, first + size);
  } else {
    Flush(from, first + size);
  }
#else
  (void)bytes;
  (void)size;
#endif
}

}  // namespace kolv
