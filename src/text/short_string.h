// Every text of the program is a short string: at most 255 single-byte
// characters, the length the original programs' strings could hold. A log
// line, a word and a parameter longer than that are cut to it.
#pragma once

#include <cstddef>

namespace kolv {

inline constexpr size_t kShortStringLength = 255;

}  // namespace kolv
