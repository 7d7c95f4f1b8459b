// Cutting log lines into blank-separated words and FidoNet addresses
// (zone:net/node.point@domain) into their four numbers and a sort key.
#pragma once

#include <cstdint>
#include <string_view>

#include "text/number_text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kolv {

// The rest of a log line still to be walked. Cutting a word moves the start
// of the view forward, so a walk over a line costs time in proportion to its
// length, never to the square of it.
struct LineRest {
  std::string_view text;
};

// The index of the first blank in text[from, size), or size. Words are
// short: sixteen characters are looked at in one step where the text
// holds that many.
inline size_t FindBlank(const char* text, size_t from, size_t size) {
#if defined(__SSE2__)
  const __m128i blank = _mm_set1_epi8(' ');
  for (; from + 16 <= size; from += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + from));
    const unsigned blanks = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, blank)));
    if (blanks != 0) return from + static_cast<size_t>(__builtin_ctz(blanks));
  }
#endif
  while (from < size && text[from] != ' ') ++from;
  return from;
}

// Cut the next word off the front of line into word; blanks around it go too.
// An exhausted line gives an empty word however often it is asked.
inline void NextWord(LineRest& line, std::string_view& word) {
  const char* text = line.text.data();
  const size_t size = line.text.size();
  size_t start = 0;
  while (start < size && text[start] == ' ') ++start;
  const size_t end = FindBlank(text, start, size);
  word = std::string_view(text + start, end - start);
  size_t next = end;
  while (next < size && text[next] == ' ') ++next;
  line.text.remove_prefix(next);
}

// Take the leading number off an address text (see the address table in the
// tests): the number and the one character that ended it are removed, unless
// nothing would be left behind them.
inline void TakeAddressPart(std::string_view& text, int32_t& value) {
  int32_t numberInFront = 0;
  WholeReading whole;
  if (!ReadShortDecimal(text, whole, numberInFront)) whole = ParseWholePrefix(text, numberInFront);
  if (whole.errorPos == 0) {
    value = whole.value;
    return;
  }
  // The number in front of the character that stopped the reading; that
  // character goes with it, unless nothing would be left behind it.
  value = numberInFront;
  const size_t stop = static_cast<size_t>(whole.errorPos);  // 1-based
  if (text.size() > stop) text.remove_prefix(stop);
}

// zone*10^13 + net*10^8 + node*10^4 + point, wrapping modulo 2^64.
int64_t AddressKey(int32_t zone, int32_t net, int32_t node, int32_t point);

}  // namespace kolv
