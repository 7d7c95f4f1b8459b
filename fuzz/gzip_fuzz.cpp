// gzip data of any shape through every library the build decodes gzip with
// (ISA-L and zlib): where one reads the data whole, the others must too, to
// the same bytes and with the same word on what follows the last member;
// where one refuses it, so must the others. Any disagreement aborts with a
// message that names it, but one: deflate leaves open whether a Huffman code
// may be incomplete, and zlib refuses such a block while ISA-L decodes it;
// the member's checksum and length still hold ISA-L's bytes to account. The first input byte sets the size of the pieces
// the compressed bytes arrive in; the rest is the data.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "compression/decompression.h"
#include "support/piece_input.h"

namespace {

using kolv::test::PieceInput;

struct Outcome {
  bool refused = false;
  std::string detail;  // the library's words, when it refused
  std::string bytes;  // when read whole
  bool trailingIgnored = false;
};

// Decompressed bytes beyond this are not compared: a few bytes of input can
// stand for gigabytes of output.
constexpr size_t kMostOutput = size_t{1} << 24;

Outcome Decompress(kolv::GzipLibrary library, std::string_view data, size_t piece) {
  PieceInput input(std::string(data), piece);
  Outcome outcome;
  try {
    kolv::Decompressor decompressor(kolv::CompressionFormat::Gzip, input, {}, library);
    unsigned char buffer[4096];
    while (const size_t got = decompressor.Read(buffer, sizeof buffer)) {
      if (outcome.bytes.size() < kMostOutput) outcome.bytes.append(reinterpret_cast<const char*>(buffer), got);
    }
    outcome.trailingIgnored = decompressor.TrailingBytesIgnored();
  } catch (const kolv::DecompressionFault& fault) {
    outcome.refused = true;
    outcome.detail = fault.detail;
    outcome.bytes.clear();
  }
  return outcome;
}

// zlib's refusal of a block whose Huffman code is incomplete (or
// oversubscribed: ISA-L refuses those too, so they never come here).
bool ZlibRefusesAnIncompleteCode(kolv::GzipLibrary library, const Outcome& outcome) {
  if (library != kolv::GzipLibrary::Zlib || !outcome.refused) return false;
  for (const char* words : {"invalid code lengths set", "invalid literal/lengths set", "invalid distances set"}) {
    if (outcome.detail == words) return true;
  }
  return false;
}

[[noreturn]] void Fail(kolv::GzipLibrary a, kolv::GzipLibrary b, const char* what) {
  std::fprintf(stderr, "\n*** gzip libraries disagree (%s against %s): %s\n", std::string(LibraryName(a)).c_str(),
               std::string(LibraryName(b)).c_str(), what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t piece = data[0] == 0 ? size_t{1} << 16 : data[0];
  // Every input is gzip data here: the format is told by the caller.
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::vector<kolv::GzipLibrary> libraries = kolv::GzipLibraries();
  const Outcome first = Decompress(libraries.front(), bytes, piece);
  for (size_t i = 1; i < libraries.size(); ++i) {
    const Outcome other = Decompress(libraries[i], bytes, piece);
    if (ZlibRefusesAnIncompleteCode(libraries[i], other) || ZlibRefusesAnIncompleteCode(libraries.front(), first)) {
      continue;
    }
    if (other.refused != first.refused) Fail(libraries.front(), libraries[i], "one refuses what the other reads");
    if (other.bytes != first.bytes) Fail(libraries.front(), libraries[i], "the bytes differ");
    if (other.trailingIgnored != first.trailingIgnored) {
      Fail(libraries.front(), libraries[i], "one ignores bytes after the data, the other does not");
    }
  }
  return 0;
}
