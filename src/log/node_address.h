// FidoNet addresses (zone:net/node.point@domain) as a log line writes them:
// their four numbers, taken off the text one at a time, and their sort key.
#pragma once

#include <cstdint>
#include <string_view>

#include "text/number_text.h"
#include "text/short_number_reading.h"

namespace kolv {

struct NodeAddress {
  int32_t zone = 0;
  int32_t net = 0;
  int32_t node = 0;
  int32_t point = 0;
};

// Take the leading number off an address text (see the address table in the
// tests): the number and the one character that ended it are removed, unless
// nothing would be left behind them. Sixteen bytes from the start of text
// must be readable, as they are within a log line.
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
