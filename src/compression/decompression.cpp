// The formats' signatures, the formats this build can read, and the walk
// through concatenated streams: a stream's end is followed by the next
// stream, by nothing, by zero bytes (padding, passed over in silence) or by
// other bytes, which are left unread as the decompressing commands leave them.
#include "compression/decompression.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "compression/stream_codec.h"
#include "platform/read_size.h"

namespace kolv {
namespace {

constexpr size_t kInputSize = size_t{1} << 16;

// A signature: byte i lies between low[i] and high[i].
struct Signature {
  std::vector<uint8_t> low;
  std::vector<uint8_t> high;
};

Signature Exact(std::vector<uint8_t> bytes) { return {bytes, bytes}; }

const std::vector<Signature>& SignaturesOf(CompressionFormat format) {
  static const std::vector<Signature> kNone;
  static const std::vector<Signature> kGzip = {Exact({0x1F, 0x8B})};
  static const std::vector<Signature> kXz = {Exact({0xFD, '7', 'z', 'X', 'Z', 0x00})};
  // "BZh", the block size digit, then the magic of a first block or of the
  // end of an empty stream: a text that merely starts with "BZh" is no bzip2.
  static const std::vector<Signature> kBzip2 = {
      {{'B', 'Z', 'h', '1', 0x31, 0x41, 0x59, 0x26, 0x53, 0x59}, {'B', 'Z', 'h', '9', 0x31, 0x41, 0x59, 0x26, 0x53, 0x59}},
      {{'B', 'Z', 'h', '1', 0x17, 0x72, 0x45, 0x38, 0x50, 0x90}, {'B', 'Z', 'h', '9', 0x17, 0x72, 0x45, 0x38, 0x50, 0x90}}};
  // A frame, or a skippable frame (magic 0x184D2A50 to 0x184D2A5F).
  static const std::vector<Signature> kZstd = {Exact({0x28, 0xB5, 0x2F, 0xFD}),
                                               {{0x50, 0x2A, 0x4D, 0x18}, {0x5F, 0x2A, 0x4D, 0x18}}};
  switch (format) {
    case CompressionFormat::Gzip: return kGzip;
    case CompressionFormat::Xz: return kXz;
    case CompressionFormat::Bzip2: return kBzip2;
    case CompressionFormat::Zstd: return kZstd;
    case CompressionFormat::None: break;
  }
  return kNone;
}

FormatMatch MatchSignature(const Signature& signature, const unsigned char* bytes, size_t size) {
  const size_t length = signature.low.size();
  for (size_t i = 0; i < std::min(size, length); ++i) {
    if (bytes[i] < signature.low[i] || bytes[i] > signature.high[i]) return FormatMatch::No;
  }
  return size >= length ? FormatMatch::Yes : FormatMatch::NeedMore;
}

constexpr std::array kFormats = {CompressionFormat::Gzip, CompressionFormat::Xz, CompressionFormat::Bzip2,
                                 CompressionFormat::Zstd};

// The build says which libraries were found (1) or switched off (0).
#ifndef KOLV_HAVE_XZ
#define KOLV_HAVE_XZ 0
#endif
#ifndef KOLV_HAVE_BZIP2
#define KOLV_HAVE_BZIP2 0
#endif
#ifndef KOLV_HAVE_ZSTD
#define KOLV_HAVE_ZSTD 0
#endif
#ifndef KOLV_HAVE_ISAL
#define KOLV_HAVE_ISAL 0
#endif

std::unique_ptr<StreamCodec> GzipCodecOf(GzipLibrary library) {
#if KOLV_HAVE_ISAL
  if (library == GzipLibrary::Isal) return MakeGzipIsalCodec();
#endif
  return library == GzipLibrary::Zlib ? MakeGzipCodec() : nullptr;
}

std::unique_ptr<StreamCodec> MakeCodec(CompressionFormat format, GzipLibrary gzip) {
  switch (format) {
    case CompressionFormat::Gzip: return GzipCodecOf(gzip);
#if KOLV_HAVE_XZ
    case CompressionFormat::Xz: return MakeXzCodec();
#endif
#if KOLV_HAVE_BZIP2
    case CompressionFormat::Bzip2: return MakeBzip2Codec();
#endif
#if KOLV_HAVE_ZSTD
    case CompressionFormat::Zstd: return MakeZstdCodec();
#endif
    default: return nullptr;
  }
}

}  // namespace

FormatMatch MatchFormat(CompressionFormat format, const unsigned char* bytes, size_t size) {
  FormatMatch best = FormatMatch::No;
  for (const Signature& signature : SignaturesOf(format)) best = std::max(best, MatchSignature(signature, bytes, size));
  return best;
}

CompressionFormat DetectCompression(const unsigned char* bytes, size_t size, bool& undecided) {
  undecided = false;
  for (const CompressionFormat format : kFormats) {
    const FormatMatch match = MatchFormat(format, bytes, size);
    if (match == FormatMatch::Yes) return format;
    if (match == FormatMatch::NeedMore) undecided = true;
  }
  return CompressionFormat::None;
}

std::string_view FormatName(CompressionFormat format) {
  switch (format) {
    case CompressionFormat::Gzip: return "gzip";
    case CompressionFormat::Xz: return "xz";
    case CompressionFormat::Bzip2: return "bzip2";
    case CompressionFormat::Zstd: return "zstd";
    case CompressionFormat::None: break;
  }
  return "plain";
}

std::string_view DecompressCommand(CompressionFormat format) {
  switch (format) {
    case CompressionFormat::Gzip: return "zcat";
    case CompressionFormat::Xz: return "xzcat";
    case CompressionFormat::Bzip2: return "bzcat";
    case CompressionFormat::Zstd: return "zstdcat";
    case CompressionFormat::None: break;
  }
  return "cat";
}

std::vector<GzipLibrary> GzipLibraries() {
  if (KOLV_HAVE_ISAL) return {GzipLibrary::Isal, GzipLibrary::Zlib};
  return {GzipLibrary::Zlib};
}

std::string_view LibraryName(GzipLibrary library) { return library == GzipLibrary::Isal ? "ISA-L" : "zlib"; }

bool CanDecompress(CompressionFormat format) {
  switch (format) {
    case CompressionFormat::Gzip: return true;
    case CompressionFormat::Xz: return KOLV_HAVE_XZ;
    case CompressionFormat::Bzip2: return KOLV_HAVE_BZIP2;
    case CompressionFormat::Zstd: return KOLV_HAVE_ZSTD;
    case CompressionFormat::None: break;
  }
  return false;
}

Decompressor::Decompressor(CompressionFormat format, ByteInput& input, std::string_view head, GzipLibrary gzip)
    : format_(format), input_(input), codec_(MakeCodec(format, gzip)), capacity_(std::max(kInputSize, head.size())) {
  // On a page: the refills read from the buffer's start on, and a read
  // 1 to 31 bytes past a page start is cut short (ReadSizeAt), so that a
  // refill that wants a byte would take 16 each time.
  buffer_.reset(new (std::align_val_t{kPageSize}) unsigned char[capacity_]);
  std::copy(head.begin(), head.end(), buffer_.get());
  end_ = head.size();
}

Decompressor::~Decompressor() = default;

void Decompressor::PageDelete::operator()(unsigned char* bytes) const {
  operator delete[](bytes, std::align_val_t{kPageSize});
}

size_t Decompressor::Read(unsigned char* into, size_t capacity) {
  while (!finished_) {
    if (betweenStreams_) {
      StartNextStreamOrFinish();
      continue;
    }
    if (begin_ == end_) FillTo(1);
    const CodecStep step = codec_->Decode(buffer_.get() + begin_, end_ - begin_, into, capacity);
    begin_ += step.consumed;
    betweenStreams_ = step.streamEnded;
    if (step.produced > 0) return step.produced;
    if (step.streamEnded || step.consumed > 0) continue;
    // Nothing taken and nothing made: the decoder waits for bytes that
    // do not come, so the data stops inside a stream.
    if (inputEnded_) throw DecompressionFault{DecompressionFault::Kind::Truncated, {}};
    if (end_ - begin_ == capacity_) throw DecompressionFault{DecompressionFault::Kind::Damaged, {}};
    FillTo(end_ - begin_ + 1);
  }
  return 0;
}

void Decompressor::StartNextStreamOrFinish() {
  FillTo(kLongestMagic);
  const FormatMatch next = MatchFormat(format_, buffer_.get() + begin_, end_ - begin_);
  if (next == FormatMatch::Yes) {
    codec_->Restart();
    betweenStreams_ = false;
    return;
  }
  if (next == FormatMatch::NeedMore && begin_ < end_) throw DecompressionFault{DecompressionFault::Kind::Truncated, {}};
  finished_ = true;
  trailingIgnored_ = !RestIsZeroBytes();
}

// Until at least `wanted` unused bytes are buffered or the input has ended.
void Decompressor::FillTo(size_t wanted) {
  if (begin_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  while (end_ < wanted && !inputEnded_) {
    const size_t got = input_.ReadInput(buffer_.get() + end_, capacity_ - end_);
    if (got == 0) inputEnded_ = true;
    end_ += got;
  }
}

bool Decompressor::RestIsZeroBytes() {
  for (;;) {
    if (std::any_of(buffer_.get() + begin_, buffer_.get() + end_, [](unsigned char b) { return b != 0; })) return false;
    begin_ = end_ = 0;
    if (inputEnded_) return true;
    FillTo(1);
  }
}

}  // namespace kolv
