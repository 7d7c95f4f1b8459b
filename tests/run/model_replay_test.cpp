// The whole run held against the plain model of it (support/reference_run.h),
// through the real reading path: each log is read from its file in small and
// odd pieces, by the analysis's own thread and ahead of it by a thread of its
// own, so that piece ends and the control-byte marks copied across them fall
// at every kind of offset; and the whole log cut in pieces of every kind of
// size by 1, 2, 3 and 8 threads, plain and compressed. Both builds; exit
// code, standard output, standard error and report, byte for byte; the
// whole log, and the last day before given starts, also with the log's
// predecessor read first.
#include <algorithm>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/piece_analysis_testing.h"
#include "run/build_profile.h"
#include "run/program_run_testing.h"
#include "support/compressed.h"
#include "support/process_runner.h"
#include "support/reference_run.h"
#include "support/run_texts.h"

namespace kolv::test {
namespace {

// Pieces around the 64 bytes of a mark word and around the 4096 bytes of a
// block, of an odd size between them, of a large odd size and of the
// program's own size; pieces of one, three and seven bytes for the smaller
// logs, where a hand-over every few bytes stays cheap.
constexpr size_t kPieceSizes[] = {61, 64, 65, 1000, 4095, 4096, 4097, 65521, kLogPieceSize};
constexpr size_t kTinyPieceSizes[] = {1, 3, 7};
constexpr size_t kLargestLogInTinyPieces = 10000;

std::vector<std::string> LogsIn(const std::string& folder, const std::string& extension = {}) {
  std::vector<std::string> paths;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    if (!extension.empty() && entry.path().extension() != extension) continue;
    paths.push_back(entry.path().string());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

void ExpectSameRun(const CapturedRun& got, int exitCode, const reference::Outcome& want) {
  EXPECT_EQ(exitCode, want.exitCode);
  EXPECT_EQ(got.standardOutput, want.standardOutput);
  EXPECT_EQ(got.standardError, want.standardError);
  EXPECT_EQ(got.report, want.report);
}

// bytes: what a reading from the first byte reads, the predecessor's bytes
// (decompressed) in front of the log's when predecessorSize is not 0. A
// day's report reads a plain log from its end: the model is given the
// files that opens, the log alone when it holds a line of another day than
// yesterday and its neighbours. The report and the exit status must be the
// same as a reading of every byte of both from the first gives; and the
// same bytes through a pipe (where no joint ends the predecessor's last
// line) are read as the model reads them.
void ReplayAgainstModel(const std::string& path, const reference::LastDay* lastDay = nullptr,
                        const std::string& bytes = {}, size_t predecessorSize = 0,
                        const std::vector<size_t>& onlyPieceSizes = {}) {
  const std::string allBytes = predecessorSize > 0 ? bytes : ReadFileBytes(path);
  const std::string_view logBytes = std::string_view(allBytes).substr(predecessorSize);
  for (const BuildProfile* profile : {&kDosProfile, &kOs2Profile}) {
    const reference::Outcome forwards = reference::Run(*profile, allBytes, path, lastDay, predecessorSize).Go();
    const bool logAlone = lastDay != nullptr && predecessorSize > 0 &&
                          reference::Run(*profile, logBytes, path, lastDay).HoldsALineOfAnotherDay();
    const reference::Outcome want = logAlone ? reference::Run(*profile, logBytes, path, lastDay).Go() : forwards;
    if (lastDay != nullptr) {
      SCOPED_TRACE(path + ", " + std::string(profile->programName) + ", the same bytes through a pipe");
      EXPECT_EQ(want.exitCode, forwards.exitCode);
      EXPECT_EQ(want.standardError, forwards.standardError);
      EXPECT_EQ(want.report, forwards.report);
      CapturedRun piped;
      ExpectSameRun(piped, RunOnMemory(*profile, allBytes, path, piped, &lastDay->start),
                    reference::Run(*profile, allBytes, path, lastDay).Go());
      if (::testing::Test::HasFailure()) return;
    }
    std::vector<size_t> pieceSizes(std::begin(kPieceSizes), std::end(kPieceSizes));
    if (!onlyPieceSizes.empty()) {
      pieceSizes = onlyPieceSizes;
    } else if (allBytes.size() <= kLargestLogInTinyPieces) {
      pieceSizes.insert(pieceSizes.begin(), std::begin(kTinyPieceSizes), std::end(kTinyPieceSizes));
    }
    for (const ReadingThread thread : {ReadingThread::ForCompressedLogs, ReadingThread::Always}) {
      for (const size_t pieceSize : pieceSizes) {
        SCOPED_TRACE(path + ", " + std::string(profile->programName) + ", pieces of " + std::to_string(pieceSize) +
                     (thread == ReadingThread::Always ? ", read ahead" : ", read in the analysis's thread"));
        CapturedRun got;
        ExpectSameRun(got, RunOnFile(*profile, path, pieceSize, thread, path, got, lastDay ? &lastDay->start : nullptr),
                      want);
        if (::testing::Test::HasFailure()) return;
      }
    }
    if (lastDay != nullptr && predecessorSize == 0) {
      for (const size_t pieceSize : pieceSizes) {
        SCOPED_TRACE(path + ", " + std::string(profile->programName) + ", in memory from the end, pieces of " +
                     std::to_string(pieceSize));
        CapturedRun got;
        ExpectSameRun(got, RunDayOnMemoryFromTheEnd(*profile, allBytes, path, got, lastDay->start, pieceSize), want);
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
}

void ReplayAll(const std::vector<std::string>& paths, const reference::LastDay* lastDay = nullptr) {
  ASSERT_FALSE(paths.empty());
  for (const std::string& path : paths) {
    ReplayAgainstModel(path, lastDay);
    if (::testing::Test::HasFailure()) return;
  }
}

// Starts of a "-LASTDAY" run among the days of the logs, which are written
// without a year: the fixtures' 15 Mar, the example's 14 Dec, the seeds'
// 1 Jan, 5 and 6 May, the generated logs' 15 to 18 or 19 Mar; a start
// before a log's last day has ended, after which the log would be an
// earlier year's; and days that hold no line.
const reference::LastDay kFixtureDays[] = {{{2027, 3, 16, 0, 5, 0}}, {{2027, 3, 15, 14, 0, 30}}};
const reference::LastDay kExampleDays[] = {{{2026, 12, 15, 0, 5, 0}}, {{2026, 12, 14, 1, 0, 0}}};
const reference::LastDay kSeedDays[] = {{{2027, 1, 2, 0, 5, 0}}, {{2027, 5, 6, 12, 0, 0}}, {{2027, 5, 7, 0, 0, 0}}};
const reference::LastDay kGeneratedDays[] = {{{2027, 3, 20, 0, 5, 0}},  {{2027, 3, 19, 23, 59, 59}},
                                             {{2027, 3, 19, 6, 0, 0}},  {{2027, 3, 20, 13, 0, 0}},
                                             {{2027, 3, 17, 0, 30, 0}}, {{2027, 1, 1, 0, 0, 0}}};

std::string DayName(const reference::LastDay& lastDay) {
  const LocalTime& s = lastDay.start;
  return std::to_string(s.year) + "-" + std::to_string(s.month) + "-" + std::to_string(s.day) + " " +
         std::to_string(s.hour) + ":" + std::to_string(s.minute) + ":" + std::to_string(s.second);
}

// The day's rule does not look at the pieces the log is read in: a few
// sizes, around a mark word and a block, serve.
const std::vector<size_t> kDayPieceSizes = {61, 4096, 4097, kLogPieceSize};

void ReplayAllOnDays(const std::vector<std::string>& paths, std::initializer_list<reference::LastDay> days) {
  ASSERT_FALSE(paths.empty());
  for (const reference::LastDay& lastDay : days) {
    SCOPED_TRACE("-LASTDAY, started at " + DayName(lastDay));
    for (const std::string& path : paths) {
      ReplayAgainstModel(path, &lastDay, {}, 0, kDayPieceSizes);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

TEST(ModelReplay, FuzzSeedLogs) { ReplayAll(LogsIn(KOLV_FUZZ_PIPELINE_CORPUS)); }

TEST(ModelReplay, ReportFixtureLogs) { ReplayAll(LogsIn(DataFile("report"), ".log")); }

TEST(ModelReplay, ExampleLogs) { ReplayAll(LogsIn(KOLV_EXAMPLES_DIR)); }

TEST(ModelReplay, LastDayOfFixtureExampleAndSeedLogs) {
  ReplayAllOnDays(LogsIn(DataFile("report"), ".log"), {kFixtureDays[0], kFixtureDays[1]});
  ReplayAllOnDays(LogsIn(KOLV_EXAMPLES_DIR), {kExampleDays[0], kExampleDays[1]});
  ReplayAllOnDays(LogsIn(KOLV_FUZZ_PIPELINE_CORPUS), {kSeedDays[0], kSeedDays[1], kSeedDays[2]});
}

// ---- The whole log in pieces, cut by several threads side by side.

// Pieces of a size, and the threads that cut them.
struct Cutting {
  size_t pieceSize;
  int threads;
};
// Pieces of one byte and a few, around a mark word, a line, a block, and
// the program's own, each cut by threads of several counts.
constexpr Cutting kSmallLogCuttings[] = {{1, 1},    {1, 2},    {2, 3},    {3, 1},         {7, 3},
                                         {61, 2},   {64, 1},   {65, 8},   {255, 1},       {1000, 3},
                                         {4095, 1}, {4096, 2}, {4097, 8}, {kLogPieceSize, 3}};
// The logs made for what the report shows, not for how lines are read: one
// cutting of each number of threads.
constexpr Cutting kFewCuttings[] = {{1, 1}, {7, 2}, {4096, 3}, {kLogPieceSize, 8}};
// For the larger logs the smaller sizes would only repeat what the small
// logs show.
constexpr Cutting kLargeLogCuttings[] = {{61, 1},   {61, 8},   {4095, 2},  {4096, 3},
                                         {4097, 1}, {65521, 8}, {kLogPieceSize, 2}};

// The log at path (the model reads modelBytes: its bytes decompressed) cut
// in each of the piece sizes by each number of threads; no thread of the
// analysis is left at work behind a run.
void ReplayInPieces(const std::string& path, const std::vector<Cutting>& cuttings, const std::string& modelBytes = {}) {
  const std::string bytes = modelBytes.empty() ? ReadFileBytes(path) : modelBytes;
  for (const BuildProfile* profile : {&kDosProfile, &kOs2Profile}) {
    const reference::Outcome want = reference::Run(*profile, bytes, path).Go();
    for (const Cutting& cutting : cuttings) {
      SCOPED_TRACE(path + ", " + std::string(profile->programName) + ", pieces of " +
                   std::to_string(cutting.pieceSize) + " cut by " + std::to_string(cutting.threads) + " thread(s)");
      CapturedRun got;
      const TestReading reading{.pieceSize = cutting.pieceSize, .cuttingThreads = cutting.threads};
      EXPECT_EQ(RunOnFile(*profile, path, reading, path, got), want.exitCode);
      EXPECT_EQ(got.standardOutput, want.standardOutput);
      EXPECT_EQ(got.standardError, want.standardError);
      EXPECT_EQ(got.report, want.report);
      EXPECT_EQ(PieceAnalysisTesting::ThreadsAtWork(), 0);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// Each piece size cut by each number of threads.
std::vector<Cutting> EveryCutting(std::initializer_list<size_t> pieceSizes, std::initializer_list<int> threads) {
  std::vector<Cutting> cuttings;
  for (const int count : threads) {
    for (const size_t pieceSize : pieceSizes) cuttings.push_back({pieceSize, count});
  }
  return cuttings;
}

void ReplayAllInPieces(const std::vector<std::string>& paths, bool few = false) {
  ASSERT_FALSE(paths.empty());
  for (const std::string& path : paths) {
    std::vector<Cutting> cuttings(std::begin(kLargeLogCuttings), std::end(kLargeLogCuttings));
    if (few) {
      cuttings.assign(std::begin(kFewCuttings), std::end(kFewCuttings));
    } else if (std::filesystem::file_size(path) <= kLargestLogInTinyPieces / 2) {
      cuttings.assign(std::begin(kSmallLogCuttings), std::end(kSmallLogCuttings));
    }
    ReplayInPieces(path, cuttings);
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(ModelReplayInPieces, FuzzSeedLogs) { ReplayAllInPieces(LogsIn(KOLV_FUZZ_PIPELINE_CORPUS)); }

TEST(ModelReplayInPieces, ReportFixtureLogs) { ReplayAllInPieces(LogsIn(DataFile("report"), ".log"), true); }

TEST(ModelReplayInPieces, ExampleLogs) { ReplayAllInPieces(LogsIn(KOLV_EXAMPLES_DIR)); }

// Speeds whose mean shows the working precision's last bits, and speeds
// too large for the 6-byte real, which stop the run.
TEST(ModelReplayInPieces, PrecisionAndOverflowLogs) {
  ReplayAllInPieces(LogsIn(KOLV_CROSS_LOGS_DIR, ".log"), true);
}

// A transfer line to end each kind of line end with: every line of the log
// counts, so that a line lost, doubled or cut wrongly at a piece's edge
// changes the report.
std::string Transfer(int node, int speed) {
  return "+ 15 Mar 07:01:02 [77] sent: a.pkt (" + std::to_string(1000 + node) + ", " + std::to_string(speed) +
         ".00 CPS, 2:5020/" + std::to_string(node) + "@fidonet)";
}

// Every kind of line end (CR, LF, CR LF, LF CR, runs of them, NUL, TAB,
// 0x1A), a line of 254, 255 and 256 characters and much longer ones (each
// holding a transfer in its first 255 characters or behind them), and
// empty lines. Pieces of one byte cut the log behind every byte, and
// pieces of the sizes up to 40 and around a mark word and a line cut it
// where a piece starts and ends inside each kind.
std::string EveryLineEnd() {
  std::string log;
  int node = 1;
  auto transfer = [&] {
    ++node;
    return Transfer(node, 1000 + 7 * node);
  };
  const std::string ends[] = {"\r", "\n", "\r\n", "\n\r", "\r\r\n\n", std::string(1, '\0'), std::string("\0\0", 2),
                              "\t", "\x1a", "\n\x01\n"};
  for (const std::string& end : ends) {
    log += transfer() + end;
  }
  for (const size_t width : {size_t{254}, size_t{255}, size_t{256}, size_t{400}, size_t{5000}}) {
    std::string line = transfer();
    line.resize(width, 'x');
    log += line + "\r\n";
    // The transfer behind the 255th character is dropped with the rest.
    log += std::string(width > 255 ? 250 : 0, 'y') + " " + transfer() + "\n";
  }
  return log + "\r\n\r\n" + transfer();  // the last line has no line end
}

// Lines of one width, and pieces of that width: every piece is one line,
// and one byte more or less puts the edges one byte into the next line.
std::string LinesOfOneWidth(size_t width, size_t count) {
  std::string log;
  for (size_t i = 0; i < count; ++i) {
    std::string line = Transfer(static_cast<int>(i % 97), 100 + static_cast<int>(i));
    line.resize(width - 2, ' ');
    log += line + "\r\n";
  }
  return log;
}

TEST(ModelReplayInPieces, PiecesCutAtEveryKindOfLineEnd) {
  ScratchDir dir;
  const std::string log = dir.File("line_ends.log");
  WriteFileBytes(log, EveryLineEnd());
  std::vector<Cutting> cuttings;
  for (size_t size = 1; size <= 40; ++size) cuttings.push_back({size, size % 2 == 0 ? 1 : 3});
  ReplayInPieces(log, cuttings);
  ReplayInPieces(log, EveryCutting({2, 63, 64, 65, 127, 255, 256, 257, 4096}, {2, 8}));
}

TEST(ModelReplayInPieces, PiecesOfOneLineEach) {
  ScratchDir dir;
  const std::string log = dir.File("one_width.log");
  WriteFileBytes(log, LinesOfOneWidth(100, 300));
  ReplayInPieces(log, EveryCutting({99, 100, 101, 200, 4096}, {1, 2, 3, 8}));
}

// Logs whose bytes end at a block's end or just past it, in each way a log
// may end: the one reader reads a block more behind a last line without a
// line end, or behind line ends it passes over, and that block's progress
// line (the log's size once more) comes from the reader that goes on where
// the pieces end.
TEST(ModelReplayInPieces, LogsEndingAtABlocksEnd) {
  ScratchDir dir;
  for (const size_t size : {size_t{4096}, size_t{8192}, size_t{8193}, size_t{3 * 4096 - 1}}) {
    const std::string endings[] = {"x", "\r\n", "\n", "\r", "y\n", std::string(1, '\0')};
    for (const std::string& ending : endings) {
      SCOPED_TRACE(std::to_string(size) + " bytes");
      const std::string log = dir.File("ends.log");
      WriteFileBytes(log, LogOfSize(size, ending, {Transfer(1, 1200), Transfer(2, 3400)}));
      ReplayInPieces(log, {{1000, 2}, {4095, 1}, {4096, 3}, {4097, 2}, {kLogPieceSize, 1}});
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// A speed too large for the 6-byte real stops the run where the one reader
// stops it: on a line within a piece, across two pieces, across a block's
// end, behind 255 characters of its line (where it is dropped), on the last
// line without a line end, at a block's end (where the one reader reads a
// block more), in a log of many pieces. The progress lines before the error
// line are those of the blocks read up to the byte that ends the line.
TEST(ModelReplayInPieces, ASpeedTooLargeStopsTheRunAfterTheSameProgress) {
  ScratchDir dir;
  const std::string tooLarge = "+ 15 Mar 07:01:02 [77] rcvd: b.pkt (10, 1e39 CPS, 2:5020/7@fidonet)";
  const std::string lines = LinesOfOneWidth(100, 60);  // 6000 bytes
  struct Case {
    std::string name;
    std::string log;
  };
  const Case cases[] = {
      {"in the middle", lines.substr(0, 5000) + tooLarge + "\r\n" + lines},
      {"across a block's end", lines.substr(0, 4096 - 30) + tooLarge + "\n" + lines},
      {"ended by the block's first byte", lines.substr(0, 4096 - tooLarge.size()) + tooLarge + "\n" + lines},
      {"behind 255 characters", lines + std::string(300, 'z') + " " + tooLarge + "\r\n" + lines},
      {"on the last line", lines + tooLarge},
      {"on the last line, at a block's end", LogOfSize(4 * 4096 - tooLarge.size(), "\r\n") + tooLarge},
      {"far into the log", LinesOfOneWidth(100, 400) + tooLarge + "\r\n" + lines},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string log = dir.File("stop.log");
    WriteFileBytes(log, c.log);
    const size_t smallest = c.log.size() <= kLargestLogInTinyPieces ? 1 : 61;
    ReplayInPieces(log, {{smallest, 1}, {smallest + 2, 2}, {97, 8}, {4095, 2}, {4096, 1}, {kLogPieceSize, 8}});
    if (::testing::Test::HasFailure()) return;
  }
}

// Logs read from the end, built so that the day's start (right behind the
// last line of another day than the 18th to 20th of March) falls where a
// reading from the end could go wrong: on a block boundary, a byte before
// and after it, with a boundary inside the line in front of it or inside
// the first line behind it, behind a line of 255 characters and more or in
// front of one, between a CR and its LF, in front of a NUL, behind a TAB,
// at the very end; with CR alone as the line end; behind a stretch of the
// same date a year before and with a speed too large for the 6-byte real in
// either stretch; and without any such line. Each log is also cut in two,
// its first part read as the plain predecessor, at the day's start and
// around it.
struct PlacedDay {
  std::string name;
  std::string log;
  size_t dayStart;   // behind the last line of another day; 0 for none
  int exitCode = 0;  // 205: an error in the stretch that stands; 3: no line of the day stands
};

const reference::LastDay kNineteenth = {{2027, 3, 20, 0, 5, 0}};

// A line of the 19th that counts: a file of `size` bytes sent to 2:5020/node.
std::string SentOn19th(int node, int size, const std::string& speed = "1000.00") {
  return "+ 19 Mar 10:" + std::to_string(10 + node % 50) + ":00 [7] sent: f" + std::to_string(node) + ".pkt (" +
         std::to_string(size) + ", " + speed + " CPS, 2:5020/" + std::to_string(node) + "@fidonet)";
}

// Lines of other days up to a last one whose text ends at `textEnd`, ended
// by `lineEnd`: the day's start is right behind lineEnd's first byte.
void AddLinesOfAnotherDayUpTo(std::string& log, size_t textEnd, const std::string& lineEnd) {
  const std::string head = "+ 10 Mar 12:00:00 [1] call to 2:5020/999@fidonet ";
  while (textEnd - log.size() > 2 * 80) log += head + std::string(80 - head.size() - lineEnd.size(), 'o') + lineEnd;
  log += head + std::string(textEnd - log.size() - head.size(), 'o');
  log += lineEnd;
}

// The day behind the start: lines of the 19th, one of the 18th written
// late, and the first of today; each line ended by lineEnd.
std::string DayBehind(const std::string& lineEnd, const std::string& first = {}) {
  return (first.empty() ? SentOn19th(1, 5000) : first) + lineEnd + "- 18 Mar 23:59:59 [6] done" + lineEnd +
         SentOn19th(2, 7000, "2000.00") + lineEnd +
         "+ 19 Mar 23:00:00 [8] rcvd: r.pkt (3000, 500.00 CPS, 2:5020/1@fidonet)" + lineEnd +
         "+ 20 Mar 00:01:00 [9] call to 2:5020/3@fidonet" + lineEnd;
}

PlacedDay DayStartingAt(const std::string& name, size_t dayStart, const std::string& lineEnd = "\n",
                        const std::string& first = {}) {
  PlacedDay day{name, {}, dayStart};
  // The line end's first byte ends the line in front: with CR LF, the
  // day's start falls between the two.
  AddLinesOfAnotherDayUpTo(day.log, dayStart - 1, lineEnd);
  day.log += DayBehind(lineEnd, first);
  return day;
}

std::vector<PlacedDay> PlacedDays() {
  std::vector<PlacedDay> days = {
      DayStartingAt("on a block boundary", 8192),
      DayStartingAt("a byte before a block boundary", 8191),
      DayStartingAt("a byte behind a block boundary", 8193),
      DayStartingAt("a block boundary inside the line in front", 8300),
      DayStartingAt("a block boundary inside the first line behind", 8150),
      DayStartingAt("between CR and LF", 8192, "\r\n"),
      DayStartingAt("CR alone", 8192, "\r"),
      DayStartingAt("in front of a line of 300 characters", 5000, "\n", SentOn19th(1, 5000) + std::string(230, 'x')),
  };
  {
    // The line in front is 300 characters long, and ends in a TAB; a NUL
    // stands behind the next line.
    PlacedDay day{"behind a long line ended by a TAB", {}, 0};
    AddLinesOfAnotherDayUpTo(day.log, 4000, "\n");
    day.log += "+ 10 Mar 13:00:00 [1] " + std::string(300, 'y') + "\t";
    day.dayStart = day.log.size();
    day.log += SentOn19th(4, 4000) + "\n" + std::string(1, '\0') + DayBehind("\n");
    days.push_back(day);
  }
  {
    PlacedDay day{"in front of a NUL, the last line without its end", {}, 0};
    AddLinesOfAnotherDayUpTo(day.log, 9000, "\n");
    day.dayStart = day.log.size();
    day.log += std::string(1, '\0') + DayBehind("\n") + SentOn19th(5, 6000);
    days.push_back(day);
  }
  {
    // The 19th a year before, with a speed too large, is dropped.
    PlacedDay day{"behind a dropped stretch with an error", {}, 0};
    day.log = SentOn19th(6, 100, "1e39") + "\n" + SentOn19th(7, 100) + "\n";
    AddLinesOfAnotherDayUpTo(day.log, 12000, "\n");
    day.dayStart = day.log.size();
    day.log += DayBehind("\n");
    days.push_back(day);
  }
  {
    PlacedDay day{"an error in the stretch that stands", {}, 0};
    AddLinesOfAnotherDayUpTo(day.log, 6000, "\n");
    day.dayStart = day.log.size();
    day.log += DayBehind("\n", SentOn19th(8, 100, "1e39"));
    day.exitCode = 205;
    days.push_back(day);
  }
  {
    PlacedDay day{"the line of another day last, without its end", {}, 0};
    day.log = DayBehind("\n");
    AddLinesOfAnotherDayUpTo(day.log, 9000, "");
    day.dayStart = day.log.size();
    day.exitCode = 3;
    days.push_back(day);
  }
  {
    // Behind a blank inside a line of the day, what looks like a line of
    // another day is no line.
    PlacedDay day{"another day's date inside a line of the day", {}, 0};
    AddLinesOfAnotherDayUpTo(day.log, 3000, "\n");
    day.dayStart = day.log.size();
    day.log += DayBehind("\n") + SentOn19th(9, 9000) + " + 10 Mar 12:00:00 [1] call to 2:5020/999@fidonet\n";
    days.push_back(day);
  }
  days.push_back({"the line of another day last", DayStartingAt("", 8192).log.substr(0, 8192), 8192, 3});
  days.push_back({"no line of another day", DayBehind("\n") + DayBehind("\r\n"), 0});
  return days;
}

TEST(ModelReplay, LastDayReadFromTheEndWhereverTheDayStarts) {
  ScratchDir dir;
  const std::string log = dir.File("binkd");
  for (const PlacedDay& day : PlacedDays()) {
    SCOPED_TRACE(day.name);
    const std::string_view from = std::string_view(day.log).substr(day.dayStart);
    // As built: the day's start where it was meant to be.
    ASSERT_TRUE(day.dayStart == 0 || day.dayStart == day.log.size() || from.starts_with("+ 19") ||
                from.starts_with(std::string(1, '\0')) || from.starts_with("\n+ 19"))
        << day.dayStart;
    EXPECT_EQ(reference::Run(kOs2Profile, day.log, log, &kNineteenth).Go().exitCode, day.exitCode);
    WriteFileBytes(log, day.log);
    ReplayAgainstModel(log, &kNineteenth, {}, 0, kDayPieceSizes);
    if (::testing::Test::HasFailure()) return;
    const size_t start = day.dayStart;
    std::vector<size_t> cuts = {0, start / 2, day.log.size() / 2, day.log.size()};
    if (start > 0) cuts.insert(cuts.end(), {start - 1, start, std::min(start + 1, day.log.size())});
    for (const size_t cut : cuts) {
      SCOPED_TRACE("predecessor of " + std::to_string(cut) + " bytes");
      WriteFileBytes(log + ".1", day.log.substr(0, cut));
      WriteFileBytes(log, day.log.substr(cut));
      ReplayAgainstModel(log, &kNineteenth, day.log, cut, {61, 4096, kLogPieceSize});
      std::filesystem::remove(log + ".1");
      if (::testing::Test::HasFailure()) return;
    }
  }
}

#ifdef KOLV_GENERATED_LOGS_DIR
// Sessions of many nodes over several days, with LF and with CR LF line ends.
TEST(ModelReplay, GeneratedLogs) { ReplayAll(LogsIn(KOLV_GENERATED_LOGS_DIR)); }

TEST(ModelReplay, LastDayOfGeneratedLogs) {
  ReplayAllOnDays(LogsIn(KOLV_GENERATED_LOGS_DIR), {kGeneratedDays[0], kGeneratedDays[1], kGeneratedDays[2],
                                                    kGeneratedDays[3], kGeneratedDays[4], kGeneratedDays[5]});
}

TEST(ModelReplayInPieces, GeneratedLogs) { ReplayAllInPieces(LogsIn(KOLV_GENERATED_LOGS_DIR)); }

// The reading thread decompresses the pieces; the threads cut them.
TEST(ModelReplayInPieces, GeneratedLogsCompressed) {
  ScratchDir dir;
  const std::string whole = ReadFileBytes(LogsIn(KOLV_GENERATED_LOGS_DIR).front());
  for (const CompressionCase& compression : ReadableCompressions()) {
    const std::string log = dir.File("binkd.log" + compression.suffix);
    WriteFileBytes(log, Compress(compression, whole));
    ReplayInPieces(log, {{61, 1}, {61, 8}, {4096, 2}, {kLogPieceSize, 3}}, whole);
    if (::testing::Test::HasFailure()) return;
  }
}

// More nodes than kolvdos's table holds: the same nodes take its slots,
// in the same order, whatever thread cut their lines.
TEST(ModelReplayInPieces, AFullNodeTableTakesTheSameNodes) {
  ReplayInPieces(KOLV_NODES_3000_LOG, {{4096, 1}, {4096, 8}, {65521, 3}});
}

// A log never rotated, of three years whose days repeat: each year's
// stretch of the day is dropped when the next year's days follow it.
TEST(ModelReplay, LastDayOfGeneratedLogsThreeYearsLong) {
  ScratchDir dir;
  for (const std::string& path : LogsIn(KOLV_GENERATED_LOGS_DIR)) {
    const std::string bytes = ReadFileBytes(path);
    const std::string log = dir.File(std::filesystem::path(path).filename().string());
    WriteFileBytes(log, bytes + bytes + bytes);
    for (const reference::LastDay& lastDay : {kGeneratedDays[0], kGeneratedDays[1]}) {
      SCOPED_TRACE("-LASTDAY, started at " + DayName(lastDay));
      ReplayAgainstModel(log, &lastDay, {}, 0, kDayPieceSizes);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// A generated log cut in two, as a rotation cuts it: the first part is the
// predecessor, plain or compressed, read first as if the two were one log.
// The cuts fall at block boundaries, beside them and within lines, so that a
// last line without a line end ends at the joint wherever it falls; the
// first cut leaves the predecessor empty.
TEST(ModelReplay, LastDayOfGeneratedLogsWithTheirPredecessor) {
  const std::string whole = ReadFileBytes(LogsIn(KOLV_GENERATED_LOGS_DIR).back());
  const size_t lineEndNearMiddle = whole.find('\n', whole.size() / 2) + 1;
  // Within a transfer line of each day reported: cut there, the line's two
  // halves count otherwise than the whole line.
  const size_t transferOf18th = whole.find(" sent: ", whole.find("\n+ 18 Mar")) + 3;
  const size_t transferOf19th = whole.find(" rcvd: ", whole.find("\n+ 19 Mar")) + 3;
  const size_t cuts[] = {0,
                         1,
                         4095,
                         4096,
                         4097,
                         3 * 4096,
                         lineEndNearMiddle,
                         lineEndNearMiddle - 20,
                         transferOf18th,
                         transferOf19th,
                         whole.size() - 1};
  ScratchDir dir;
  const std::string log = dir.File("binkd");
  const auto replayParts = [&](const std::string& first, const std::string& second, const CompressionCase& compression,
                               const std::vector<size_t>& pieceSizes) {
    SCOPED_TRACE("predecessor of " + std::to_string(first.size()) + " bytes, binkd.1" + compression.suffix);
    WriteFileBytes(log, second);
    const std::string predecessor = log + ".1" + compression.suffix;
    WriteFileBytes(predecessor, compression.format == CompressionFormat::None ? first : Compress(compression, first));
    for (const reference::LastDay& lastDay : {kGeneratedDays[0], kGeneratedDays[1]}) {
      SCOPED_TRACE("-LASTDAY, started at " + DayName(lastDay));
      ReplayAgainstModel(log, &lastDay, first + second, first.size(), pieceSizes);
    }
    std::filesystem::remove(predecessor);
  };
  const std::vector<size_t> pieceSizes = kDayPieceSizes;
  for (const size_t cut : cuts) {
    replayParts(whole.substr(0, cut), whole.substr(cut), PlainAndReadableCompressions().front(), pieceSizes);
    if (::testing::Test::HasFailure()) return;
  }
  // The predecessor's last line has lost its line end, and the log begins
  // with a whole line of the day.
  for (const size_t transfer : {transferOf18th, transferOf19th}) {
    const size_t lineStart = whole.rfind('\n', transfer) + 1;
    replayParts(whole.substr(0, lineStart - 1), whole.substr(lineStart), PlainAndReadableCompressions().front(),
                pieceSizes);
    if (::testing::Test::HasFailure()) return;
  }
  for (const CompressionCase& compression : ReadableCompressions()) {
    replayParts(whole.substr(0, transferOf19th), whole.substr(transferOf19th), compression, {4096, kLogPieceSize});
    if (::testing::Test::HasFailure()) return;
  }
}
#endif

}  // namespace
}  // namespace kolv::test
