// gzip members through Intel's ISA-L, which inflates about three times as
// fast as zlib. It checks the header and the checksum and length of each
// member itself.
#include <isa-l/igzip_lib.h>

#include <climits>
#include <cstdint>

#include "compression/stream_codec.h"

namespace kolv {
namespace {

// ISA-L takes sizes as 32-bit numbers: larger pieces go in parts.
uint32_t Clamp(size_t size) { return size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size); }

const char* ErrorText(int result) {
  switch (result) {
    case ISAL_INVALID_BLOCK: return "invalid block";
    case ISAL_INVALID_SYMBOL: return "invalid symbol";
    case ISAL_INVALID_LOOKBACK: return "invalid distance too far back";
    case ISAL_INVALID_WRAPPER: return "invalid gzip header";
    case ISAL_UNSUPPORTED_METHOD: return "unknown compression method";
    case ISAL_INCORRECT_CHECKSUM: return "incorrect data check";
    default: return "";
  }
}

// The flags byte of a gzip header, the bits of a header checksum and of an
// extra field, and the bits above the five defined.
constexpr size_t kFlagsOffset = 3;
constexpr size_t kFixedHeaderSize = 10;
constexpr uint8_t kHeaderChecksum = 0x02;
constexpr uint8_t kExtraField = 0x04;
constexpr uint8_t kName = 0x08;
constexpr uint8_t kComment = 0x10;
constexpr uint8_t kReservedFlags = 0xE0;

// Whether the whole header of the member (its fixed part, then the extra
// field, the name and the comment where the flags announce them, and the
// header checksum) lies within the bytes.
bool WholeHeaderWithin(const unsigned char* in, size_t size) {
  const uint8_t flags = in[kFlagsOffset];
  size_t at = kFixedHeaderSize;
  if ((flags & kExtraField) != 0) {
    if (size < at + 2) return false;
    at += 2 + (static_cast<size_t>(in[at]) | static_cast<size_t>(in[at + 1]) << 8);
  }
  for (const uint8_t field : {kName, kComment}) {
    if ((flags & field) == 0) continue;
    while (at < size && in[at] != 0) ++at;
    if (at >= size) return false;
    ++at;  // the terminating zero byte
  }
  if ((flags & kHeaderChecksum) != 0) at += 2;
  return at <= size;
}

class GzipIsalCodec final : public StreamCodec {
 public:
  GzipIsalCodec() { Restart(); }

  void Restart() override {
    isal_inflate_init(&state_);
    state_.crc_flag = ISAL_GZIP;
    memberStart_ = true;
  }

  CodecStep Decode(const unsigned char* in, size_t inSize, unsigned char* out, size_t outSize) override {
    if (memberStart_) {
      // The header decides who decodes the member: nothing is taken before
      // its fixed part is here, so that the bytes that follow are joined to
      // it and ISA-L never meets a header in pieces (see ChooseDecoder).
      if (inSize < kFixedHeaderSize) return {};
      ChooseDecoder(in, inSize);
      memberStart_ = false;
    }
    if (byZlib_) return zlib_->Decode(in, inSize, out, outSize);
    state_.next_in = const_cast<uint8_t*>(in);  // ISA-L does not write through it
    state_.avail_in = Clamp(inSize);
    state_.next_out = out;
    state_.avail_out = Clamp(outSize);
    const int result = isal_inflate(&state_);
    if (result < 0) throw DecompressionFault{DecompressionFault::Kind::Damaged, ErrorText(result)};
    return {Clamp(inSize) - state_.avail_in, Clamp(outSize) - state_.avail_out,
            state_.block_state == ISAL_BLOCK_FINISH};
  }

 private:
  // ISA-L 2.30 (Debian 12 has no other: 2.30.0-5 for amd64, arm64 and
  // armhf alike) must not be given a header in pieces. A header checksum
  // over a header that reaches it in more than one piece comes out wrong,
  // and the member is refused, on all three builds. A name, comment or
  // extra field that reaches it in more than one piece is parsed from
  // memory it never set (under valgrind its header reader branches on
  // uninitialised values), so the member is read, or refused as an invalid
  // block or a wrong checksum of the data, by what that memory happens to
  // hold: seen both ways on each of the three builds, and once in CI under
  // ThreadSanitizer; no test can bring it about at will. So ISA-L gets only
  // members whose whole header is in the first piece, with no checksum and
  // no extra field (gzip writes a name and nothing else, and the first
  // piece of a log is a large read); the others, rare as they are, go to
  // zlib. Flags no gzip defines are refused, as zlib refuses them.
  void ChooseDecoder(const unsigned char* in, size_t size) {
    const uint8_t flags = in[kFlagsOffset];
    if ((flags & kReservedFlags) != 0) {
      throw DecompressionFault{DecompressionFault::Kind::Damaged, "unknown header flags set"};
    }
    byZlib_ = (flags & (kHeaderChecksum | kExtraField)) != 0 || !WholeHeaderWithin(in, size);
    if (!byZlib_) return;
    if (zlib_) {
      zlib_->Restart();
    } else {
      zlib_ = MakeGzipCodec();
    }
  }

  inflate_state state_{};
  bool memberStart_ = true;
  bool byZlib_ = false;
  std::unique_ptr<StreamCodec> zlib_;
};

}  // namespace

std::unique_ptr<StreamCodec> MakeGzipIsalCodec() { return std::make_unique<GzipIsalCodec>(); }

}  // namespace kolv
