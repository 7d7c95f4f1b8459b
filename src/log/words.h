// Cutting log lines into blank-separated words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/byte_masks.h"
#include "text/short_string.h"

namespace kolv {

// The words of one log line, cut off its front one at a time. Where words
// start and end is marked for the whole line at once, in two bitmaps made
// from the line's blanks; cutting a word takes the lowest mark left in each.
class LineWords {
 public:
  static constexpr size_t kMaxLength = kShortStringLength;

  // line: at most kMaxLength characters, followed in memory by at least 64
  // readable bytes.
  explicit LineWords(std::string_view line) : text_(line.data()), size_(line.size()) { MarkWords(); }

  // Cut the next word; blanks around it go too. An exhausted line gives an
  // empty word however often it is asked.
  std::string_view Next() {
    while (startBits_ == 0) {
      if (startWord_ == lastWord_) return {text_ + size_, 0};
      startBits_ = starts_[++startWord_];
    }
    const size_t start = startWord_ * 64 + static_cast<unsigned>(__builtin_ctzll(startBits_));
    startBits_ &= startBits_ - 1;
    // Every word that starts also ends, at the latest at size_.
    while (endBits_ == 0) endBits_ = ends_[++endWord_];
    const size_t end = endWord_ * 64 + static_cast<unsigned>(__builtin_ctzll(endBits_));
    endBits_ &= endBits_ - 1;
    return {text_ + start, end - start};
  }

  // Where what is left of the line starts, counted from the line's start.
  size_t RestOffset() const {
    if (startBits_ != 0) return startWord_ * 64 + static_cast<unsigned>(__builtin_ctzll(startBits_));
    for (size_t word = startWord_ + 1; word <= lastWord_; ++word) {
      if (starts_[word] != 0) return word * 64 + static_cast<unsigned>(__builtin_ctzll(starts_[word]));
    }
    return size_;
  }
  std::string_view Rest() const { return std::string_view(text_, size_).substr(RestOffset()); }

 private:
  static constexpr size_t kBitmapWords = 4;  // kMaxLength characters and one behind them

  void MarkWords() {
    // Every word of the bitmaps is written here, none is cleared first:
    // clearing small arrays costs more than the work itself.
    uint64_t marks[kBitmapWords];  // bit i: character i is no blank
    for (size_t word = 0; word < kBitmapWords; ++word) marks[word] = word * 64 < size_ ? NonBlanks(word * 64) : 0;
    // Bytes behind the line were read with it: they count as blanks.
    marks[lastWord_] &= (uint64_t{1} << (size_ % 64)) - 1;
    // A word starts at a non-blank behind a blank (or the line's start) and
    // ends at a blank (or position size_) behind a non-blank.
    uint64_t carry = 0;  // bit 0: the character in front of this bitmap word is no blank
    for (size_t word = 0; word < kBitmapWords; ++word) {
      const uint64_t afterNonBlank = (marks[word] << 1) | carry;
      carry = marks[word] >> 63;
      starts_[word] = marks[word] & ~afterNonBlank;
      ends_[word] = ~marks[word] & afterNonBlank;
    }
    startBits_ = starts_[0];
    endBits_ = ends_[0];
  }

  // Bit i: character at + i is no blank, for 64 characters.
  uint64_t NonBlanks(size_t at) const { return ~EqualMask(text_ + at, ' '); }

  const char* text_;
  size_t size_;
  // The bitmap word that holds position size_: a word that reaches the end
  // of the line ends there.
  size_t lastWord_ = size_ / 64;
  // The bitmap words being taken from, and what is left of them.
  size_t startWord_ = 0;
  size_t endWord_ = 0;
  uint64_t startBits_ = 0;
  uint64_t endBits_ = 0;
  uint64_t starts_[kBitmapWords];  // bit i: a word starts at character i
  uint64_t ends_[kBitmapWords];    // bit i: a word ends in front of character i
};

}  // namespace kolv
