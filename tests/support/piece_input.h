// Compressed bytes handed to a decompressor in pieces of a fixed size, as a
// pipe might hand them out.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

#include "compression/decompression.h"

namespace kolv::test {

class PieceInput final : public ByteInput {
 public:
  PieceInput(std::string bytes, size_t piece) : bytes_(std::move(bytes)), piece_(piece) {}
  size_t ReadInput(unsigned char* into, size_t capacity) override {
    const size_t size = std::min({capacity, piece_, bytes_.size() - at_});
    std::copy_n(bytes_.data() + at_, size, into);
    at_ += size;
    return size;
  }

 private:
  std::string bytes_;
  size_t piece_;
  size_t at_ = 0;
};

}  // namespace kolv::test
