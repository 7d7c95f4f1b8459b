// One compression format's decoder, as the decompressor drives it: bytes in,
// bytes out, and the end of one stream. Each format lives in a file of its
// own, built only when its library is there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "compression/decompression_fault.h"

namespace kolv {

struct CodecStep {
  size_t consumed = 0;
  size_t produced = 0;
  bool streamEnded = false;
};

class StreamCodec {
 public:
  virtual ~StreamCodec() = default;
  // Ready for a new stream, forgetting the one before.
  virtual void Restart() = 0;
  // Decodes what it can of the input into the output. Throws
  // DecompressionFault (Damaged or NoMemory).
  virtual CodecStep Decode(const unsigned char* in, size_t inSize, unsigned char* out, size_t outSize) = 0;
};

std::unique_ptr<StreamCodec> MakeGzipCodec();
std::unique_ptr<StreamCodec> MakeGzipIsalCodec();
// What the xz decoder may take of a machine: a thread for each of its
// cores, and a quarter of its memory for them.
struct XzMachine {
  uint32_t cores = 0;
  uint64_t memory = 0;  // bytes
};
// On this machine.
std::unique_ptr<StreamCodec> MakeXzCodec();
// On the machine given: tests give one of their own.
std::unique_ptr<StreamCodec> MakeXzCodec(XzMachine machine);
std::unique_ptr<StreamCodec> MakeBzip2Codec();
std::unique_ptr<StreamCodec> MakeZstdCodec();

}  // namespace kolv
