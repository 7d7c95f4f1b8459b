// The log reader: how the bytes of a log become the lines handed out, and
// when the progress of each 4096-byte block is reported.
#include "log/log_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "feed/log_blocks.h"
#include "feed/log_opening.h"
#include "feed/log_opening_testing.h"
#include "support/process_runner.h"
#include "support/recorded_progress.h"
#include "support/text_lines.h"

namespace kolv {
namespace {

using Lines = std::vector<std::string>;

using Positions = std::vector<long long>;

struct ReadResult {
  Lines lines;
  Positions progress;
};

// Reads the whole log the way the analysis does and keeps every line and the
// progress reported meanwhile.
ReadResult ReadWholeLog(std::string_view bytes) {
  const std::unique_ptr<LogBlocks> source = MemoryLogBlocks(bytes);
  test::RecordedProgress progress;
  LogReader reader(*source, progress);
  ReadResult result;
  while (!reader.LogAtEnd()) result.lines.push_back(std::string(reader.ReadLogLine()));
  result.progress = progress.positions;
  return result;
}

// The progress reported for blocks read up to the given byte counts.
Positions ProgressFor(const std::vector<size_t>& counts) { return Positions(counts.begin(), counts.end()); }

// Short numbered lines from line 0 on, each exactly `width` bytes
// including its CR LF, and their texts.
std::string NumberedLines(size_t count, size_t width, const std::string& prefix = "line ") {
  return test::NumberedLines(0, count, width, prefix);
}
Lines NumberedTexts(size_t count, size_t width, const std::string& prefix = "line ") {
  return test::NumberedTexts(0, count, width, prefix);
}

Lines Concat(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A text of n characters, all of them 0x20 or above, that differs at every
// place from a shifted copy of itself, so a cut at the wrong place shows.
std::string Pattern(size_t n, char first = '!') {
  std::string text;
  for (size_t i = 0; i < n; ++i) text += static_cast<char>(static_cast<size_t>(first) + i % 90);
  return text;
}

TEST(LogReader, EmptyLogHandsOutNothingAndReportsNoProgress) {
  const ReadResult r = ReadWholeLog("");
  EXPECT_TRUE(r.lines.empty());
  EXPECT_EQ(r.progress, Positions{});
}

TEST(LogReader, LastLineNeedsNoLineEnd) {
  const ReadResult r = ReadWholeLog("ABC");
  EXPECT_EQ(r.lines, (Lines{"ABC"}));
  EXPECT_EQ(r.progress, ProgressFor({3}));
}

TEST(LogReader, ManyLinesInOneBlockGiveOneProgressReport) {
  // 100 lines of 30 bytes: 3000 bytes. The CR ends the last line; its LF
  // is skipped and the zero byte behind the data gives one last, empty line.
  const std::string log = NumberedLines(100, 30);
  ASSERT_EQ(log.size(), 3000u);
  const ReadResult r = ReadWholeLog(log);
  EXPECT_EQ(r.lines, Concat(NumberedTexts(100, 30), {""}));
  EXPECT_EQ(r.progress, ProgressFor({3000}));
}

struct BlockEndCase {
  const char* name;
  std::string log;
  Lines lines;
  std::vector<size_t> progress;
};

TEST(LogReader, LogsEndingAtABlockEnd) {
  std::string noLineEnd = NumberedLines(63, 64);
  noLineEnd += Pattern(64);
  const BlockEndCase cases[] = {
      // The read at the very end of the file places no byte and still reports
      // its progress; the zero byte it leaves ends the empty last line.
      {"4096 bytes ending in CR LF", NumberedLines(64, 64), Concat(NumberedTexts(64, 64), {""}), {4096, 4096}},
      {"8192 bytes ending in CR LF", NumberedLines(128, 64), Concat(NumberedTexts(128, 64), {""}),
       {4096, 8192, 8192}},
      // The last line's end is the zero byte of the read behind the data.
      {"4096 bytes without a line end", noLineEnd, Concat(NumberedTexts(63, 64), {Pattern(64)}), {4096, 4096}},
  };
  for (const BlockEndCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.log.size() % 4096, 0u);
    const ReadResult r = ReadWholeLog(c.log);
    EXPECT_EQ(r.lines, c.lines);
    EXPECT_EQ(r.progress, ProgressFor(c.progress));
  }
}

// Each case: a log, and the 1-based number of the line during whose reading
// the second block is read (so its progress is reported with that line).
struct BlockTurnCase {
  const char* name;
  std::string log;
  size_t lineThatReadsBlock2;
};

TEST(LogReader, ProgressIsReportedWhenTheNextBlockIsNeeded) {
  const std::string tail = "tail line\r\n";
  // 409 lines of 10 bytes fill 4090 bytes; the next line's text runs from
  // byte 4091 to 4100.
  const std::string crossing = NumberedLines(409, 10, "") + "ABCDEFGHIJ" + "\r\n" + tail;
  // 64 lines of 64 bytes end exactly at byte 4096 with their CR LF: the
  // LF of line 64 is the last byte of block 1, so line 64 (ended by its CR)
  // is read from block 1 alone and line 65 is the one that needs block 2.
  const std::string aligned = NumberedLines(64, 64) + tail;
  // The text of the last line of block 1 ends at byte 4096; the byte that
  // ends it is the first one of block 2.
  const std::string textToBlockEnd = NumberedLines(63, 64) + Pattern(64) + "\r\n" + tail;
  // The CR of line 64 is byte 4096, its LF byte 4097: line 64 ends within
  // block 1, the LF is skipped by line 65, which reads block 2.
  const std::string splitCrLf = NumberedLines(63, 64) + Pattern(63) + "\r\n" + tail;
  // Byte 4096 is a TAB that stands first in line 65, which it ends empty:
  // block 2 is needed only by line 66.
  const std::string controlByteLast = NumberedLines(63, 64) + Pattern(61) + "\r\n\t" + tail;
  const BlockTurnCase cases[] = {
      {"line crossing the block boundary", crossing, 410},
      {"lines aligned with the block", aligned, 65},
      {"text up to the last byte of the block", textToBlockEnd, 64},
      {"CR LF split by the block boundary", splitCrLf, 65},
      {"control byte as the last byte of the block", controlByteLast, 66},
  };
  for (const BlockTurnCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<LogBlocks> source = MemoryLogBlocks(c.log);
    test::RecordedProgress progress;
    LogReader reader(*source, progress);
    const Positions firstBlock = ProgressFor({4096});
    const Positions bothBlocks = ProgressFor({4096, c.log.size()});
    EXPECT_EQ(progress.positions, Positions{}) << "nothing is read before the first line";
    size_t lineNumber = 0;
    while (!reader.LogAtEnd()) {
      reader.ReadLogLine();
      ++lineNumber;
      const Positions& expected = lineNumber < c.lineThatReadsBlock2 ? firstBlock : bothBlocks;
      ASSERT_EQ(progress.positions, expected) << "after line " << lineNumber;
    }
    EXPECT_GT(lineNumber, c.lineThatReadsBlock2);
  }
}

TEST(LogReader, LineCrossingTheBlockBoundaryIsHandedOutWhole) {
  const std::string log = NumberedLines(409, 10, "") + "ABCDEFGHIJ" + "\r\n" + "tail line\r\n";
  const ReadResult r = ReadWholeLog(log);
  EXPECT_EQ(r.lines, Concat(NumberedTexts(409, 10, ""), {"ABCDEFGHIJ", "tail line", ""}));
  EXPECT_EQ(r.progress, ProgressFor({4096, log.size()}));
}

struct LongLineCase {
  const char* name;
  std::string log;
  Lines lines;
};

TEST(LogReader, LinesKeepAtMost255Characters) {
  const std::string s255 = Pattern(255);
  const std::string s256 = Pattern(256);
  const std::string s700 = Pattern(700, '#');
  // 3950 bytes of short lines: the kept 255 characters of the long line run
  // from byte 3951 to 4205, across the block boundary.
  const std::string before3950 = NumberedLines(79, 50);
  // 3700 bytes: the kept part ends at byte 3955, the dropped rest runs on
  // across the block boundary to byte 4200.
  const std::string before3700 = NumberedLines(74, 50);
  const LongLineCase cases[] = {
      {"exactly 255 characters", s255 + "\r\nnext\r\n", {s255, "next", ""}},
      {"255 characters, no line end", s255, {s255}},
      {"256 characters", s256 + "\nnext\n", {s255, "next"}},
      {"700 characters", s700 + "\r\nnext\r\n", {s700.substr(0, 255), "next", ""}},
      // The rest is dropped up to the byte that ends the line, whatever it is.
      {"long line ended by a TAB", s700 + "\tnext\n", {s700.substr(0, 255), "next"}},
      {"long line ended by a NUL", s700 + std::string(1, '\0') + "next\n", {s700.substr(0, 255), "next"}},
      {"long line without a line end", s700, {s700.substr(0, 255)}},
      {"kept part crosses the block boundary", before3950 + Pattern(300) + "\r\nnext\r\n",
       Concat(NumberedTexts(79, 50), {Pattern(255), "next", ""})},
      {"dropped part spans whole blocks", Pattern(9000) + "\r\nnext\r\n", {Pattern(255), "next", ""}},
      {"dropped part crosses the block boundary", before3700 + Pattern(500) + "\r\nnext\r\n",
       Concat(NumberedTexts(74, 50), {Pattern(255), "next", ""})},
  };
  for (const LongLineCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ReadResult r = ReadWholeLog(c.log);
    EXPECT_EQ(r.lines, c.lines);
    std::vector<size_t> progress;
    for (size_t n = 4096; n < c.log.size(); n += 4096) progress.push_back(n);
    progress.push_back(c.log.size());
    EXPECT_EQ(r.progress, ProgressFor(progress));
  }
}

struct LineCutCase {
  const char* name;
  std::string log;
  Lines lines;
};

std::string Bytes(std::initializer_list<std::string_view> parts) {
  std::string s;
  for (std::string_view p : parts) s += p;
  return s;
}

const std::string kNul(1, '\0');

TEST(LogReader, ControlBytesEndLines) {
  const LineCutCase cases[] = {
      {"TAB splits a line and is lost", "abc\tdef\r\n", {"abc", "def", ""}},
      {"TAB first in a line gives an empty line", "\tabc\n", {"", "abc"}},
      {"two TABs give an empty line between", "abc\t\tdef\n", {"abc", "", "def"}},
      {"one NUL after a line", Bytes({"abc", kNul, "def\n"}), {"abc", "def"}},
      {"two NULs after a line", Bytes({"abc", kNul, kNul, "def\n"}), {"abc", "", "def"}},
      {"five NULs after a line", Bytes({"abc", kNul, kNul, kNul, kNul, kNul, "def\n"}),
       {"abc", "", "", "", "", "def"}},
      {"three NULs closing the log", Bytes({"abc", kNul, kNul, kNul}), {"abc", "", ""}},
      {"0x1A inside a line", "abc\x1a" "def\n", {"abc", "def"}},
      {"0x1A after the last line end is no end mark", "abc\r\n\x1a" "more\r\nlast\n", {"abc", "", "more", "last"}},
      {"0x1A as the last byte", "abc\n\x1a", {"abc", ""}},
      {"0x01 and 0x1F end lines", "a\x01" "b\x1f" "c\n", {"a", "b", "c"}},
      {"ESC ends a line", "a\x1b[1mb\n", {"a", "[1mb"}},
  };
  for (const LineCutCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadWholeLog(c.log).lines, c.lines);
  }
}

TEST(LogReader, LineEndsOfEveryKindAreReadAlike) {
  const LineCutCase cases[] = {
      {"CR LF, LF and CR mixed, blank lines between",
       "one\r\ntwo\nthree\rfour\r\n\r\n\nfive\r\r\rsix\n\n\r\nseven\n", {"one", "two", "three", "four", "five", "six", "seven"}},
      {"blank lines before the first line", "\r\n\n\r\r\nfirst\n", {"first"}},
      {"LF after the last line", "a\nb\n", {"a", "b"}},
      {"CR after the last line", "a\rb\r", {"a", "b"}},
      {"LF CR after the last line", "a\n\r", {"a", ""}},
      {"blank lines after the last line", "a\r\n\r\n\r\n", {"a", ""}},
      {"line ends only", "\r\n\r\n", {""}},
      {"a single LF", "\n", {""}},
  };
  for (const LineCutCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ReadResult r = ReadWholeLog(c.log);
    EXPECT_EQ(r.lines, c.lines);
    EXPECT_EQ(r.progress, ProgressFor({c.log.size()}));
  }
}

TEST(LogReader, BytesFrom0x20UpPassUnchanged) {
  // Every byte from the blank to 0xFF, DEL and the code page 866 letters
  // included: 224 characters.
  std::string text;
  for (int b = 0x20; b <= 0xFF; ++b) text += static_cast<char>(b);
  const std::string cyrillic = "\x8f\xe0\xa8\xa2\xa5\xe2";  // a Russian word in code page 866
  const ReadResult r = ReadWholeLog(text + "\r\n" + cyrillic + "\n");
  EXPECT_EQ(r.lines, (Lines{text, cyrillic}));
}

// ------------------------------------------------------- two logs as one

// Two logs read as one, in blocks as the feed hands them out: the block in
// which the second log begins says where.
class TwoLogs final : public LogBlocks {
 public:
  TwoLogs(const std::string& first, const std::string& second) : bytes_(first + second), joint_(first.size()) {}
  LogBlock ReadBlock(size_t size) override {
    const size_t taken = std::min(size, bytes_.size() - position_);
    copy_.assign(bytes_.begin() + static_cast<ptrdiff_t>(position_),
                 bytes_.begin() + static_cast<ptrdiff_t>(position_ + taken));
    copy_.resize(taken + kScanSlack);
    LogBlock block{copy_.data(), taken};
    if (joint_ >= position_ && joint_ < position_ + size) block.jointAt = joint_ - position_;
    position_ += taken;
    return block;
  }
  bool AtEnd() override { return position_ >= bytes_.size(); }
  uint64_t Position() const override { return position_; }

 private:
  std::string bytes_;
  size_t joint_;
  size_t position_ = 0;
  std::vector<unsigned char> copy_;
};

// The first log's last line ends where the second begins, though no byte
// ends it; a byte on either side that ends lines ends it alone. (The
// second logs end in LF alone: CR LF at the very end of a log leaves its LF
// to be read as a line end in front of the zero bytes behind the data, an
// empty line of its own.)
TEST(LogReader, TheLastLineOfTheFirstOfTwoLogsEndsAtTheJoint) {
  const std::string fullBlock = NumberedLines(63, 64) + Pattern(64);  // 4096 bytes, ending in text
  const std::string oneShort = NumberedLines(63, 64) + Pattern(63);   // 4095 bytes
  const std::string crossing = NumberedLines(62, 64) + Pattern(200);  // its last line runs into the next block
  struct Case {
    const char* name;
    std::string first;
    std::string second;
    Lines lines;
  };
  const Case cases[] = {
      {"text on both sides", "line one", "line two\n", {"line one", "line two"}},
      {"the first log ends its last line", "line one\r\n", "line two\n", {"line one", "line two"}},
      {"the second log begins with a line end", "line one", "\r\nline two", {"line one", "line two"}},
      {"CR and LF on either side", "a\r", "\nb", {"a", "b"}},
      {"the second log begins with a control byte", "a", "\x01" "b", {"a", "b"}},
      {"the first log ends in a control byte", "a\x01", "b", {"a", "b"}},
      // A blank is text: the joint ends the line between it and the other
      // log's text.
      {"the first log ends in a blank", "a ", "b\n", {"a ", "b"}},
      {"the second log begins with a blank", "a", " b\n", {"a", " b"}},
      {"the second log is empty", "line one", "", {"line one"}},
      {"the first log is empty", "", "line\n", {"line"}},
      {"a line past 255 characters", Pattern(300), "next\n", {Pattern(255), "next"}},
      {"the joint at a block boundary", fullBlock, "next\n", Concat(NumberedTexts(63, 64), {Pattern(64), "next"})},
      {"the joint at a block's last byte", oneShort, "ab\n", Concat(NumberedTexts(63, 64), {Pattern(63), "ab"})},
      {"a line crossing a block boundary", crossing, "y\n", Concat(NumberedTexts(62, 64), {Pattern(200), "y"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TwoLogs source(c.first, c.second);
    test::RecordedProgress progress;
    LogReader reader(source, progress);
    Lines lines;
    while (!reader.LogAtEnd()) lines.emplace_back(reader.ReadLogLine());
    EXPECT_EQ(lines, c.lines);
  }
}

// ------------------------------------------------ candidate texts, passing over

bool HoldsCandidate(std::string_view line) {
  for (const std::string_view text : kCandidateTexts) {
    if (line.find(text) != std::string_view::npos) return true;
  }
  return false;
}

TEST(LogReader, MarkLogBytesMarksLineEndsAndEveryCandidateTextStart) {
  std::string text;
  for (const char* part : {"x] call to 1:2/3 ", "] c", "]c", "] C", "sent: ", "rcvd: ", "sen: ", "d:  t:", "t:\r",
                           "\x1f \x7f", "d: t: d: ] c] c", "d:", " ", "\0", "dt: "}) {
    text.append(part, part[0] == '\0' ? 1 : std::char_traits<char>::length(part));
  }
  text.resize(3 * 64 + 64, '.');
  for (size_t offset = 0; offset < 64; ++offset) {
    SCOPED_TRACE("offset " + std::to_string(offset));
    std::vector<unsigned char> bytes(offset + text.size() + 64, 0);
    std::copy(text.begin(), text.end(), bytes.begin() + static_cast<ptrdiff_t>(offset));
    uint64_t ends[4];
    uint64_t candidates[4];
    uint64_t* const planes[kMarkPlanes] = {ends, candidates};
    MarkLogBytes(bytes.data() + offset, 3, planes);
    for (size_t i = 0; i < 3 * 64; ++i) {
      const std::string_view at(text.data() + i, 3);
      ASSERT_EQ((ends[i / 64] >> (i % 64)) & 1, static_cast<unsigned char>(text[i]) < 0x20 ? 1u : 0u) << i;
      const bool candidate = at == "] c" || at == "d: " || at == "t: ";
      ASSERT_EQ((candidates[i / 64] >> (i % 64)) & 1, candidate ? 1u : 0u) << i;
    }
  }
}

// A log of short and long lines, some with candidate texts, ended by every
// kind of line end and by runs of them, whose blocks and pieces end anywhere.
std::string MixedLog(unsigned seed, size_t size) {
  static const char* const kParts[] = {"] call to 2:5020/52", " sent: a (5, 100.00 CPS, 1:2/3@f)", " rcvd: b",
                                       "] connected", "addr: 2:5020/52", "plain words", "d:", "t", ": ", "]"};
  static const char* const kEnds[] = {"\n", "\r\n", "\r", "\r\n\r\n", "\n\n\n", "\t", "\x1f"};
  std::mt19937 random(seed);
  std::string log;
  while (log.size() < size) {
    std::string line = "+ 15 Mar 16:13:12 [216]";
    const size_t parts = random() % 4;
    for (size_t i = 0; i < parts; ++i) line += kParts[random() % std::size(kParts)];
    if (random() % 16 == 0) line += std::string(200 + random() % 200, 'w');  // cut to 255 characters
    log += line;
    log += kEnds[random() % std::size(kEnds)];
  }
  log.resize(size);
  return log;
}

struct Reading {
  Lines lines;
  Positions progress;
};

// The lines handed out by a reader that passes over lines without
// candidates, as the analysis reads, and the progress reported.
Reading ReadPassingOver(LogBlocks& source) {
  test::RecordedProgress progress;
  LogReader reader(source, progress);
  Reading result;
  for (;;) {
    reader.SkipLinesWithoutCandidates();
    if (reader.LogAtEnd()) break;
    result.lines.push_back(std::string(reader.ReadLogLine()));
  }
  result.progress = progress.positions;
  return result;
}

// Passing over lines gives every line that holds a candidate text, in order,
// and the same progress at the same moments as reading every line: read
// from memory, where the reader marks each block, from a file read in the
// reader's thread, and from a file read ahead in pieces that the reading
// thread marks; logs ending at a block's end or anywhere in one.
TEST(LogReader, PassingOverLinesWithoutCandidatesMissesNoneAndReportsTheSameProgress) {
  const test::ScratchDir dir;
  for (unsigned seed = 1; seed <= 6; ++seed) {
    const size_t size = seed % 2 == 0 ? 4096 * (40 + seed) : 700000 + seed * 977;
    const std::string log = MixedLog(seed, size);
    SCOPED_TRACE("seed " + std::to_string(seed));
    const ReadResult all = ReadWholeLog(log);
    Lines wanted;
    for (const std::string& line : all.lines) {
      if (HoldsCandidate(line)) wanted.push_back(line);
    }
    const std::string path = dir.File("mixed.log");
    test::WriteFileBytes(path, log);
    const std::unique_ptr<LogBlocks> memory = MemoryLogBlocks(log);
    const std::unique_ptr<LogBlocks> file = OpenLogBlocks(path, "kolvos2", MarkLogBytes);
    const std::unique_ptr<LogBlocks> readAhead =
        OpenLogBlocks(path, "kolvos2", MarkLogBytes, {kLogPieceSize, ReadingThread::Always});
    for (LogBlocks* source : {memory.get(), file.get(), readAhead.get()}) {
      const Reading passing = ReadPassingOver(*source);
      EXPECT_EQ(passing.progress, all.progress);
      Lines found;
      size_t next = 0;  // every line handed out is one of all.lines, in order
      for (const std::string& line : passing.lines) {
        while (next < all.lines.size() && all.lines[next] != line) ++next;
        ASSERT_LT(next, all.lines.size()) << "a line that reading every line does not give: " << line;
        ++next;
        if (HoldsCandidate(line)) found.push_back(line);
      }
      EXPECT_EQ(found, wanted);
    }
  }
}

}  // namespace
}  // namespace kolv
