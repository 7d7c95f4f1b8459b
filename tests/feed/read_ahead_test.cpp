// The marks that come with the blocks of a log read ahead in a thread of its
// own: each byte's marks are those of the byte itself, also in the last,
// partial word of a piece and in the bytes left over from one piece and
// moved in front of the next.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "feed/log_blocks.h"
#include "feed/log_opening.h"
#include "feed/log_opening_testing.h"
#include "support/process_runner.h"

namespace kolv {
namespace {

constexpr size_t kBlock = 4096;  // as the log reader asks

bool LineEnd(unsigned char byte) { return byte == '\n'; }
bool Digit(unsigned char byte) { return byte >= '0' && byte <= '9'; }

// Plane 0 marks the line ends, plane 1 the digits; every word is written whole.
void MarkLineEndsAndDigits(const unsigned char* bytes, size_t words, uint64_t* const planes[kMarkPlanes]) {
  for (size_t word = 0; word < words; ++word) {
    uint64_t ends = 0, digits = 0;
    for (unsigned bit = 0; bit < 64; ++bit) {
      ends |= uint64_t{LineEnd(bytes[word * 64 + bit])} << bit;
      digits |= uint64_t{Digit(bytes[word * 64 + bit])} << bit;
    }
    planes[0][word] = ends;
    planes[1][word] = digits;
  }
}

bool Marked(const LogBlock& block, size_t plane, size_t i) {
  const size_t bit = block.firstBit + i;
  return ((block.marks[plane][bit / 64] >> (bit % 64)) & 1) != 0;
}

// Pieces whose size is no multiple of a word, so that every piece ends in
// a partial word and every block begins with bytes left over from the
// piece before. Blocks handed out once the thread has stopped come unmarked
// (the reader marks them itself).
TEST(ReadAhead, EveryMarkedBlockCarriesTheMarksOfItsOwnBytes) {
  test::ScratchDir dir;
  const std::string path = dir.File("binkd.log");
  // Lines of many lengths, so that a mark left from another piece differs.
  std::string bytes;
  for (size_t line = 0; bytes.size() < 60000; ++line) {
    bytes += std::string(line * 7 % 61, 'x') + std::to_string(line) + "\n";
  }
  test::WriteFileBytes(path, bytes);
  for (const size_t pieceSize : {size_t{100}, size_t{1000}}) {
    SCOPED_TRACE("pieces of " + std::to_string(pieceSize) + " bytes");
    const std::unique_ptr<LogBlocks> source =
        OpenLogBlocks(path, "kolvos2", MarkLineEndsAndDigits, {pieceSize, ReadingThread::Always});
    size_t position = 0, checked = 0, wrong = 0, firstWrong = 0;
    while (!source->AtEnd()) {
      const LogBlock block = source->ReadBlock(kBlock);
      ASSERT_GT(block.size, 0u);
      for (size_t i = 0; block.marks[0] != nullptr && i < block.size; ++i) {
        ++checked;
        if (Marked(block, 0, i) != LineEnd(block.data[i]) || Marked(block, 1, i) != Digit(block.data[i])) {
          if (wrong++ == 0) firstWrong = position + i;
        }
      }
      position += block.size;
    }
    EXPECT_EQ(position, bytes.size());
    EXPECT_GT(checked, bytes.size() / 2) << "too few blocks came marked";
    EXPECT_EQ(wrong, 0u) << "bytes with wrong marks, the first at " << firstWrong;
  }
}

}  // namespace
}  // namespace kolv
