// Compressed data told apart from plain logs by its first bytes, and read
// back whole: concatenated streams, padding and trailing bytes, truncated
// and damaged data, for every format this build can read.
#include "compression/decompression.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/compressed.h"
#include "support/piece_input.h"
#include "support/run_texts.h"

namespace kolv {
namespace {

using test::Compress;
using test::AllCompressions;
using test::CompressionCase;
using test::ReadableCompressions;

using test::PieceInput;

// What one full read gave. `bytes` keeps what came out before a fault, so a test can check the
// data and the fault together.
struct Outcome {
  std::string bytes;
  bool trailingIgnored = false;
  bool faulted = false;
  // Zero-initialised, so it names some kind even when nothing failed: it means something only
  // where `faulted` is true.
  DecompressionFault::Kind fault{};
  std::string detail;
};

// Everything the decompressor hands out, read in pieces of `outPiece` bytes.
Outcome DecompressAll(CompressionFormat format, const std::string& data, size_t inPiece, size_t outPiece = 4096,
                      GzipLibrary gzip = GzipLibraries().front()) {
  // Declared before the decompressor that reads from it, so it is destroyed after it.
  PieceInput input(data, inPiece);
  Decompressor decompressor(format, input, {}, gzip);
  Outcome outcome;
  std::vector<unsigned char> buffer(outPiece);
  // Read returning 0 ends the loop. Each piece is appended before the next Read, so a fault thrown
  // later loses none of the earlier pieces. An exception of another type passes through to the
  // test.
  try {
    while (const size_t got = decompressor.Read(buffer.data(), buffer.size())) outcome.bytes.append(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got));
  } catch (const DecompressionFault& fault) {
    outcome.faulted = true;
    outcome.fault = fault.kind;
    outcome.detail = fault.detail;
  }
  // Asked only once reading has stopped, since the bytes behind the last stream are met last. It
  // is asked after a fault too.
  outcome.trailingIgnored = decompressor.TrailingBytesIgnored();
  return outcome;
}

// Takes int so that values above 0x7F, such as 0x8B, can be listed without a narrowing error where
// char is signed. Zero bytes are kept, as they are appended one by one and not read from a C
// string.
std::string Bytes(std::initializer_list<int> values) {
  std::string text;
  for (int v : values) text += static_cast<char>(v);
  return text;
}

TEST(CompressionFormat, IsToldByTheFirstBytes) {
  struct Case {
    const char* what;
    std::string head;
    CompressionFormat format;
    // True where the head is still a proper beginning of some signature, so that more bytes could
    // change the answer: 0x1F alone is undecided, 0x1F followed by 'a' is settled as None.
    bool undecided;
  };
  // For bzip2 the signature takes ten bytes: "BZh", a digit from 1 to 9, and six bytes that open a
  // block or end an empty stream. A log line that happens to start with "BZh9" therefore falls out
  // at its fifth byte. The skippable frames of zstd begin with 0x50 to 0x5F, so 0x5A is inside the
  // range and 0x4F just below it.
  const std::vector<Case> cases = {
      {"a binkd log line", "+ 15 Mar 07:01:02 [77] call to 2:5020/52", CompressionFormat::None, false},
      {"no byte yet", "", CompressionFormat::None, true},
      {"gzip", Bytes({0x1F, 0x8B, 0x08, 0x00}), CompressionFormat::Gzip, false},
      {"the first byte of gzip alone", Bytes({0x1F}), CompressionFormat::None, true},
      {"0x1F followed by text", Bytes({0x1F, 'a'}), CompressionFormat::None, false},
      {"xz", Bytes({0xFD, '7', 'z', 'X', 'Z', 0x00, 0x00}), CompressionFormat::Xz, false},
      {"xz cut after five bytes", Bytes({0xFD, '7', 'z', 'X', 'Z'}), CompressionFormat::None, true},
      {"bzip2, first block", "BZh9" + Bytes({0x31, 0x41, 0x59, 0x26, 0x53, 0x59}), CompressionFormat::Bzip2, false},
      {"bzip2, empty stream", "BZh1" + Bytes({0x17, 0x72, 0x45, 0x38, 0x50, 0x90}), CompressionFormat::Bzip2, false},
      {"a text that begins with BZh9", "BZh9 is no compressed data", CompressionFormat::None, false},
      {"BZh with a block size of 0", "BZh0" + Bytes({0x31, 0x41, 0x59, 0x26, 0x53, 0x59}), CompressionFormat::None,
       false},
      {"bzip2 cut inside its block magic", "BZh9" + Bytes({0x31, 0x41}), CompressionFormat::None, true},
      {"zstd frame", Bytes({0x28, 0xB5, 0x2F, 0xFD, 0x00}), CompressionFormat::Zstd, false},
      {"zstd skippable frame", Bytes({0x5A, 0x2A, 0x4D, 0x18}), CompressionFormat::Zstd, false},
      {"0x4F 0x2A 0x4D 0x18 (below the skippable range)", Bytes({0x4F, 0x2A, 0x4D, 0x18}), CompressionFormat::None,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts as the opposite of what is expected, so a call that leaves the flag unset fails the
    // check below.
    bool undecided = !c.undecided;
    const auto* bytes = reinterpret_cast<const unsigned char*>(c.head.data());
    EXPECT_EQ(DetectCompression(bytes, c.head.size(), undecided), c.format);
    EXPECT_EQ(undecided, c.undecided);
  }
}

class Decompression : public ::testing::TestWithParam<CompressionCase> {};

// Every format this build reads; xz also as xz -T0 writes it for large
// logs, in many blocks, which the decoder spreads over threads.
std::vector<CompressionCase> DecompressionCases() {
  std::vector<CompressionCase> cases = ReadableCompressions();
  if (CanDecompress(CompressionFormat::Xz)) {
    // With -T2 xz cuts its input into blocks of the given size and records their sizes in the
    // block headers, which a threaded decoder needs. 300000 bytes at 16 KiB a block make 19
    // blocks.
    cases.push_back({CompressionFormat::Xz, "xz", ".xz", {"-T2", "--block-size=16KiB"}, "InBlocks"});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Formats, Decompression, ::testing::ValuesIn(DecompressionCases()),
                         [](const auto& instance) {
                           // Test names within a suite must be unique; the variant keeps the two
                           // xz cases apart.
                           return std::string(FormatName(instance.param.format)) + instance.param.variant;
                         });

const std::string& SampleLog() {
  // Built on the first call and shared by all tests; the reference stays valid until the program
  // ends.
  static const std::string log = test::LogOfSize(300000, "\r\n", test::kTrafficLines);
  return log;
}

TEST_P(Decompression, GivesBackTheBytesWhateverTheSizeOfThePieces) {
  const std::string data = Compress(GetParam(), SampleLog());
  // One byte at a time splits every signature, header and trailer across reads; `data.size()`
  // hands over everything at once.
  for (const size_t inPiece : {size_t{1}, size_t{7}, size_t{65536}, data.size()}) {
    SCOPED_TRACE("input in pieces of " + std::to_string(inPiece));
    // The 7-byte input is paired with output of a single byte per Read, so the decoder must hold
    // back decoded bytes between calls. The other sizes use a large output buffer.
    const Outcome outcome = DecompressAll(GetParam().format, data, inPiece, inPiece == 7 ? 1 : 262144);
    EXPECT_FALSE(outcome.faulted);
    EXPECT_FALSE(outcome.trailingIgnored);
    // Compared inside EXPECT_TRUE, so that a failure does not print two whole logs.
    EXPECT_TRUE(outcome.bytes == SampleLog());
  }
}

TEST_P(Decompression, ConcatenatedStreamsAndEmptyOnesReadAsOne) {
  const std::string first = SampleLog().substr(0, 100001);
  const std::string second = SampleLog().substr(100001);
  // The empty stream in the middle yields no bytes. If Read returned 0 at its end, the loop in
  // DecompressAll would stop there and `second` would be missing.
  const std::string data = Compress(GetParam(), first) + Compress(GetParam(), "") + Compress(GetParam(), second);
  const Outcome outcome = DecompressAll(GetParam().format, data, 4096);
  EXPECT_FALSE(outcome.faulted);
  EXPECT_TRUE(outcome.bytes == SampleLog());
}

TEST_P(Decompression, BytesAfterTheLastStream) {
  const std::string data = Compress(GetParam(), SampleLog());
  struct Case {
    const char* what;
    std::string tail;
    // False for zero bytes alone, which count as padding; true as soon as something else follows
    // the last stream, even behind zero bytes.
    bool ignoredWithWarning;
  };
  const std::vector<Case> cases = {
      {"zero bytes, as padding", std::string(1000, '\0'), false},
      {"text", "garbage\n", true},
      {"zero bytes, then text", std::string(100, '\0') + "x", true},
      // More zero bytes than the 64 KiB input buffer holds: the text is
      // found only by reading on past the bytes in hand.
      {"more zero bytes than a buffer holds, then text", std::string(100000, '\0') + "x", true},
      {"a plain log", SampleLog().substr(0, 5000), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome outcome = DecompressAll(GetParam().format, data + c.tail, 1000);
    EXPECT_FALSE(outcome.faulted);
    EXPECT_TRUE(outcome.bytes == SampleLog());
    EXPECT_EQ(outcome.trailingIgnored, c.ignoredWithWarning);
  }
}

TEST_P(Decompression, DataThatEndsEarlyIsTruncated) {
  const std::string data = Compress(GetParam(), SampleLog());
  const std::string magic = data.substr(0, 2);
  // The three cuts fall within the header, within the compressed content, and just before the last
  // byte, where the whole log may already have been handed out and only the end of the stream is
  // incomplete.
  for (const size_t cut : {size_t{2}, data.size() / 2, data.size() - 1}) {
    SCOPED_TRACE("cut after " + std::to_string(cut) + " of " + std::to_string(data.size()) + " bytes");
    const Outcome outcome = DecompressAll(GetParam().format, data.substr(0, cut), 4096);
    EXPECT_TRUE(outcome.faulted);
    EXPECT_EQ(outcome.fault, DecompressionFault::Kind::Truncated);
    // What came before the cut is handed out; the fault ends the data.
    EXPECT_TRUE(SampleLog().starts_with(outcome.bytes));
  }
  // The next stream's first byte alone is no trailing garbage either: the
  // data ends before the signature it begins is complete (for gzip, a lone
  // 0x1F).
  for (const std::string& next : {magic, magic.substr(0, 1)}) {
    SCOPED_TRACE("a complete stream, then the first " + std::to_string(next.size()) + " bytes of another");
    const Outcome outcome = DecompressAll(GetParam().format, data + next, 4096);
    EXPECT_TRUE(outcome.faulted);
    EXPECT_EQ(outcome.fault, DecompressionFault::Kind::Truncated);
    EXPECT_FALSE(outcome.trailingIgnored);
    EXPECT_TRUE(outcome.bytes == SampleLog());
  }
}

TEST_P(Decompression, DamagedDataIsRefused) {
  std::string data = Compress(GetParam(), SampleLog());
  // Bytes in the middle of the compressed data replaced, where every format
  // keeps compressed content guarded by a checksum.
  for (size_t i = data.size() / 2; i < data.size() / 2 + 16; ++i) data[i] = static_cast<char>(~data[i]);
  const Outcome outcome = DecompressAll(GetParam().format, data, 4096);
  EXPECT_TRUE(outcome.faulted);
  EXPECT_EQ(outcome.fault, DecompressionFault::Kind::Damaged);
  // The fault must come before the whole log has been handed out.
  EXPECT_LT(outcome.bytes.size(), SampleLog().size());
}

// The CRC-32 of gzip, bit by bit.
uint32_t Crc32(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (const char c : bytes) {
    // Without the cast a negative char would be sign-extended: 0x8B would become 0xFFFFFF8B and
    // disturb the upper 24 bits.
    crc ^= static_cast<unsigned char>(c);
    // `0u - (crc & 1u)` is all ones when the lowest bit is set and zero otherwise, so the
    // polynomial is applied only for a set bit, without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A gzip member as `member` (written by gzip from a pipe: flags 0, no
// optional fields) with the flags set and their fields put after the fixed
// ten bytes of the header; with a header checksum, `checksumDelta` is added
// to its right value.
std::string WithHeaderFields(const std::string& member, uint8_t flags, const std::string& fields,
                             bool headerChecksum = false, int checksumDelta = 0) {
  std::string header = member.substr(0, 10);
  // Byte 3 holds the flags; 0x02 announces the header checksum.
  header[3] = static_cast<char>(flags | (headerChecksum ? 0x02 : 0x00));
  header += fields;
  if (headerChecksum) {
    // Computed after the flags and fields are in place, because it covers them. Only the low 16
    // bits are stored, so the mask also wraps the delta: 0xFFFF plus 1 gives 0.
    const uint32_t crc = (Crc32(header) + static_cast<uint32_t>(checksumDelta)) & 0xFFFFu;
    // Low byte first: 0x1234 is written as 0x34, 0x12.
    header += Bytes({static_cast<int>(crc & 0xFF), static_cast<int>(crc >> 8)});
  }
  // The rest is still valid behind a changed header, since the trailer's checksum and length cover
  // only the uncompressed data.
  return header + member.substr(10);
}

// Works on its own copy, so one member can serve many cases. `from + count` must not exceed the
// size; nothing checks it.
std::string Flipped(std::string bytes, size_t from, size_t count) {
  for (size_t i = from; i < from + count; ++i) bytes[i] = static_cast<char>(~bytes[i]);
  return bytes;
}

// gzip data of every shape, read by each library this build decodes gzip
// with: each gives what the shape calls for, so that the two agree.
TEST(GzipLibraries, AgreeOnEveryShapeOfData) {
  // Relies on gzip being the first entry of the list.
  const CompressionCase gzip = AllCompressions()[0];
  const std::string& log = SampleLog();
  const std::string member = Compress(gzip, log);
  // The last eight bytes of a member are the CRC-32 and then the length, four bytes each: `size -
  // 8` is the first byte of the checksum, `size - 4` the first of the length.
  const size_t size = member.size();
  const std::string first = Compress(gzip, log.substr(0, 123457));
  const std::string rest = Compress(gzip, log.substr(123457));
  enum Result { Whole, WholeWithWarning, Truncated, Damaged };
  struct Case {
    const char* what;
    std::string data;
    Result result;
  };
  // Fields with zero bytes inside are given with their length, as a plain literal would end at the
  // first one: "binkd.log", "old" and their two terminators make 14. An extra field starts with
  // its own length, low byte first, so {4, 0} announces the four bytes after it.
  const std::vector<Case> cases = {
      {"one member", member, Whole},
      {"members around an empty one", first + Compress(gzip, "") + rest, Whole},
      {"zero bytes as padding", member + std::string(1000, '\0'), Whole},
      {"trailing text", member + "garbage\n", WholeWithWarning},
      {"a name and a comment in the header", WithHeaderFields(member, 0x18, std::string("binkd.log\0old\0", 14)), Whole},
      {"an extra field and a header checksum", WithHeaderFields(member, 0x04, Bytes({4, 0, 'K', 'V', 0, 0}), true),
       Whole},
      {"a member cut inside its header", member.substr(0, 5), Truncated},
      {"a member cut in the middle", member.substr(0, size / 2), Truncated},
      {"a member without the last byte of its length", member.substr(0, size - 1), Truncated},
      {"a member followed by a lone 0x1F byte", member + "\x1F", Truncated},
      {"a member followed by the first three bytes of another", member + member.substr(0, 3), Truncated},
      {"damaged compressed data", Flipped(member, size / 2, 16), Damaged},
      {"a wrong checksum of the data", Flipped(member, size - 8, 1), Damaged},
      {"a wrong length", Flipped(member, size - 4, 1), Damaged},
      {"a header checksum alone", WithHeaderFields(member, 0x00, "", true), Whole},
      {"an extra field alone", WithHeaderFields(member, 0x04, Bytes({4, 0, 'K', 'V', 0, 0})), Whole},
      {"a name and a header checksum", WithHeaderFields(member, 0x08, std::string("binkd.log\0", 10), true), Whole},
      {"a wrong header checksum", WithHeaderFields(member, 0x00, "", true, 1), Damaged},
      {"a header flag no gzip defines", WithHeaderFields(member, 0x20, ""), Damaged},
      {"a compression method other than deflate", member.substr(0, 2) + "\x07" + member.substr(3), Damaged},
      {"a damaged second member", first + Flipped(rest, rest.size() / 2, 16), Damaged},
  };
  for (const GzipLibrary library : GzipLibraries()) {
    for (const Case& c : cases) {
      // Pieces of 7 bytes split the ten-byte header and can split the trailer; 65536 bytes bring
      // both in far fewer reads.
      for (const size_t inPiece : {size_t{7}, size_t{65536}}) {
        SCOPED_TRACE(std::string(LibraryName(library)) + ", " + c.what + ", input in pieces of " +
                     std::to_string(inPiece));
        const Outcome outcome = DecompressAll(CompressionFormat::Gzip, c.data, inPiece, 4096, library);
        switch (c.result) {
          case Whole:
          case WholeWithWarning:
            EXPECT_FALSE(outcome.faulted) << outcome.detail;
            EXPECT_TRUE(outcome.bytes == log);
            EXPECT_EQ(outcome.trailingIgnored, c.result == WholeWithWarning);
            break;
          case Truncated:
          case Damaged:
            // Stops the test here when no fault came, since the kind checked next would then mean
            // nothing.
            ASSERT_TRUE(outcome.faulted);
            EXPECT_EQ(outcome.fault, c.result == Truncated ? DecompressionFault::Kind::Truncated
                                                           : DecompressionFault::Kind::Damaged);
            if (c.result == Truncated) {
              EXPECT_TRUE(log.starts_with(outcome.bytes));
            } else {
              // In the library's own words; what came before may be wrong already.
              EXPECT_NE(outcome.detail, "");
            }
            break;
        }
      }
    }
  }
}

}  // namespace
}  // namespace kolv
