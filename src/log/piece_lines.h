// A piece of the log cut into lines on its own, by the reader's rules, so
// that several threads can cut the pieces of one log side by side and get
// the lines one reader gets from the first byte on.
//
// Why a piece may start right behind any byte below 0x20. Between two
// bytes a reading is in one of three phases (LinePhase): between lines,
// skipping line ends, or in a line. Take the reader's steps byte by byte:
// - in a line, a byte of 0x20 or above is one more character; a byte below
//   0x20 ends the line (it is consumed with it): between lines;
// - between lines or skipping, a CR or LF is passed over: skipping; any
//   other byte below 0x20 ends a line, an empty one: between lines; a byte
//   of 0x20 or above starts a line: in a line.
// So behind every byte below 0x20 the reading is between lines or
// skipping, and those two phases take every byte that follows alike; they
// differ only in whether the reading stands between two lines, where the
// run asks whether the log has ended (the end of the log's reading tells
// them apart; no line does). A line's characters and its cut count from
// its first character: a line holds at most 255, the rest of it is passed
// over up to the byte that ends it, and nothing of that is carried into
// the next line. The joint of two logs read as one ends a line without a
// byte and leaves the reading between lines as well. Hence a reading that
// starts between lines right behind a byte below 0x20 hands out, from
// there on, exactly the lines that the reading from the first byte hands
// out there. A piece that starts behind any other byte starts inside a
// line: its bytes up to its first line end are the rest of that line
// (Head), and its lines start behind that end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "feed/log_block.h"
#include "log/log_reader.h"

namespace kolv {

// The marks of one piece, made afresh for each piece a thread cuts: room
// for kLogPieceSize bytes.
struct PieceMarks {
  static constexpr size_t kWords = kLogPieceSize / 64 + 2;
  uint64_t lineEnds[kWords];
  uint64_t candidates[kWords];
};

class PieceLines {
 public:
  // bytes: size bytes of the log, 1 to kLogPieceSize, followed by
  // kPieceSlack readable bytes; byteBefore: the log's byte in front of them
  // (0 in front of the log's first byte, where a line starts too).
  PieceLines(const unsigned char* bytes, size_t size, unsigned char byteBefore, PieceMarks& marks);

  // A line starts with the piece's first byte.
  bool StartsWithLine() const { return startsWithLine_; }
  bool HoldsLineEnd() const { return firstLineEnd_ < size_; }
  // Index of the first byte below 0x20; size when there is none.
  size_t FirstLineEnd() const { return firstLineEnd_; }
  // Where the piece starts inside a line: its bytes in front of its first
  // line end (all of them when it holds none), the rest of that line.
  // Empty where a line starts with the piece.
  std::string_view Head() const;

  // The next line that lies wholly within the piece (a byte of the piece
  // ends it) and holds a candidate text (kCandidateTexts): its first 255
  // characters, followed by kScanSlack readable bytes, and the index of the
  // byte that ends it. False when no such line is left. Lines without a
  // candidate text hold no counted walk and are passed over.
  bool NextCandidateLine(std::string_view& line, size_t& end);

  // The characters behind the piece's last line end (the whole piece when
  // a line starts with it and it holds no line end): the start of a line
  // that goes on behind the piece. Empty when the piece ends with a line end.
  std::string_view Tail() const;
  // The phase of the reading behind the piece's last byte.
  LinePhase EndPhase() const;

 private:
  const unsigned char* bytes_;
  size_t size_;
  unsigned char byteBefore_;
  PieceMarks& marks_;
  bool startsWithLine_;
  size_t firstLineEnd_;
  size_t lastLineEnd_;  // size_ when there is none
  size_t next_;         // where the next line to hand out may start
};

}  // namespace kolv
