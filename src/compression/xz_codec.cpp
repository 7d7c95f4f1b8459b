// xz streams through liblzma. The memory the decoder needs is set by the
// dictionary size the data was compressed with (8 MiB at xz's default level,
// 64 MiB at the highest) and, for a stream of several blocks decoded in
// threads, by the blocks' size; no limit is imposed on one thread.
#include <lzma.h>

#include <algorithm>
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
  explicit XzCodec(XzMachine machine) : machine_(machine) { Restart(); }
  ~XzCodec() override { lzma_end(&stream_); }
  XzCodec(const XzCodec&) = delete;
  XzCodec& operator=(const XzCodec&) = delete;

  void Restart() override {
    if (StartDecoder() != LZMA_OK) {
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
  // A stream of several blocks (what xz -T0 writes for a large log) is
  // decoded a block per core, as xz itself does, within a quarter of the
  // machine's memory, as xz's default allows; beyond that, and for a stream
  // of one block, in one thread. With one core, the plain decoder.
  lzma_ret StartDecoder() {
    if (machine_.cores <= 1) return lzma_stream_decoder(&stream_, UINT64_MAX, 0);
    lzma_mt threading{};
    threading.threads = machine_.cores;
    threading.memlimit_threading = std::max<uint64_t>(machine_.memory / 4, 1);
    threading.memlimit_stop = UINT64_MAX;
    return lzma_stream_decoder_mt(&stream_, &threading);
  }

  XzMachine machine_;
  lzma_stream stream_ = LZMA_STREAM_INIT;
};

}  // namespace

std::unique_ptr<StreamCodec> MakeXzCodec() { return MakeXzCodec({lzma_cputhreads(), lzma_physmem()}); }

std::unique_ptr<StreamCodec> MakeXzCodec(XzMachine machine) { return std::make_unique<XzCodec>(machine); }

}  // namespace kolv
