// A piece of the log cut into lines on its own: a piece that starts behind
// any byte below 0x20 hands out the lines that a reading from the log's
// first byte hands out there, and one that starts behind any other byte
// starts with the rest of a line. The reading from the first byte is
// written here plainly from the reader's rules, byte by byte.
#include "log/piece_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kolv {
namespace {

struct Line {
  size_t start;      // of its first character
  std::string text;  // at most 255 characters
  size_t end;        // the byte that ends it; the log's size where the zero byte behind the data ends it
  bool candidate;    // one of the candidate texts stands in it (in all of it, not only its first 255)
};

// The reader's steps, byte by byte: CR and LF in front of a line are passed
// over, every other byte below 0x20 ends a line, a line keeps its first 255
// characters. phases[i] is the phase behind byte i.
struct PlainReading {
  std::vector<Line> lines;
  std::vector<LinePhase> phases;
};

PlainReading ReadPlainly(std::string_view log) {
  PlainReading reading;
  LinePhase phase = LinePhase::BetweenLines;
  std::string full;
  size_t start = 0;
  auto endLine = [&](size_t end) {
    bool candidate = false;
    for (const std::string_view text : kCandidateTexts) candidate = candidate || full.find(text) != std::string::npos;
    reading.lines.push_back({start, full.substr(0, kMaxLineLength), end, candidate});
    full.clear();
  };
  for (size_t i = 0; i < log.size(); ++i) {
    const auto byte = static_cast<unsigned char>(log[i]);
    if (byte >= 0x20) {
      if (phase != LinePhase::InLine) start = i;
      full += log[i];
      phase = LinePhase::InLine;
    } else if (phase != LinePhase::InLine && (byte == '\r' || byte == '\n')) {
      phase = LinePhase::SkippingLineEnds;
    } else {
      if (phase != LinePhase::InLine) start = i;
      endLine(i);
      phase = LinePhase::BetweenLines;
    }
    reading.phases.push_back(phase);
  }
  if (phase == LinePhase::InLine) endLine(log.size());
  return reading;
}

// The piece log[from, to), in a buffer of its own with readable bytes
// behind it (bytes of 0x20 and above, so that a cut that reads past the
// piece would show).
struct CutResult {
  bool startsWithLine;
  std::string head;
  std::vector<Line> lines;
  std::string tail;
  LinePhase endPhase;
};

CutResult Cut(std::string_view log, size_t from, size_t to) {
  std::string bytes(log.substr(from, to - from));
  bytes.append(kPieceSlack, '~');
  auto marks = std::make_unique<PieceMarks>();
  const unsigned char before = from > 0 ? static_cast<unsigned char>(log[from - 1]) : 0;
  PieceLines piece(reinterpret_cast<const unsigned char*>(bytes.data()), to - from, before, *marks);
  CutResult result{piece.StartsWithLine(), std::string(piece.Head()), {}, std::string(piece.Tail()),
                   piece.EndPhase()};
  std::string_view line;
  size_t end = 0;
  while (piece.NextCandidateLine(line, end)) result.lines.push_back({0, std::string(line), from + end, true});
  return result;
}

bool IsLineEnd(char byte) { return static_cast<unsigned char>(byte) < 0x20; }

// Logs of every kind of line end, of lines of 254 to 600 characters with
// a candidate text in front of the cut and behind it, of empty lines, with
// and without a line end behind the last line.
const std::vector<std::string> kLogs = {
    "t: a\rt: b\nt: c\r\nt: d\n\rt: e\r\r\n\nt: f",
    std::string("t: a\0t: b\0\0\tt: c\x1a\x01] call to x\n", 30),
    std::string("\n\r\n\0t: x\t\tt: y\r\n", 16),
    std::string(254, 'a') + " t: x\n" + std::string(255, 'b') + "\r\n" + std::string(256, 'c') + "t: y\r" +
        "t: z" + std::string(600, 'd') + "\n" + std::string(300, 'e'),
    "d: ] c t: \r\nplain\r\nsent: x\r\n\r\n",
};

// Behind every byte below 0x20 the reading is between lines or skipping
// line ends, the two phases in which a reading may start.
TEST(PieceLines, BehindEveryLineEndAReadingIsOutsideAnyLine) {
  for (const std::string& log : kLogs) {
    const PlainReading reading = ReadPlainly(log);
    for (size_t i = 0; i < log.size(); ++i) {
      if (IsLineEnd(log[i])) {
        EXPECT_NE(reading.phases[i], LinePhase::InLine) << "byte " << i;
      }
    }
  }
}

// A piece from every place to the log's end: behind a byte below 0x20 (and
// at the start) it starts with a line and hands out exactly the reading's
// lines from there on; behind any other byte, its head is the rest of the
// line it starts in. Its tail is the reading's last line where the log's
// end ends that, and its phase at the end is the reading's.
TEST(PieceLines, APieceBehindAnyLineEndHandsOutTheLinesOfAReadingFromTheStart) {
  for (const std::string& log : kLogs) {
    const PlainReading reading = ReadPlainly(log);
    for (size_t from = 0; from < log.size(); ++from) {
      SCOPED_TRACE("log " + std::to_string(&log - kLogs.data()) + ", piece from byte " + std::to_string(from));
      const CutResult cut = Cut(log, from, log.size());
      const bool lineStarts = from == 0 || IsLineEnd(log[from - 1]);
      EXPECT_EQ(cut.startsWithLine, lineStarts);
      size_t linesFrom = from;
      if (!lineStarts) {
        const auto found = std::find_if(log.begin() + static_cast<ptrdiff_t>(from), log.end(), IsLineEnd);
        const auto end = static_cast<size_t>(found - log.begin());
        EXPECT_EQ(cut.head, log.substr(from, end - from));
        linesFrom = end + 1;
      } else {
        EXPECT_EQ(cut.head, "");
      }
      std::vector<Line> want;
      std::string tail;
      for (const Line& line : reading.lines) {
        if (line.start < linesFrom) continue;
        if (line.end == log.size()) {
          tail = line.text;
        } else if (line.candidate && !line.text.empty()) {
          want.push_back(line);
        }
      }
      ASSERT_EQ(cut.lines.size(), want.size());
      for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(cut.lines[i].text, want[i].text) << "line " << i;
        EXPECT_EQ(cut.lines[i].end, want[i].end) << "line " << i;
      }
      EXPECT_EQ(cut.tail.substr(0, kMaxLineLength), tail);
      EXPECT_EQ(cut.endPhase, reading.phases.back());
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// A piece that ends anywhere: the lines that go on behind it are not its
// to hand out; its tail is what it holds of the last one; its phase at the
// end is the reading's there.
TEST(PieceLines, APieceThatEndsAnywhereKeepsTheLineThatGoesOnAsItsTail) {
  for (const std::string& log : kLogs) {
    const PlainReading reading = ReadPlainly(log);
    for (size_t to = 1; to <= log.size(); ++to) {
      SCOPED_TRACE("log " + std::to_string(&log - kLogs.data()) + ", piece up to byte " + std::to_string(to));
      const CutResult cut = Cut(log, 0, to);
      size_t handedOut = 0;
      std::string tail;
      for (const Line& line : reading.lines) {
        if (line.end < to && line.candidate && !line.text.empty()) ++handedOut;
        if (line.start < to && line.end >= to && !IsLineEnd(log[to - 1])) tail = log.substr(line.start, to - line.start);
      }
      EXPECT_EQ(cut.lines.size(), handedOut);
      EXPECT_EQ(cut.tail, tail);
      EXPECT_EQ(cut.endPhase, reading.phases[to - 1]);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace kolv
