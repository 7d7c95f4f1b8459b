// Reads the binkd log in 4096-byte blocks and hands it out one line at a
// time. Every byte below 0x20 ends a line, and so does the joint of two
// logs read as one where the first leaves its last line open; runs of CR
// and LF are skipped; the bytes behind the data of the last block read as
// zero. After every block read, the position is reported to a progress
// sink. Lines that hold none of the texts a counted line holds can be passed
// over without being cut out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "feed/log_block.h"
#include "feed/log_blocks.h"
#include "log/line_marks_internal.h"
#include "log/progress_sink.h"
#include "text/short_string.h"

namespace kolv {

inline constexpr size_t kMaxLineLength = kShortStringLength;

// Every counted line holds one of these texts: a line without any of them
// may be passed over.
inline constexpr std::string_view kCandidateTexts[] = {"] c", "d: ", "t: "};

// Where a reading of the log stands between two bytes: between two lines
// (behind a byte that ended a line, or at the start), skipping the CR and
// LF bytes in front of a line's first character, or inside a line (behind
// one of its characters).
enum class LinePhase : uint8_t { BetweenLines, SkippingLineEnds, InLine };

// Where another reading of the same log left off, for a reader that goes on
// from there: the phase behind the last byte taken, the first 255
// characters of the line that was open there, how many bytes of the
// current block had been read (1 to 4095; 0 when the last block read was
// whole and every byte of it taken), and the last byte taken.
struct ReadingLeftOff {
  LinePhase phase = LinePhase::BetweenLines;
  std::string_view openLine;
  size_t blockFill = 0;
  unsigned char lastByte = 0;
};

// The log's byte marking (see ByteMarking): plane 0 marks the bytes below
// 0x20, which end lines; plane 1 the first byte of each candidate text.
void MarkLogBytes(const unsigned char* bytes, size_t words, uint64_t* const planes[kMarkPlanes]);

class LogReader {
 public:
  // Reports the blocks in front of the source's first line as read (see
  // LogBlocks::LinesStartAt).
  LogReader(LogBlocks& source, ProgressSink& progress);
  // Goes on where another reading left off: the source's next block is the
  // one behind the block that reading read last, which reported its
  // progress (so does a block read short, whose zero bytes are still to
  // come).
  LogReader(LogBlocks& source, ProgressSink& progress, const ReadingLeftOff& leftOff);

  bool LogAtEnd();
  // The next line, valid until the next call; at most 255 characters (the
  // rest of a longer line is dropped up to the byte that ends it). At least
  // kScanSlack readable bytes follow the line in memory, for scans 64 bytes
  // at a time.
  std::string_view ReadLogLine();
  // Moves over the whole lines of the current block in front of the next
  // candidate text, as if they had been read; never into the next block, so
  // no progress report and no question to the source come earlier than they
  // would by reading those lines.
  void SkipLinesWithoutCandidates();

 private:
  unsigned char ReadLogByte();
  void ReadNextBlock();
  // Where a line ends at the joint of two logs in the block just read; byteBefore:
  // the byte in front of the block. kNoJoint for none.
  size_t LineBreakAtJoint(size_t jointAt, unsigned char byteBefore) const;
  // Moves past the end of the line at `end`: the byte there, or none where
  // the line ends at the joint of two logs.
  void PassLineEnd(size_t end);
  // Index of the first byte below 0x20 in the block at or after from, or kLogBlockSize.
  [[gnu::always_inline]] size_t FindLineEnd(size_t from) const;

  LogBlocks& source_;
  ProgressSink& progress_;
  // The current block: a full block is read where the source holds it; a
  // short one is copied into ownBlock_, where zero bytes follow its data.
  const unsigned char* block_;
  alignas(64) unsigned char ownBlock_[kLogBlockSize + kScanSlack];
  // Bit i: byte i of the block is below 0x20. Two words of set bits follow,
  // so that the end of the block reads as a line end wherever a look at the
  // next 128 bytes starts.
  uint64_t lineEnds_[kLogBlockSize / 64 + 2] = {};
  // Bit i: a candidate text starts at byte i of the block (exact wherever
  // the text lies wholly in the block). The bit behind the block is set.
  uint64_t candidates_[kLogBlockSize / 64 + 2] = {};
  size_t blockPos_ = kLogBlockSize;  // 0-based index of the next byte; kLogBlockSize: used up
  size_t blockFill_ = 0;
  // Where in the first block the first line starts (LogBlocks::LinesStartAt);
  // 0 from the first block on.
  size_t firstLineAt_;
  // A line ends in front of this byte, which ends no line itself: its mark
  // in lineEnds_ stands until the line end is passed. kNoJoint: none.
  size_t lineBreakAt_ = kNoJoint;
  // A line that crosses blocks or is cut to 255 characters is assembled here;
  // the slack behind it lets callers read a few bytes past the end.
  char line_[kMaxLineLength + kScanSlack] = {};
};

// Defined here, so that each scan has them inlined: they run for every
// line the scan passes.
inline void LogReader::PassLineEnd(size_t end) {
  if (end != lineBreakAt_) {
    blockPos_ = end + 1;
    return;
  }
  blockPos_ = end;
  lineEnds_[end / 64] &= ~(uint64_t{1} << (end % 64));
  lineBreakAt_ = kNoJoint;
}

inline void LogReader::SkipLinesWithoutCandidates() {
  // A short block reads as zero bytes behind its data, and a log that grows
  // is read on from those: only full blocks are passed over.
  if (blockFill_ != kLogBlockSize || blockPos_ >= kLogBlockSize) return;
  // The line of the next candidate starts behind the last line end in front
  // of it (without one, at blockPos_, where a line starts). A reader at
  // blockPos_ would read every line in between within this block, and then
  // that line from its first byte, whatever line ends come before it.
  size_t stop = line_marks::NextMarkFrom(candidates_, blockPos_);
  if (stop == kLogBlockSize) {
    // No candidate: stop at the block's last line instead. Line ends behind
    // it are left to be read, since a reader in a run of CR and LF that
    // reaches the block's end reads the next block before it returns.
    stop = line_marks::LastMarkIn(lineEnds_, blockPos_, kLogBlockSize, ~uint64_t{0});
    if (stop == kLogBlockSize) return;
  }
  const size_t lineEnd = line_marks::LastMarkIn(lineEnds_, blockPos_, stop);
  if (lineEnd < stop) PassLineEnd(lineEnd);
}

}  // namespace kolv
