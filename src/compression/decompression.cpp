// The formats in one table (signatures, name, command, codec), and the walk
// through concatenated streams: a stream's end is followed by the next
// stream, by nothing, by zero bytes (padding, passed over in silence) or by
// other bytes, which are left unread as the decompressing commands leave them.
#include "compression/decompression.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "compression/stream_codec.h"

namespace kolv {
namespace {

constexpr size_t kInputSize = size_t{1} << 16;

// A signature: byte i lies between low[i] and high[i], for the first
// `length` bytes; a length of 0 is no signature.
struct Signature {
  size_t length = 0;
  std::array<uint8_t, kLongestMagic> low{};
  std::array<uint8_t, kLongestMagic> high{};
};

template <size_t N>
constexpr Signature Between(const uint8_t (&low)[N], const uint8_t (&high)[N]) {
  static_assert(N <= kLongestMagic);
  Signature signature{N};
  for (size_t i = 0; i < N; ++i) {
    signature.low[i] = low[i];
    signature.high[i] = high[i];
  }
  return signature;
}

template <size_t N>
constexpr Signature Exact(const uint8_t (&bytes)[N]) {
  return Between(bytes, bytes);
}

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

using CodecMaker = std::unique_ptr<StreamCodec> (*)();

// A format whose library this build lacks has no codec.
#if KOLV_HAVE_XZ
constexpr CodecMaker kXzCodec = MakeXzCodec;
#else
constexpr CodecMaker kXzCodec = nullptr;
#endif
#if KOLV_HAVE_BZIP2
constexpr CodecMaker kBzip2Codec = MakeBzip2Codec;
#else
constexpr CodecMaker kBzip2Codec = nullptr;
#endif
#if KOLV_HAVE_ZSTD
constexpr CodecMaker kZstdCodec = MakeZstdCodec;
#else
constexpr CodecMaker kZstdCodec = nullptr;
#endif

// What the program knows of a format: adding one is adding its row here,
// its codec file and its library to the build.
struct FormatFacts {
  CompressionFormat format;
  std::string_view name;
  std::string_view command;  // writes the decompressed data to standard output
  std::string_view suffix;   // of a file in the format, as its usual tool names it
  std::array<Signature, 2> signatures;
  CodecMaker codec;  // nullptr: this build cannot read the format
};

// In the order a log's first bytes are held against them. gzip's codec is
// zlib's, which every build has; where ISA-L is found it decodes in its place
// (GzipLibraries).
constexpr FormatFacts kFormats[] = {
    {CompressionFormat::Gzip, "gzip", "zcat", ".gz", {Exact({0x1F, 0x8B})}, MakeGzipCodec},
    {CompressionFormat::Xz, "xz", "xzcat", ".xz", {Exact({0xFD, '7', 'z', 'X', 'Z', 0x00})}, kXzCodec},
    // "BZh", the block size digit, then the magic of a first block or of the
    // end of an empty stream: a text that merely starts with "BZh" is no bzip2.
    {CompressionFormat::Bzip2,
     "bzip2",
     "bzcat",
     ".bz2",
     {Between({'B', 'Z', 'h', '1', 0x31, 0x41, 0x59, 0x26, 0x53, 0x59},
              {'B', 'Z', 'h', '9', 0x31, 0x41, 0x59, 0x26, 0x53, 0x59}),
      Between({'B', 'Z', 'h', '1', 0x17, 0x72, 0x45, 0x38, 0x50, 0x90},
              {'B', 'Z', 'h', '9', 0x17, 0x72, 0x45, 0x38, 0x50, 0x90})},
     kBzip2Codec},
    // A frame, or a skippable frame (magic 0x184D2A50 to 0x184D2A5F).
    {CompressionFormat::Zstd,
     "zstd",
     "zstdcat",
     ".zst",
     {Exact({0x28, 0xB5, 0x2F, 0xFD}), Between({0x50, 0x2A, 0x4D, 0x18}, {0x5F, 0x2A, 0x4D, 0x18})},
     kZstdCodec},
};

// The row of a format; nullptr for a plain log.
const FormatFacts* FactsOf(CompressionFormat format) {
  for (const FormatFacts& facts : kFormats) {
    if (facts.format == format) return &facts;
  }
  return nullptr;
}

FormatMatch MatchSignature(const Signature& signature, const unsigned char* bytes, size_t size) {
  for (size_t i = 0; i < std::min(size, signature.length); ++i) {
    if (bytes[i] < signature.low[i] || bytes[i] > signature.high[i]) return FormatMatch::No;
  }
  return size >= signature.length ? FormatMatch::Yes : FormatMatch::NeedMore;
}

std::unique_ptr<StreamCodec> MakeCodec(CompressionFormat format, GzipLibrary gzip) {
  if (format == CompressionFormat::Gzip && gzip == GzipLibrary::Isal) {
#if KOLV_HAVE_ISAL
    return MakeGzipIsalCodec();
#else
    return nullptr;
#endif
  }
  const FormatFacts* facts = FactsOf(format);
  return facts != nullptr && facts->codec != nullptr ? facts->codec() : nullptr;
}

}  // namespace

FormatMatch MatchFormat(CompressionFormat format, const unsigned char* bytes, size_t size) {
  const FormatFacts* facts = FactsOf(format);
  FormatMatch best = FormatMatch::No;
  if (facts == nullptr) return best;
  for (const Signature& signature : facts->signatures) {
    if (signature.length > 0) best = std::max(best, MatchSignature(signature, bytes, size));
  }
  return best;
}

CompressionFormat DetectCompression(const unsigned char* bytes, size_t size, bool& undecided) {
  undecided = false;
  for (const FormatFacts& facts : kFormats) {
    const FormatMatch match = MatchFormat(facts.format, bytes, size);
    if (match == FormatMatch::Yes) return facts.format;
    if (match == FormatMatch::NeedMore) undecided = true;
  }
  return CompressionFormat::None;
}

std::string_view FormatName(CompressionFormat format) {
  const FormatFacts* facts = FactsOf(format);
  return facts != nullptr ? facts->name : "plain";
}

std::string_view DecompressCommand(CompressionFormat format) {
  const FormatFacts* facts = FactsOf(format);
  return facts != nullptr ? facts->command : "cat";
}

std::vector<std::string_view> CompressedFileSuffixes() {
  std::vector<std::string_view> suffixes;
  for (const FormatFacts& facts : kFormats) suffixes.push_back(facts.suffix);
  return suffixes;
}

bool CanDecompress(CompressionFormat format) {
  const FormatFacts* facts = FactsOf(format);
  return facts != nullptr && facts->codec != nullptr;
}

std::vector<CompressionFormat> DecompressibleFormats() {
  std::vector<CompressionFormat> formats;
  for (const FormatFacts& facts : kFormats) {
    if (facts.codec != nullptr) formats.push_back(facts.format);
  }
  return formats;
}

std::vector<GzipLibrary> GzipLibraries() {
  if (KOLV_HAVE_ISAL) return {GzipLibrary::Isal, GzipLibrary::Zlib};
  return {GzipLibrary::Zlib};
}

std::string_view LibraryName(GzipLibrary library) { return library == GzipLibrary::Isal ? "ISA-L" : "zlib"; }

Decompressor::Decompressor(CompressionFormat format, ByteInput& input, std::string_view head, GzipLibrary gzip)
    : format_(format), input_(input), codec_(MakeCodec(format, gzip)), capacity_(std::max(kInputSize, head.size())) {
  // On a page: the refills read from the buffer's start on, and a read
  // 1 to 31 bytes past a page start is cut short (ReadSizeAt), so that a
  // refill that wants a byte would take 16 each time.
  buffer_ = NewPageAlignedBytes(capacity_);
  std::copy(head.begin(), head.end(), buffer_.get());
  end_ = head.size();
}

Decompressor::~Decompressor() = default;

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
