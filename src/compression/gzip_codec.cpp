// gzip members through zlib; the header and the checksum and length of each
// member are checked by zlib itself.
#include <zlib.h>

#include <climits>

#include "compression/stream_codec.h"

namespace kolv {
namespace {

// zlib takes sizes as unsigned int: larger pieces go in parts.
unsigned Clamp(size_t size) { return size > UINT_MAX ? UINT_MAX : static_cast<unsigned>(size); }

class GzipCodec final : public StreamCodec {
 public:
  GzipCodec() {
    // 16 + the largest window: gzip framing only.
    if (inflateInit2(&stream_, 16 + MAX_WBITS) != Z_OK) throw DecompressionFault{DecompressionFault::Kind::NoMemory, {}};
  }
  ~GzipCodec() override { inflateEnd(&stream_); }
  GzipCodec(const GzipCodec&) = delete;
  GzipCodec& operator=(const GzipCodec&) = delete;

  void Restart() override { inflateReset(&stream_); }

  CodecStep Decode(const unsigned char* in, size_t inSize, unsigned char* out, size_t outSize) override {
    stream_.next_in = const_cast<Bytef*>(in);  // zlib does not write through it
    stream_.avail_in = Clamp(inSize);
    stream_.next_out = out;
    stream_.avail_out = Clamp(outSize);
    const int result = inflate(&stream_, Z_NO_FLUSH);
    const CodecStep step{Clamp(inSize) - stream_.avail_in, Clamp(outSize) - stream_.avail_out, result == Z_STREAM_END};
    switch (result) {
      case Z_OK:
      case Z_STREAM_END:
      case Z_BUF_ERROR:  // no progress possible now: more input is needed
        return step;
      case Z_MEM_ERROR: throw DecompressionFault{DecompressionFault::Kind::NoMemory, {}};
      default:
        throw DecompressionFault{DecompressionFault::Kind::Damaged, stream_.msg != nullptr ? stream_.msg : ""};
    }
  }

 private:
  z_stream stream_{};
};

}  // namespace

std::unique_ptr<StreamCodec> MakeGzipCodec() { return std::make_unique<GzipCodec>(); }

}  // namespace kolv
