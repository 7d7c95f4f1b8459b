// bzip2 streams through libbz2.
#include <bzlib.h>

#include <climits>

#include "compression/stream_codec.h"

namespace kolv {
namespace {

// libbz2 counts its buffers in unsigned int. A larger piece is offered only in part, and the
// caller passes the rest on a later call because the step reports just what was taken.
unsigned Clamp(size_t size) { return size > UINT_MAX ? UINT_MAX : static_cast<unsigned>(size); }

class Bzip2Codec final : public StreamCodec {
 public:
  Bzip2Codec() { Start(); }
  ~Bzip2Codec() override { BZ2_bzDecompressEnd(&stream_); }
  Bzip2Codec(const Bzip2Codec&) = delete;
  Bzip2Codec& operator=(const Bzip2Codec&) = delete;

  void Restart() override {
    // Start clears the struct, and with it the only pointer to the old decoder's memory, so that
    // memory has to be released first.
    BZ2_bzDecompressEnd(&stream_);
    Start();
  }

  CodecStep Decode(const unsigned char* in, size_t inSize, unsigned char* out, size_t outSize) override {
    // libbz2 does not write through next_in; its type only lacks the const.
    stream_.next_in = const_cast<char*>(reinterpret_cast<const char*>(in));
    stream_.avail_in = Clamp(inSize);
    stream_.next_out = reinterpret_cast<char*>(out);
    stream_.avail_out = Clamp(outSize);
    const int result = BZ2_bzDecompress(&stream_);
    // Counts are what was offered less what is left: 65536 bytes offered with 100 left gives 65436
    // consumed. BZ_OK with both counts 0 makes the Decompressor fetch more input.
    const CodecStep step{Clamp(inSize) - stream_.avail_in, Clamp(outSize) - stream_.avail_out, result == BZ_STREAM_END};
    switch (result) {
      case BZ_OK:
      case BZ_STREAM_END: return step;
      case BZ_MEM_ERROR: throw DecompressionFault{DecompressionFault::Kind::NoMemory, {}};
      case BZ_DATA_ERROR_MAGIC: throw DecompressionFault{DecompressionFault::Kind::Damaged, "bad stream signature"};
      default: throw DecompressionFault{DecompressionFault::Kind::Damaged, "data integrity error"};
    }
  }

 private:
  void Start() {
    // Null allocator fields make libbz2 use malloc and free.
    stream_ = bz_stream{};
    if (BZ2_bzDecompressInit(&stream_, 0, 0) != BZ_OK) throw DecompressionFault{DecompressionFault::Kind::NoMemory, {}};
  }

  bz_stream stream_{};
};

}  // namespace

std::unique_ptr<StreamCodec> MakeBzip2Codec() { return std::make_unique<Bzip2Codec>(); }

}  // namespace kolv
