// xz streams through liblzma. The memory the decoder needs is set by the
// dictionary size the data was compressed with (8 MiB at xz's default level,
// 64 MiB at the highest); no limit is imposed.
#include <lzma.h>

#include <cstdint>

#include "compression/stream_codec.h"

namespace kolv {
namespace {

const char* ErrorText(lzma_ret result) {
  switch (result) {
    case LZMA_FORMAT_ERROR: return "file format not recognized";
    case LZMA_OPTIONS_ERROR: return "unsupported options";
    case LZMA_DATA_ERROR: return "compressed data is corrupt";
    default: return "";
  }
}

class XzCodec final : public StreamCodec {
 public:
  XzCodec() { Restart(); }
  ~XzCodec() override { lzma_end(&stream_); }
  XzCodec(const XzCodec&) = delete;
  XzCodec& operator=(const XzCodec&) = delete;

  void Restart() override {
    if (lzma_stream_decoder(&stream_, UINT64_MAX, 0) != LZMA_OK) {
      throw DecompressionFault{DecompressionFault::Kind::NoMemory, {}};
    }
  }

  CodecStep Decode(const unsigned char* in, size_t inSize, unsigned char* out, size_t outSize) override {
    stream_.next_in = in;
    stream_.avail_in = inSize;
    stream_.next_out = out;
    stream_.avail_out = outSize;
    const lzma_ret result = lzma_code(&stream_, LZMA_RUN);
    const CodecStep step{inSize - stream_.avail_in, outSize - stream_.avail_out, result == LZMA_STREAM_END};
    switch (result) {
      case LZMA_OK:
      case LZMA_STREAM_END:
      case LZMA_BUF_ERROR:  // no progress possible now: more input is needed
        return step;
      case LZMA_MEM_ERROR:
      case LZMA_MEMLIMIT_ERROR: throw DecompressionFault{DecompressionFault::Kind::NoMemory, {}};
      default: throw DecompressionFault{DecompressionFault::Kind::Damaged, ErrorText(result)};
    }
  }

 private:
  lzma_stream stream_ = LZMA_STREAM_INIT;
};

}  // namespace

std::unique_ptr<StreamCodec> MakeXzCodec() { return std::make_unique<XzCodec>(); }

}  // namespace kolv
