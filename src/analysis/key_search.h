// The linear search of the node table: the index of the first key equal to
// the one asked for, or count when there is none. The variants give the same
// answer; FirstKeyIndex takes the fastest the processor has.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kolv {

size_t FirstKeyIndex(const int64_t* keys, size_t count, int64_t key);
size_t FirstKeyIndexFrom(const int64_t* keys, size_t from, size_t count, int64_t key);
#if defined(__x86_64__)
size_t FirstKeyIndexSse2(const int64_t* keys, size_t count, int64_t key);
size_t FirstKeyIndexAvx2(const int64_t* keys, size_t count, int64_t key);
bool ProcessorHasAvx2();
#endif

}  // namespace kolv
