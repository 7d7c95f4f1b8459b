// The log reader. Each block read is marked once where its bytes below 0x20
// stand, and lines are cut out of it along those marks; a line that runs over the end of
// the block goes on in the next one, whose read reports its progress at the
// moment the line needs its first byte, as a byte-by-byte reader would.
#include "log/log_reader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <string_view>

#include "log/line_marks_internal.h"
#include "text/byte_masks.h"

namespace kolv {
namespace {

using line_marks::LastMarkIn;
using line_marks::NextMarkFrom;

// The block's bits out of marks the source made for a larger piece: the
// block's first bit lies anywhere in a word, so every word is put together
// from two.
void CopyLineEnds(const uint64_t* controls, size_t firstBit, uint64_t* bits) {
  const uint64_t* from = controls + firstBit / 64;
  const unsigned shift = firstBit % 64;
  if (shift == 0) {
    std::memcpy(bits, from, kLogBlockSize / 8);
    return;
  }
  for (size_t word = 0; word < kLogBlockSize / 64; ++word) bits[word] = from[word] >> shift | from[word + 1] << (64 - shift);
}

// The candidate text as it is.
constexpr ThreeBytes Exactly(std::string_view text) {
  return {
      {static_cast<unsigned char>(text[0]), static_cast<unsigned char>(text[1]), static_cast<unsigned char>(text[2])},
      {0, 0, 0}};
}

// Two candidate texts that differ only in one bit of their first byte: with
// that bit set in every byte compared, one text finds both, and no third
// (only two bytes become the same byte with one bit set).
constexpr ThreeBytes EitherOf(std::string_view a, std::string_view b) {
  ThreeBytes either = Exactly(a);
  either.fold[0] = static_cast<unsigned char>(a[0] ^ b[0]);
  either.text[0] = static_cast<unsigned char>(a[0] | b[0]);
  return either;
}

constexpr bool DifferInOneBitOfTheFirstByte(std::string_view a, std::string_view b) {
  return std::has_single_bit(static_cast<unsigned>(static_cast<unsigned char>(a[0] ^ b[0]))) &&
         a.substr(1) == b.substr(1);
}

}  // namespace

void MarkLogBytes(const unsigned char* bytes, size_t words, uint64_t* const planes[kMarkPlanes]) {
  static_assert(kMarkPlanes == 2);
  static_assert(std::size(kCandidateTexts) == 3);
  static_assert(DifferInOneBitOfTheFirstByte(kCandidateTexts[1], kCandidateTexts[2]));
  static constexpr ThreeBytes kCall = Exactly(kCandidateTexts[0]);
  static constexpr ThreeBytes kSentOrReceived = EitherOf(kCandidateTexts[1], kCandidateTexts[2]);
  MarkBelowAndTextStarts(bytes, words, 0x20, kCall, kSentOrReceived, planes[0], planes[1]);
}

LogReader::LogReader(LogBlocks& source, ProgressSink& progress)
    : source_(source),
      progress_(progress),
      block_(ownBlock_),
      firstLineAt_(static_cast<size_t>(source.LinesStartAt() % kLogBlockSize)) {
  lineEnds_[kLogBlockSize / 64] = ~uint64_t{0};
  lineEnds_[kLogBlockSize / 64 + 1] = ~uint64_t{0};
  candidates_[kLogBlockSize / 64] = 1;
  std::memset(ownBlock_, 0, sizeof ownBlock_);
  // The blocks in front of the first one, as a reading from the log's first
  // byte would have reported them, one by one.
  const uint64_t passedOver = source.LinesStartAt() - firstLineAt_;
  for (uint64_t position = kLogBlockSize; position <= passedOver; position += kLogBlockSize) {
    progress_.BlockRead(position);
  }
}

// The reader is put in the state where the other reading left off by a
// block made up for it, so that it reads on with the steps it always
// takes. Only where its bytes lead matters: an open line's characters
// followed by the next block's bytes, or by a zero byte where the block was
// read short; a line end in front of what follows where the reading was
// passing over line ends; nothing but what follows otherwise. The zero
// bytes of a short block, which end lines, need not be as many as there
// were: only where they end does the next block start.
LogReader::LogReader(LogBlocks& source, ProgressSink& progress, const ReadingLeftOff& leftOff)
    : LogReader(source, progress) {
  const std::string_view open = leftOff.openLine.substr(0, kMaxLineLength);
  size_t made = 0;  // the made-up bytes, in front of the block's end or of a zero byte
  if (leftOff.phase == LinePhase::InLine) {
    made = open.size();
  } else if (leftOff.phase == LinePhase::SkippingLineEnds) {
    made = 1;
  }
  // Behind a whole block, the made-up bytes end the block; behind a short
  // one, a zero byte follows them.
  const size_t start = leftOff.blockFill == 0 ? kLogBlockSize - made : 0;
  if (leftOff.phase == LinePhase::InLine) std::memcpy(ownBlock_ + start, open.data(), made);
  if (leftOff.phase == LinePhase::SkippingLineEnds) ownBlock_[start] = '\n';
  if (leftOff.phase == LinePhase::BetweenLines && leftOff.blockFill == 0) ownBlock_[kLogBlockSize - 1] = leftOff.lastByte;
  uint64_t* const planes[kMarkPlanes] = {lineEnds_, candidates_};
  MarkLogBytes(ownBlock_, kLogBlockSize / 64, planes);
  blockPos_ = start;
  blockFill_ = leftOff.blockFill == 0 ? kLogBlockSize : start + made;
}

bool LogReader::LogAtEnd() {
  // While the block holds unread bytes the log cannot have ended: no need
  // to ask the system for position and size.
  if (blockPos_ < blockFill_) return false;
  return source_.AtEnd();
}

inline size_t LogReader::FindLineEnd(size_t from) const {
  if (from >= kLogBlockSize) return kLogBlockSize;
  // Most lines end within 128 bytes: the marks of those bytes, put together
  // from three words, answer without a loop.
  const size_t word = from / 64;
  const unsigned shift = from % 64;
  auto window = [&](size_t at) {  // the 64 marks from bit shift of word `at` on
    return lineEnds_[at] >> shift | (lineEnds_[at + 1] << 1) << (63 - shift);
  };
  const uint64_t near = window(word);
  const uint64_t far = window(word + 1);
  if ((near | far) != 0) {
    return near != 0 ? from + static_cast<size_t>(std::countr_zero(near))
                     : from + 64 + static_cast<size_t>(std::countr_zero(far));
  }
  size_t next = word + 2;
  uint64_t bits = lineEnds_[next] & (~uint64_t{0} << shift);  // from + 128 on
  while (bits == 0) bits = lineEnds_[++next];
  return std::min(next * 64 + static_cast<size_t>(__builtin_ctzll(bits)), kLogBlockSize);
}

void LogReader::ReadNextBlock() {
  // The byte in front of the next block, as this reader has it: the last of
  // the block before (a zero byte behind a short block's data, and in front
  // of the first block).
  const unsigned char byteBefore = block_[kLogBlockSize - 1];
  const LogBlock read = source_.ReadBlock(kLogBlockSize);
  blockFill_ = read.size;
  if (read.size == kLogBlockSize) {
    block_ = read.data;
  } else {
    // Behind the data the block reads as zero bytes, as if cleared before the read.
    std::memcpy(ownBlock_, read.data, read.size);
    std::memset(ownBlock_ + read.size, 0, kLogBlockSize - read.size);
    block_ = ownBlock_;
  }
  if (read.size == kLogBlockSize && read.marks[0] != nullptr) {
    CopyLineEnds(read.marks[0], read.firstBit, lineEnds_);
    CopyLineEnds(read.marks[1], read.firstBit, candidates_);
  } else {
    uint64_t* const planes[kMarkPlanes] = {lineEnds_, candidates_};
    MarkLogBytes(block_, kLogBlockSize / 64, planes);
  }
  lineBreakAt_ = LineBreakAtJoint(read.jointAt, byteBefore);
  if (lineBreakAt_ != kNoJoint) lineEnds_[lineBreakAt_ / 64] |= uint64_t{1} << (lineBreakAt_ % 64);
  progress_.BlockRead(source_.Position());
  // The first block may begin in front of the first line to be read.
  blockPos_ = firstLineAt_;
  firstLineAt_ = 0;
}

// The first log's last line ends at the joint with no byte of its own,
// unless a byte on either side of the joint ends it already: the last of
// the first log, or the first of the second.
size_t LogReader::LineBreakAtJoint(size_t jointAt, unsigned char byteBefore) const {
  if (jointAt >= blockFill_) return kNoJoint;
  const unsigned char lastOfFirst = jointAt > 0 ? block_[jointAt - 1] : byteBefore;
  return lastOfFirst >= 0x20 && block_[jointAt] >= 0x20 ? jointAt : kNoJoint;
}

unsigned char LogReader::ReadLogByte() {
  if (blockPos_ >= kLogBlockSize) ReadNextBlock();
  return block_[blockPos_++];
}

std::string_view LogReader::ReadLogLine() {
  unsigned char first = ReadLogByte();
  while (first == '\r' || first == '\n') first = ReadLogByte();
  if (first < 0x20) return {line_, 0};
  const size_t start = blockPos_ - 1;
  size_t end = FindLineEnd(blockPos_);
  if (end < kLogBlockSize && end - start <= kMaxLineLength) {
    // The common case: the whole line lies in the block; hand out a view of it.
    PassLineEnd(end);
    return {reinterpret_cast<const char*>(block_ + start), end - start};
  }
  size_t length = 0;
  blockPos_ = start;
  for (;;) {
    end = FindLineEnd(blockPos_);
    const size_t copied = std::min(end - blockPos_, kMaxLineLength - length);
    std::memcpy(line_ + length, block_ + blockPos_, copied);
    length += copied;
    if (end < kLogBlockSize) {
      PassLineEnd(end);
      return {line_, length};
    }
    // The line goes on in the next block.
    blockPos_ = kLogBlockSize;
    ReadNextBlock();
  }
}

}  // namespace kolv
