// The sort key of a FidoNet address.
#include "log/node_address.h"

namespace kolv {

int64_t AddressKey(int32_t zone, int32_t net, int32_t node, int32_t point) {
  // Unsigned arithmetic wraps modulo 2^64 where the true sum leaves the
  // signed range; within it, the result is the exact sum.
  const uint64_t sum = static_cast<uint64_t>(static_cast<int64_t>(zone)) * 10000000000000u +
                       static_cast<uint64_t>(static_cast<int64_t>(net)) * 100000000u +
                       static_cast<uint64_t>(static_cast<int64_t>(node)) * 10000u +
                       static_cast<uint64_t>(static_cast<int64_t>(point));
  return static_cast<int64_t>(sum);
}

}  // namespace kolv
