// zstd frames, skippable frames included, through libzstd.
#include <zstd.h>
#include <zstd_errors.h>

#include "compression/stream_codec.h"

namespace kolv {
namespace {

// One context serves all the frames of a log: Restart readies it for the next frame, and the
// destructor frees it.
class ZstdCodec final : public StreamCodec {
 public:
  ZstdCodec() : context_(ZSTD_createDCtx()) {
    if (context_ == nullptr) throw DecompressionFault{DecompressionFault::Kind::NoMemory, {}};
  }
  ~ZstdCodec() override { ZSTD_freeDCtx(context_); }
  ZstdCodec(const ZstdCodec&) = delete;
  ZstdCodec& operator=(const ZstdCodec&) = delete;

  // A session reset drops the frame in progress but keeps the context and its parameters, so a new
  // frame needs no new context.
  void Restart() override { ZSTD_DCtx_reset(context_, ZSTD_reset_session_only); }

  CodecStep Decode(const unsigned char* in, size_t inSize, unsigned char* out, size_t outSize) override {
    // Both positions start at 0 on each call, so afterwards they are this call's own counts. The
    // sizes are size_t here and need no clamping.
    ZSTD_inBuffer input{in, inSize, 0};
    ZSTD_outBuffer output{out, outSize, 0};
    // A result above 0 that is no error means the frame is unfinished.
    const size_t result = ZSTD_decompressStream(context_, &output, &input);
    if (ZSTD_isError(result)) {
      const auto kind = ZSTD_getErrorCode(result) == ZSTD_error_memory_allocation ? DecompressionFault::Kind::NoMemory
                                                                                   : DecompressionFault::Kind::Damaged;
      throw DecompressionFault{kind, ZSTD_getErrorName(result)};
    }
    // 0: a frame is complete and all of it has been handed out.
    return {input.pos, output.pos, result == 0};
  }

 private:
  ZSTD_DCtx* context_;
};

}  // namespace

std::unique_ptr<StreamCodec> MakeZstdCodec() { return std::make_unique<ZstdCodec>(); }

}  // namespace kolv
