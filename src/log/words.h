// Cutting log lines into blank-separated words and FidoNet addresses
// (zone:net/node.point@domain) into their four numbers and a sort key.
#pragma once

#include <cstdint>
#include <string_view>

namespace kolv {

// The rest of a log line still to be walked. Cutting a word moves the start
// of the view forward, so a walk over a line costs time in proportion to its
// length, never to the square of it.
struct LineRest {
  std::string_view text;
};

// Cut the next word off the front of line into word; blanks around it go too.
// An exhausted line gives an empty word however often it is asked.
inline void NextWord(LineRest& line, std::string_view& word) {
  const char* text = line.text.data();
  const size_t size = line.text.size();
  size_t start = 0;
  while (start < size && text[start] == ' ') ++start;
  size_t end = start;
  while (end < size && text[end] != ' ') ++end;
  word = std::string_view(text + start, end - start);
  while (end < size && text[end] == ' ') ++end;
  line.text.remove_prefix(end);
}

// Take the leading number off an address text (see the address table in the
// tests): the number and the one character that ended it are removed, unless
// nothing would be left behind them.
void TakeAddressPart(std::string_view& text, int32_t& value);

// zone*10^13 + net*10^8 + node*10^4 + point, wrapping modulo 2^64.
int64_t AddressKey(int32_t zone, int32_t net, int32_t node, int32_t point);

}  // namespace kolv
