// Cutting a piece into lines along its marks: the bytes below 0x20 and the
// starts of the candidate texts, as the reader marks a block.
#include "log/piece_lines.h"

#include <algorithm>

#include "log/line_marks_internal.h"

namespace kolv {
namespace {

using line_marks::LastMarkIn;
using line_marks::NextMarkFrom;

// Bits from `size` on describe bytes behind the piece: cleared, and the bit
// at size set, so that every search ends there at the latest.
void EndMarksAt(uint64_t* plane, size_t size) {
  const size_t word = size / 64;
  const uint64_t bit = uint64_t{1} << (size % 64);
  // A word of its own when the piece ends on a word's end: the marking wrote none there.
  plane[word] = size % 64 == 0 ? bit : (plane[word] & (bit - 1)) | bit;
}

bool IsCrOrLf(unsigned char byte) { return byte == '\r' || byte == '\n'; }

}  // namespace

PieceLines::PieceLines(const unsigned char* bytes, size_t size, unsigned char byteBefore, PieceMarks& marks)
    : bytes_(bytes), size_(size), byteBefore_(byteBefore), marks_(marks), startsWithLine_(byteBefore < 0x20) {
  uint64_t* const planes[kMarkPlanes] = {marks.lineEnds, marks.candidates};
  MarkLogBytes(bytes, (size + 63) / 64, planes);
  EndMarksAt(marks.lineEnds, size);
  EndMarksAt(marks.candidates, size);
  firstLineEnd_ = NextMarkFrom(marks.lineEnds, 0);
  lastLineEnd_ = LastMarkIn(marks.lineEnds, 0, size);
  if (startsWithLine_) {
    next_ = 0;
  } else {
    next_ = HoldsLineEnd() ? firstLineEnd_ + 1 : size;
  }
}

std::string_view PieceLines::Head() const {
  if (startsWithLine_) return {};
  return {reinterpret_cast<const char*>(bytes_), firstLineEnd_};
}

bool PieceLines::NextCandidateLine(std::string_view& line, size_t& end) {
  if (next_ >= size_) return false;
  const size_t candidate = NextMarkFrom(marks_.candidates, next_);
  if (candidate >= size_) {
    next_ = size_;
    return false;
  }
  // A candidate text is made of characters: its line starts behind the last
  // line end in front of it, or where lines may start.
  const size_t endBefore = LastMarkIn(marks_.lineEnds, next_, candidate);
  const size_t start = endBefore < candidate ? endBefore + 1 : next_;
  end = NextMarkFrom(marks_.lineEnds, candidate);
  if (end >= size_) {
    // The line goes on behind the piece: it is the tail's.
    next_ = size_;
    return false;
  }
  line = {reinterpret_cast<const char*>(bytes_ + start), std::min(end - start, kMaxLineLength)};
  next_ = end + 1;
  return true;
}

std::string_view PieceLines::Tail() const {
  if (!HoldsLineEnd()) {
    if (!startsWithLine_) return {};
    return {reinterpret_cast<const char*>(bytes_), size_};
  }
  return {reinterpret_cast<const char*>(bytes_ + lastLineEnd_ + 1), size_ - lastLineEnd_ - 1};
}

LinePhase PieceLines::EndPhase() const {
  if (!HoldsLineEnd() || lastLineEnd_ + 1 < size_) return LinePhase::InLine;
  // The last byte ends a line, unless it is a CR or LF behind a byte below
  // 0x20 (or the log's start), where no line was open: then it is passed over.
  const unsigned char last = bytes_[size_ - 1];
  const unsigned char before = size_ >= 2 ? bytes_[size_ - 2] : byteBefore_;
  return IsCrOrLf(last) && before < 0x20 ? LinePhase::SkippingLineEnds : LinePhase::BetweenLines;
}

}  // namespace kolv
