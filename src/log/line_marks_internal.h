// What the log folder's line cutters share: searches in the bit planes of a
// marked stretch of the log (bit i % 64 of word i / 64 for byte i).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace kolv::line_marks {

// The highest bit in [from, to) of bits that is set (flip 0) or clear
// (flip all ones), or to when there is none.
inline size_t LastMarkIn(const uint64_t* bits, size_t from, size_t to, uint64_t flip = 0) {
  if (to <= from) return to;
  size_t word = (to - 1) / 64;
  uint64_t mask = (bits[word] ^ flip) & (~uint64_t{0} >> (63 - (to - 1) % 64));
  for (;;) {
    if (word == from / 64) mask &= ~uint64_t{0} << (from % 64);
    if (mask != 0) return word * 64 + 63 - static_cast<size_t>(std::countl_zero(mask));
    if (word == from / 64) return to;
    mask = bits[--word] ^ flip;
  }
}

// The lowest set bit at from or behind it; bits must hold one behind from.
inline size_t NextMarkFrom(const uint64_t* bits, size_t from) {
  size_t word = from / 64;
  uint64_t mask = bits[word] & (~uint64_t{0} << (from % 64));
  while (mask == 0) mask = bits[++word];
  return word * 64 + static_cast<size_t>(std::countr_zero(mask));
}

}  // namespace kolv::line_marks
