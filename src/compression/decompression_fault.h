// What goes wrong when compressed data is decoded: what the decompressor
// throws, and every decoder under it.
#pragma once

#include <string>

namespace kolv {

struct DecompressionFault {
  enum class Kind { Damaged, Truncated, NoMemory };
  Kind kind;
  std::string detail;  // the library's own words, when it gave any
};

}  // namespace kolv
