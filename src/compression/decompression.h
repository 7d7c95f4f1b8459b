// Compressed logs: which format the first bytes of a log announce, and a
// reader that hands out the decompressed bytes of one or more concatenated
// streams of that format. The raw bytes come through ByteInput, so nothing
// here knows where they are read from.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "compression/decompression_fault.h"
#include "platform/read_size.h"

namespace kolv {

enum class CompressionFormat { None, Gzip, Xz, Bzip2, Zstd };

enum class FormatMatch { No, NeedMore, Yes };

// Enough bytes to tell every format apart from a plain log.
inline constexpr size_t kLongestMagic = 10;

// Whether bytes, the first of a log or of a stream, begin data of the
// format; NeedMore when they are too few to tell but fit it so far.
FormatMatch MatchFormat(CompressionFormat format, const unsigned char* bytes, size_t size);

// The format whose data the bytes begin; NeedMore (as `undecided`) when more
// bytes could still make them the start of one; None for a plain log.
CompressionFormat DetectCompression(const unsigned char* bytes, size_t size, bool& undecided);

std::string_view FormatName(CompressionFormat format);
// The command that writes the decompressed data to standard output.
std::string_view DecompressCommand(CompressionFormat format);
// False when this build was made without the library for the format.
bool CanDecompress(CompressionFormat format);
// The formats this build decompresses, in the order formats are detected.
std::vector<CompressionFormat> DecompressibleFormats();
// The suffixes of compressed files, one a format, as their tools name them
// (".gz"), in the order formats are detected.
std::vector<std::string_view> CompressedFileSuffixes();

// The libraries this build decodes gzip with, the one it uses first: ISA-L
// where the build found it (it inflates about three times as fast), and
// zlib always.
enum class GzipLibrary { Isal, Zlib };
std::vector<GzipLibrary> GzipLibraries();
std::string_view LibraryName(GzipLibrary library);

// Where the compressed bytes come from.
class ByteInput {
 public:
  virtual ~ByteInput() = default;
  // Up to capacity bytes; 0 at the end. May throw, and the exception passes
  // through the decompressor unchanged.
  virtual size_t ReadInput(unsigned char* into, size_t capacity) = 0;
};

class StreamCodec;

class Decompressor {
 public:
  // `head` holds bytes already taken from input, to be decompressed first.
  // gzip: the library that decodes it (tests hold one against the other).
  Decompressor(CompressionFormat format, ByteInput& input, std::string_view head,
               GzipLibrary gzip = GzipLibraries().front());
  ~Decompressor();
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;

  // Up to capacity decompressed bytes; 0 once the data has ended. Throws
  // DecompressionFault.
  size_t Read(unsigned char* into, size_t capacity);
  // Bytes after the last stream that were neither data of the format nor
  // zero bytes were left unread.
  bool TrailingBytesIgnored() const { return trailingIgnored_; }

 private:
  void StartNextStreamOrFinish();
  void FillTo(size_t wanted);
  bool RestIsZeroBytes();

  CompressionFormat format_;
  ByteInput& input_;
  std::unique_ptr<StreamCodec> codec_;
  PageAlignedBytes buffer_;
  size_t capacity_;
  size_t begin_ = 0;
  size_t end_ = 0;
  bool inputEnded_ = false;
  bool betweenStreams_ = true;
  bool finished_ = false;
  bool trailingIgnored_ = false;
};

}  // namespace kolv
