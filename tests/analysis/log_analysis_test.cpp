// The log line analysis: which lines count, which words the walks read, and
// what each counted line adds to its node and to the hourly counters.
#include "analysis/log_analysis.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/node_table.h"
#include "analysis/real6.h"
#include "analysis/yesterday_stretch.h"
#include "failure/run_ends.h"
#include "feed/log_blocks.h"
#include "log/log_reader.h"
#include "support/extended_values.h"
#include "support/recorded_progress.h"

namespace kolv {
namespace {

constexpr int32_t kDosSlots = 2048;
constexpr int32_t kOs2Slots = 32768;

std::unique_ptr<TrafficFigures> AnalyseLines(std::initializer_list<std::string_view> lines, int32_t slots = kOs2Slots,
                                             bool narrow = false) {
  auto figures = std::make_unique<TrafficFigures>(slots, narrow);
  for (std::string_view line : lines) AnalyseLine(line, *figures);
  return figures;
}

std::unique_ptr<TrafficFigures> AnalyseWholeLog(std::string_view bytes, YesterdayStretch* yesterday = nullptr) {
  auto figures = std::make_unique<TrafficFigures>(kOs2Slots, false);
  const std::unique_ptr<LogBlocks> source = MemoryLogBlocks(bytes);
  test::RecordedProgress progress;
  LogReader reader(*source, progress);
  AnalyseLog(reader, *figures, yesterday);
  return figures;
}

std::string ReadFixture(const std::string& name) {
  std::ifstream in(std::string(TEST_DATA_DIR) + "/analysis/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A transfer line as binkd writes it; the size and address words are given
// whole, with their parentheses and commas.
std::string Transfer(std::string_view time, std::string_view kind, std::string_view sizeWord,
                     std::string_view speedWord, std::string_view addressWord) {
  std::string line = "+ 15 Mar ";
  line += time;
  line += " [77] ";
  line += kind;
  line += " a.pkt ";
  line += sizeWord;
  line += " ";
  line += speedWord;
  line += " CPS, ";
  line += addressWord;
  return line;
}

std::string Call(std::string_view addressWord) { return "+ 15 Mar 06:59:59 [77] call to " + std::string(addressWord); }

struct Tally {
  int64_t key = 0;
  int32_t zone = 0;
  int32_t net = 0;
  int32_t node = 0;
  int32_t point = 0;
  int64_t receivedBytes = 0;
  int64_t sentBytes = 0;
  const char* meanCps = "0";  // a decimal text
  int32_t receivedFiles = 0;
  int32_t sentFiles = 0;
  int32_t calls = 0;
};

void ExpectTally(const NodeTally* t, const Tally& e) {
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->key, e.key);
  EXPECT_EQ(t->zone, e.zone);
  EXPECT_EQ(t->net, e.net);
  EXPECT_EQ(t->node, e.node);
  EXPECT_EQ(t->point, e.point);
  EXPECT_EQ(t->receivedBytes, e.receivedBytes);
  EXPECT_EQ(t->sentBytes, e.sentBytes);
  EXPECT_EQ(t->meanCps, StoreReal6(test::ExtendedFromDecimal(e.meanCps)))
      << "meanCps " << test::ShownBits(ToExtended(t->meanCps)) << ", expected " << e.meanCps;
  EXPECT_EQ(t->receivedFiles, e.receivedFiles);
  EXPECT_EQ(t->sentFiles, e.sentFiles);
  EXPECT_EQ(t->calls, e.calls);
}

HourlyTraffic Hours(std::initializer_list<std::pair<int, int64_t>> counters) {
  HourlyTraffic h{};
  for (const auto& [hour, bytes] : counters) h[static_cast<size_t>(hour)] = bytes;
  return h;
}

void ExpectNothingCounted(const TrafficFigures& f) {
  EXPECT_EQ(f.nodes.NodeCount(), 0);
  EXPECT_EQ(f.nodes.Slot(1), nullptr);
  EXPECT_EQ(f.hourly, HourlyTraffic{});
  EXPECT_EQ(f.walksLostToFullTable, 0);
}

// 9:123/45.6 and the other keys used below, written out.
constexpr int64_t kKey9_123_45_6 = 90012300450006;
constexpr int64_t kKey9_123_45 = 90012300450000;
constexpr int64_t kKey9_1_2 = 90000100020000;

TEST(LogAnalysis, SentAndReceivedExampleLines) {
  const std::string sent = "+ 15 Mar 07:01:02 [77] sent: a.pkt (5000, 1000.00 CPS, 9:123/45.6@fidonet)";
  const std::string rcvd = "+ 15 Mar 07:01:02 [77] rcvd: a.pkt (5000, 1000.00 CPS, 9:123/45.6@fidonet)";
  {
    SCOPED_TRACE("sent");
    const auto f = AnalyseLines({sent});
    EXPECT_EQ(f->nodes.NodeCount(), 1);
    ExpectTally(f->nodes.Slot(1), {.key = kKey9_123_45_6, .zone = 9, .net = 123, .node = 45, .point = 6,
                                   .sentBytes = 5000, .meanCps = "1000", .sentFiles = 1});
    EXPECT_EQ(f->hourly, Hours({{7, 5000}}));
  }
  {
    SCOPED_TRACE("rcvd");
    const auto f = AnalyseLines({rcvd});
    EXPECT_EQ(f->nodes.NodeCount(), 1);
    ExpectTally(f->nodes.Slot(1), {.key = kKey9_123_45_6, .zone = 9, .net = 123, .node = 45, .point = 6,
                                   .receivedBytes = 5000, .meanCps = "1000", .receivedFiles = 1});
    EXPECT_EQ(f->hourly, Hours({{7, 5000}}));
  }
  {
    SCOPED_TRACE("both, one node");
    const auto f = AnalyseLines({sent, rcvd, sent});
    EXPECT_EQ(f->nodes.NodeCount(), 1);
    ExpectTally(f->nodes.Slot(1), {.key = kKey9_123_45_6, .zone = 9, .net = 123, .node = 45, .point = 6,
                                   .receivedBytes = 5000, .sentBytes = 10000, .meanCps = "1000",
                                   .receivedFiles = 1, .sentFiles = 2});
    EXPECT_EQ(f->hourly, Hours({{7, 15000}}));
  }
}

TEST(LogAnalysis, CallLineCountsOneCallAndNothingElse) {
  const auto f = AnalyseLines({"+ 15 Mar 07:01:02 [77] call to 9:123/45@fidonet"});
  EXPECT_EQ(f->nodes.NodeCount(), 1);
  ExpectTally(f->nodes.Slot(1), {.key = kKey9_123_45, .zone = 9, .net = 123, .node = 45, .point = 0, .calls = 1});
  EXPECT_EQ(f->hourly, HourlyTraffic{});

  // Later calls and files of the same node go to the same record.
  AnalyseLine("+ 15 Mar 08:00:00 [78] call to 9:123/45@fidonet", *f);
  AnalyseLine(Transfer("09:00:00", "sent:", "(10,", "5", "9:123/45@fidonet)"), *f);
  EXPECT_EQ(f->nodes.NodeCount(), 1);
  ExpectTally(f->nodes.Slot(1), {.key = kKey9_123_45, .zone = 9, .net = 123, .node = 45, .point = 0,
                                 .sentBytes = 10, .meanCps = "5", .sentFiles = 1, .calls = 2});
  EXPECT_EQ(f->hourly, Hours({{9, 10}}));
}

TEST(LogAnalysis, MeanSpeedRunsOverAllFilesOfTheNode) {
  const auto f = std::make_unique<TrafficFigures>(kOs2Slots, false);
  const std::string address = "9:1/2@fidonet)";
  AnalyseLine(Transfer("10:00:00", "sent:", "(1000,", "1000.00", address), *f);
  ExpectTally(f->nodes.Slot(1), {.key = kKey9_1_2, .zone = 9, .net = 1, .node = 2, .sentBytes = 1000,
                                 .meanCps = "1000", .sentFiles = 1});
  AnalyseLine(Transfer("10:00:01", "sent:", "(2000,", "2000.00", address), *f);
  ExpectTally(f->nodes.Slot(1), {.key = kKey9_1_2, .zone = 9, .net = 1, .node = 2, .sentBytes = 3000,
                                 .meanCps = "1500", .sentFiles = 2});
  AnalyseLine(Transfer("10:00:02", "rcvd:", "(3000,", "3000.00", address), *f);
  ExpectTally(f->nodes.Slot(1), {.key = kKey9_1_2, .zone = 9, .net = 1, .node = 2, .receivedBytes = 3000,
                                 .sentBytes = 3000, .meanCps = "2000", .receivedFiles = 1, .sentFiles = 2});
  EXPECT_EQ(f->hourly, Hours({{10, 6000}}));
}

TEST(LogAnalysis, MeanSpeedIsRoundedAtEveryStore) {
  {
    // 1000, then 1001: 1000.5 is exact; then 1001 again: (2001 + 1001) / 3.
    const auto f = AnalyseLines({Transfer("10:00:00", "sent:", "(1,", "1000", "9:1/2@f)"),
                                 Transfer("10:00:00", "sent:", "(1,", "1001", "9:1/2@f)")});
    EXPECT_EQ(f->nodes.Slot(1)->meanCps, StoreReal6(test::ExtendedFromDecimal("1000.5")));
    AnalyseLine(Transfer("10:00:00", "rcvd:", "(1,", "1001", "9:1/2@f)"), *f);
    EXPECT_EQ(f->nodes.Slot(1)->meanCps, StoreReal6(Divide(ToExtended(3002), ToExtended(3))));
  }
  {
    // The speed itself is rounded to 40 bits before it enters the mean:
    // 2^40 + 1 becomes 2^40 + 2, so the mean of 1 and it is 2^39 + 1.5,
    // stored as 2^39 + 2 (a tie, away from zero). Unrounded it would be
    // 2^39 + 1, which a Real6 holds exactly.
    const auto f = AnalyseLines({Transfer("10:00:00", "sent:", "(1,", "1", "9:1/2@f)"),
                                 Transfer("10:00:00", "sent:", "(1,", "1099511627777", "9:1/2@f)")});
    EXPECT_EQ(f->nodes.Slot(1)->meanCps, StoreReal6(test::ExtendedFromDecimal("549755813890")));
  }
}

// One sent line to 9:1/2 with the given time, size and speed words.
struct WordCase {
  const char* name;
  std::string_view time;
  std::string_view sizeWord;
  std::string_view speedWord;
  int hour;  // -1: no hourly counter changes
  int64_t size;
  const char* speed;  // a decimal text
};

TEST(LogAnalysis, TimeSizeAndSpeedWords) {
  const WordCase cases[] = {
      {"all words good", "07:01:02", "(5000,", "1000.00", 7, 5000, "1000"},
      // The hour: the first two characters of the time word.
      {"hour 23", "23:59:59", "(5000,", "1000.00", 23, 5000, "1000"},
      {"hour 00", "00:00:00", "(5000,", "1000.00", 0, 5000, "1000"},
      {"letters for the hour", "ab:01:02", "(5000,", "1000.00", 0, 5000, "1000"},
      {"digit and letter for the hour", "7a:01:02", "(5000,", "1000.00", 0, 5000, "1000"},
      {"signed hour", "+7:00:00", "(5000,", "1000.00", 7, 5000, "1000"},
      {"hexadecimal hour", "$F:00:00", "(5000,", "1000.00", 15, 5000, "1000"},
      {"time word of three characters", "12:", "(5000,", "1000.00", 12, 5000, "1000"},
      // Hours outside 0..23 update the node but no hourly counter.
      {"hour 24", "24:00:00", "(5000,", "1000.00", -1, 5000, "1000"},
      {"hour 99", "99:00:00", "(5000,", "1000.00", -1, 5000, "1000"},
      {"hour -1", "-1:00:00", "(5000,", "1000.00", -1, 5000, "1000"},
      // The size: the word without its first and last character.
      {"letter among the size digits", "07:00:00", "(50a0,", "1000.00", 7, 0, "1000"},
      {"size word without parentheses", "07:00:00", "5000", "1000.00", 7, 0, "1000"},
      {"size word, other outer characters", "07:00:00", "x12y", "1000.00", 7, 12, "1000"},
      {"negative size", "07:00:00", "(-500,", "1000.00", 7, -500, "1000"},
      {"signed size", "07:00:00", "(+12,", "1000.00", 7, 12, "1000"},
      {"hexadecimal size", "07:00:00", "($10,", "1000.00", 7, 16, "1000"},
      {"largest size", "07:00:00", "(2147483647,", "1000.00", 7, 2147483647, "1000"},
      // A decimal size too large for 32 bits counts with its true value up
      // to 2^63 - 1; everything else the 32-bit reading refuses is 0.
      {"size 2^31", "07:00:00", "(2147483648,", "1000.00", 7, 2147483648LL, "1000"},
      {"size -2^31", "07:00:00", "(-2147483648,", "1000.00", 7, -2147483648LL, "1000"},
      {"signed size past 32 bits", "07:00:00", "(+5000000000,", "1000.00", 7, 5000000000LL, "1000"},
      {"size past 32 bits, leading zeros", "07:00:00", "(000000000004294967296,", "1000.00", 7, 4294967296LL, "1000"},
      {"size 2^63 - 1", "07:00:00", "(9223372036854775807,", "1000.00", 7, INT64_MAX, "1000"},
      {"size -(2^63 - 1)", "07:00:00", "(-9223372036854775807,", "1000.00", 7, -INT64_MAX, "1000"},
      {"size 2^63", "07:00:00", "(9223372036854775808,", "1000.00", 7, 0, "1000"},
      {"size -2^63", "07:00:00", "(-9223372036854775808,", "1000.00", 7, 0, "1000"},
      {"size of 30 digits", "07:00:00", "(123456789012345678901234567890,", "1000.00", 7, 0, "1000"},
      {"large size with a letter", "07:00:00", "(3000000000x,", "1000.00", 7, 0, "1000"},
      {"large size with a point", "07:00:00", "(3000000000.5,", "1000.00", 7, 0, "1000"},
      {"large size with two signs", "07:00:00", "(--3000000000,", "1000.00", 7, 0, "1000"},
      {"hexadecimal size of all ones", "07:00:00", "($FFFFFFFF,", "1000.00", 7, -1, "1000"},
      {"hexadecimal size past 32 bits", "07:00:00", "($100000000,", "1000.00", 7, 0, "1000"},
      {"size word of two characters", "07:00:00", "(,", "1000.00", 7, 0, "1000"},
      {"size word of one character", "07:00:00", "7", "1000.00", 7, 0, "1000"},
      // The speed: the whole word as a real.
      {"speed with exponent", "07:00:00", "(5000,", "1e3", 7, 5000, "1000"},
      {"speed with fraction", "07:00:00", "(5000,", "1234.5", 7, 5000, "1234.5"},
      {"negative speed", "07:00:00", "(5000,", "-250.5", 7, 5000, "-250.5"},
      {"speed fraction only", "07:00:00", "(5000,", ".5", 7, 5000, "0.5"},
      {"speed that is no number", "07:00:00", "(5000,", "fast", 7, 5000, "0"},
      {"speed with a comma", "07:00:00", "(5000,", "1,5", 7, 5000, "0"},
      {"speed exponent out of range", "07:00:00", "(5000,", "1e4999", 7, 5000, "0"},
      {"speed beyond the working precision", "07:00:00", "(5000,", "1e4933", 7, 5000, "0"},
      {"speed too small for the mean", "07:00:00", "(5000,", "1e-50", 7, 5000, "0"},
  };
  for (const WordCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto f = AnalyseLines({Transfer(c.time, "sent:", c.sizeWord, c.speedWord, "9:1/2@fidonet)")});
    EXPECT_EQ(f->nodes.NodeCount(), 1);
    ExpectTally(f->nodes.Slot(1), {.key = kKey9_1_2, .zone = 9, .net = 1, .node = 2, .point = 0,
                                   .sentBytes = c.size, .meanCps = c.speed, .sentFiles = 1});
    EXPECT_EQ(f->hourly, c.hour < 0 ? HourlyTraffic{} : Hours({{c.hour, c.size}}));
  }
}

TEST(LogAnalysis, SpeedThatIsNoNumberLowersTheMean) {
  const auto f = AnalyseLines({Transfer("07:00:00", "sent:", "(10,", "1000", "9:1/2@f)"),
                               Transfer("07:00:00", "sent:", "(10,", "n/a", "9:1/2@f)")});
  EXPECT_EQ(f->nodes.Slot(1)->meanCps, StoreReal6(test::ExtendedFromDecimal("500")));
  EXPECT_EQ(f->nodes.Slot(1)->sentFiles, 2);
}

TEST(LogAnalysis, SpeedTooLargeForTheMeanStopsTheRun) {
  for (std::string_view speed : {"1e39", "-1e39", "2e38"}) {
    SCOPED_TRACE(speed);
    TrafficFigures figures(kOs2Slots, false);
    try {
      AnalyseLine(Transfer("07:00:00", "sent:", "(10,", speed, "9:1/2@f)"), figures);
      ADD_FAILURE() << "no RunStop";
    } catch (const RunStop& stop) {
      EXPECT_EQ(ExitCodeOf(stop.error), 205);
    }
  }
  // Just below 2^127 (about 1.7014e38) the speed is stored.
  EXPECT_NO_THROW(AnalyseLines({Transfer("07:00:00", "sent:", "(10,", "1.7e38", "9:1/2@f)")}));
}

struct TimeWordCase {
  const char* name;
  std::string line;
  int hour;  // -1: the line counts for nothing
};

TEST(LogAnalysis, TimeWordIsTheFirstWithItsFirstColonThird) {
  const std::string tail = " [77] sent: a.pkt (5000, 1000.00 CPS, 9:1/2@fidonet)";
  const TimeWordCase cases[] = {
      {"colon second before the time word", "+ 1:5 Mar 07:01:02" + tail, 7},
      {"colon fourth before the time word", "+ 15 123:45 08:01:02" + tail, 8},
      {"colons second and third", "+ 7::0 Mar 09:01:02" + tail, 9},
      {"first time word wins", "+ 15 Mar 10:00:00 11:00:00" + tail, 10},
      {"kind word before the time word is passed over",
       "+ sent: x 12:00:00 [1] sent: a.pkt (5000, 1000.00 CPS, 9:1/2@fidonet)", 12},
      // No word qualifies: the address word's colon is second.
      {"single-digit hour", "+ 15 Mar 7:01:02" + tail, -1},
      // The address word is taken for the time word, and no kind word follows.
      {"address word with its colon third",
       "+ 15 Mar 7:01:02 [77] sent: a.pkt (5000, 1000.00 CPS, 12:34/5@fidonet)", -1},
  };
  for (const TimeWordCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto f = AnalyseLines({c.line});
    if (c.hour < 0) {
      ExpectNothingCounted(*f);
      continue;
    }
    EXPECT_EQ(f->nodes.NodeCount(), 1);
    ExpectTally(f->nodes.Slot(1), {.key = kKey9_1_2, .zone = 9, .net = 1, .node = 2, .point = 0,
                                   .sentBytes = 5000, .meanCps = "1000", .sentFiles = 1});
    EXPECT_EQ(f->hourly, Hours({{c.hour, 5000}}));
  }
}

TEST(LogAnalysis, MarkingTextsAreFoundWhereverTheyStand) {
  // The same three lines with 0 to 47 more characters in front, so that each
  // marking text starts once at every place within 16-byte steps.
  for (size_t shift = 0; shift < 48; ++shift) {
    SCOPED_TRACE(shift);
    const std::string front = shift == 0 ? "" : std::string(shift, 'x') + " ";
    const auto f = AnalyseLines({front + "07:00:00 sent: a (5, 1 CPS, 9:1/2@f)",
                                 front + "[1] call to 9:1/2@f",
                                 front + "08:00:00 rcvd: a (7, 1 CPS, 9:1/2@f)",
                                 front + "] call to 9:1/3@f"});
    ASSERT_EQ(f->nodes.NodeCount(), 2);
    ExpectTally(f->nodes.Slot(1), {.key = kKey9_1_2, .zone = 9, .net = 1, .node = 2, .receivedBytes = 7,
                                   .sentBytes = 5, .meanCps = "1", .receivedFiles = 1, .sentFiles = 1, .calls = 1});
    EXPECT_EQ(f->nodes.Slot(2)->calls, 1);
    EXPECT_EQ(f->hourly, Hours({{7, 5}, {8, 7}}));
  }
}

// A line cut at a control byte may begin with a blank, and so with the
// marking text itself: before the first walk the whole line is left.
TEST(LogAnalysis, MarkingTextAtTheVeryStartOfTheLine) {
  const auto received = AnalyseLines({" rcvd: x 08:00:00 rcvd: a (7, 1 CPS, 9:1/2@f)"});
  ASSERT_EQ(received->nodes.NodeCount(), 1);
  ExpectTally(received->nodes.Slot(1), {.key = kKey9_1_2, .zone = 9, .net = 1, .node = 2, .receivedBytes = 7,
                                        .meanCps = "1", .receivedFiles = 1});
  // The sent walk runs first and uses the line up looking for "sent:", so
  // the received text behind it is no longer left.
  ExpectNothingCounted(*AnalyseLines({" sent: y 12:34:56 [9] rcvd: z.pkt (2560, 512.00 CPS, 9:1/2@f)"}));
}

TEST(LogAnalysis, LinesThatAreNotCounted) {
  const std::string_view lines[] = {
      "",
      "  15 Mar 07:01:02 [77] BEGIN, binkd/0.9.11/OS2 binkd.cfg",
      "+ 15 Mar 07:01:02 [77] Sent: a.pkt (5000, 1000.00 CPS, 9:1/2@fidonet)",
      "+ 15 Mar 07:01:02 [77] SENT: a.pkt (5000, 1000.00 CPS, 9:1/2@fidonet)",
      "+ 15 Mar 07:01:02 [77] Rcvd: a.pkt (5000, 1000.00 CPS, 9:1/2@fidonet)",
      "+ 15 Mar 07:01:02 [77]sent: a.pkt (5000, 1000.00 CPS, 9:1/2@fidonet)",
      "+ 15 Mar 07:01:02 [77] sent:a.pkt (5000, 1000.00 CPS, 9:1/2@fidonet)",
      "+ 15 Mar 07:01:02 [77]rcvd: a.pkt (5000, 1000.00 CPS, 9:1/2@fidonet)",
      "+ 15 Mar 07:01:02 [77] rcvd:a.pkt (5000, 1000.00 CPS, 9:1/2@fidonet)",
      "+ 15 Mar 07:01:02 [77] sent a.pkt (5000, 1000.00 CPS, 9:1/2@fidonet)",
      "+ 15 Mar 07:01:02 [77] sent:",
      "+ 15 Mar 07:01:02 [77] rcvd:",
      "+ 15 Mar 07:01:02 [77] Call to 9:1/2@fidonet",
      "+ 15 Mar 07:01:02 [77] call To 9:1/2@fidonet",
      "+ 15 Mar 07:01:02 [77]call to 9:1/2@fidonet",
      "+ 15 Mar 07:01:02 [77] call  to 9:1/2@fidonet",
      "+ 15 Mar 07:01:02 77 call to 9:1/2@fidonet",
      "+ 15 Mar 07:01:02 [77] call to",
      "+ 15 Mar 07:01:02 [77] calling 9:1/2@fidonet",
      // Lines whose words run out before the time word, or before the kind
      // word after it, count for nothing and create no node.
      "+ 15 Mar [77] sent: a.pkt (5000, 1000.00 CPS, 9:1/2@fidonet)",
      "+ 15 Mar [77] rcvd: a.pkt (5000, 1000.00 CPS, 9:1/2@fidonet)",
      "x sent: y 07:01:02 z",
      "x rcvd: y 07:01:02",
      "+ 15 Mar [77] rcvd: a.pkt (5000, 1000.00 CPS, 9:1/2@fidonet) 07:01:02",
  };
  for (std::string_view line : lines) {
    SCOPED_TRACE(line);
    ExpectNothingCounted(*AnalyseLines({line}));
  }
}

TEST(LogAnalysis, MissingWordsAfterTheKindWordReadAsEmpty) {
  {
    // Nothing after the kind word: an empty name, size, speed and address;
    // the empty address gives 0:0/0.0.
    const auto f = AnalyseLines({"+ 15 Mar 07:01:02 [77] sent: "});
    EXPECT_EQ(f->nodes.NodeCount(), 1);
    ExpectTally(f->nodes.Slot(1), {.key = 0, .sentFiles = 1});
    EXPECT_EQ(f->hourly, HourlyTraffic{});
  }
  {
    const auto f = AnalyseLines({"+ 15 Mar 07:01:02 [77] rcvd: a.pkt (5000,"});
    EXPECT_EQ(f->nodes.NodeCount(), 1);
    ExpectTally(f->nodes.Slot(1), {.key = 0, .receivedBytes = 5000, .receivedFiles = 1});
    EXPECT_EQ(f->hourly, Hours({{7, 5000}}));
  }
}

TEST(LogAnalysis, NegativeSizesLowerTheBytes) {
  const auto f = AnalyseLines({Transfer("07:00:00", "sent:", "(5000,", "1", "9:1/2@f)"),
                               Transfer("07:30:00", "sent:", "(-7000,", "1", "9:1/2@f)"),
                               Transfer("08:00:00", "rcvd:", "(-3,", "1", "9:1/2@f)")});
  ExpectTally(f->nodes.Slot(1), {.key = kKey9_1_2, .zone = 9, .net = 1, .node = 2, .receivedBytes = -3,
                                 .sentBytes = -2000, .meanCps = "1", .receivedFiles = 1, .sentFiles = 2});
  EXPECT_EQ(f->hourly, Hours({{7, -2000}, {8, -3}}));
}

TEST(LogAnalysis, NodeBytesAndHourlyCountersPassTwoAndFourGiB) {
  const auto f = AnalyseLines({Transfer("07:00:00", "sent:", "(2147483647,", "1", "9:1/2@f)"),
                               Transfer("07:00:00", "sent:", "(2147483647,", "1", "9:1/2@f)"),
                               Transfer("07:30:00", "sent:", "(3,", "1", "9:1/2@f)"),
                               Transfer("08:00:00", "rcvd:", "(2147483647,", "1", "9:1/2@f)"),
                               Transfer("08:00:00", "rcvd:", "(1,", "1", "9:1/2@f)")});
  ExpectTally(f->nodes.Slot(1), {.key = kKey9_1_2, .zone = 9, .net = 1, .node = 2,
                                 .receivedBytes = 2147483648LL, .sentBytes = 4294967297LL, .meanCps = "1",
                                 .receivedFiles = 2, .sentFiles = 3});
  EXPECT_EQ(f->hourly, Hours({{7, 4294967297LL}, {8, 2147483648LL}}));
}

TEST(LogAnalysis, NodeBytesWrapModulo2To64) {
  const auto f = AnalyseLines({Transfer("07:00:00", "sent:", "(9223372036854775807,", "1", "9:1/2@f)"),
                               Transfer("07:00:00", "sent:", "(2,", "1", "9:1/2@f)"),
                               Transfer("08:00:00", "rcvd:", "(-9223372036854775807,", "1", "9:1/2@f)"),
                               Transfer("08:00:00", "rcvd:", "(-2,", "1", "9:1/2@f)")});
  ExpectTally(f->nodes.Slot(1), {.key = kKey9_1_2, .zone = 9, .net = 1, .node = 2,
                                 .receivedBytes = INT64_MAX, .sentBytes = INT64_MIN + 1, .meanCps = "1",
                                 .receivedFiles = 2, .sentFiles = 2});
  EXPECT_EQ(f->hourly, Hours({{7, INT64_MIN + 1}, {8, INT64_MAX}}));
}

TEST(LogAnalysis, BothDirectionsOfOneHourShareItsCounter) {
  const auto f = AnalyseLines({Transfer("07:10:00", "sent:", "(100,", "1", "9:1/2@f)"),
                               Transfer("07:59:59", "rcvd:", "(250,", "1", "9:1/3@f)")});
  EXPECT_EQ(f->nodes.NodeCount(), 2);
  EXPECT_EQ(f->hourly, Hours({{7, 350}}));
}

struct AddressCase {
  const char* name;
  std::string line;
  Tally node;  // address and key only
};

TEST(LogAnalysis, AddressWords) {
  const AddressCase cases[] = {
      // A transfer address word loses its last character, whatever it is.
      {"transfer, closing parenthesis", Transfer("07:00:00", "sent:", "(1,", "1", "9:123/45.6@fidonet)"),
       {.key = kKey9_123_45_6, .zone = 9, .net = 123, .node = 45, .point = 6}},
      {"transfer, last digit of the point", Transfer("07:00:00", "sent:", "(1,", "1", "9:123/45.67"),
       {.key = kKey9_123_45_6, .zone = 9, .net = 123, .node = 45, .point = 6}},
      // 9:123/4 is read as node 4 and, with nothing behind it, point 4.
      {"transfer, last digit of the node", Transfer("07:00:00", "sent:", "(1,", "1", "9:123/45"),
       {.key = 90012300040004, .zone = 9, .net = 123, .node = 4, .point = 4}},
      {"transfer, domain", Transfer("07:00:00", "rcvd:", "(1,", "1", "9:123/456@fidonet)"),
       {.key = 90012304560000, .zone = 9, .net = 123, .node = 456, .point = 0}},
      // A call address word is taken whole.
      {"call, point", Call("9:123/45.67"), {.key = 90012300450067, .zone = 9, .net = 123, .node = 45, .point = 67}},
      {"call, domain", Call("9:123/45@fidonet"), {.key = kKey9_123_45, .zone = 9, .net = 123, .node = 45, .point = 0}},
      {"call, no point and no domain", Call("9:123/45"),
       {.key = 90012300450045, .zone = 9, .net = 123, .node = 45, .point = 45}},
      {"call, parenthesis behind the point", Call("9:123/45.6)"),
       {.key = kKey9_123_45_6, .zone = 9, .net = 123, .node = 45, .point = 6}},
  };
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto f = AnalyseLines({c.line});
    ASSERT_EQ(f->nodes.NodeCount(), 1);
    const NodeTally* t = f->nodes.Slot(1);
    EXPECT_EQ(t->key, c.node.key);
    EXPECT_EQ(t->zone, c.node.zone);
    EXPECT_EQ(t->net, c.node.net);
    EXPECT_EQ(t->node, c.node.node);
    EXPECT_EQ(t->point, c.node.point);
  }
}

TEST(LogAnalysis, NarrowRecordsKeepTheKeyOfTheFullAddress) {
  const auto f = AnalyseLines({Call("2:5020/40000@fidonet")}, kDosSlots, true);
  ExpectTally(f->nodes.Slot(1), {.key = 20502400000000, .zone = 2, .net = 5020, .node = -25536, .point = 0, .calls = 1});
  const auto g = AnalyseLines({Call("2:5020/40000@fidonet")}, kOs2Slots, false);
  ExpectTally(g->nodes.Slot(1), {.key = 20502400000000, .zone = 2, .net = 5020, .node = 40000, .point = 0, .calls = 1});
}

TEST(LogAnalysis, OnlyTheWordAfterCallAndToIsTheAddress) {
  {
    const auto f = AnalyseLines({"+ 15 Mar 07:01:02 [77] call to 9:123/45@fidonet 2:5020/52@fidonet"});
    ASSERT_EQ(f->nodes.NodeCount(), 1);
    ExpectTally(f->nodes.Slot(1), {.key = kKey9_123_45, .zone = 9, .net = 123, .node = 45, .calls = 1});
  }
  {
    // The walk takes the first call and the first to after it, wherever the
    // marking text stands.
    const auto f = AnalyseLines({"+ call x to 1:1/1@fidonet ] call to 2:2/2@fidonet"});
    ASSERT_EQ(f->nodes.NodeCount(), 1);
    ExpectTally(f->nodes.Slot(1), {.key = 10000100010000, .zone = 1, .net = 1, .node = 1, .calls = 1});
  }
}

TEST(LogAnalysis, LaterWalksSeeOnlyWhatEarlierWalksLeft) {
  {
    // The call walk has taken the time word: the sent walk finds none.
    const auto f = AnalyseLines({"+ 15 Mar 07:01:02 [77] call to 9:1/2@fidonet x sent: f (10, 5 CPS, 9:1/3@f)"});
    ASSERT_EQ(f->nodes.NodeCount(), 1);
    ExpectTally(f->nodes.Slot(1), {.key = kKey9_1_2, .zone = 9, .net = 1, .node = 2, .calls = 1});
    EXPECT_EQ(f->hourly, HourlyTraffic{});
  }
  {
    // The sent walk runs first and finds its kind word at the very end, so
    // it reads empty fields, and nothing is left for the received test.
    const auto f = AnalyseLines({"+ 15 Mar 07:01:02 [77] rcvd: a.pkt (5000, 1000.00 CPS, 9:1/2@fidonet) sent: "});
    ASSERT_EQ(f->nodes.NodeCount(), 1);
    ExpectTally(f->nodes.Slot(1), {.key = 0, .sentFiles = 1});
    EXPECT_EQ(f->hourly, HourlyTraffic{});
  }
  {
    // The line's only " sent: " lies in what the call walk took. What is
    // left ends in a time word and sent: without a blank behind it, so the
    // sent test fails, although a walk would find both words.
    const auto f = AnalyseLines({"+ 15 Mar ] sent: ] call to 9:1/2@f 07:00:00 sent:"});
    ASSERT_EQ(f->nodes.NodeCount(), 1);
    ExpectTally(f->nodes.Slot(1), {.key = kKey9_1_2, .zone = 9, .net = 1, .node = 2, .calls = 1});
  }
  {
    // The same between the sent walk and the received test.
    const auto f = AnalyseLines({"+ 07:00:00 [1] rcvd: x sent: a (5, 1 CPS, 9:1/2@f) 08:00:00 rcvd:"});
    ASSERT_EQ(f->nodes.NodeCount(), 1);
    ExpectTally(f->nodes.Slot(1),
                {.key = kKey9_1_2, .zone = 9, .net = 1, .node = 2, .sentBytes = 5, .meanCps = "1", .sentFiles = 1});
    EXPECT_EQ(f->hourly, Hours({{7, 5}}));
  }
  {
    // A time word behind the call address: the call and the file both count.
    const auto f = AnalyseLines({"+ [77] call to 9:1/2@fidonet 07:00:00 x sent: f (10, 5 CPS, 9:1/3@f)"});
    ASSERT_EQ(f->nodes.NodeCount(), 2);
    ExpectTally(f->nodes.Slot(1), {.key = kKey9_1_2, .zone = 9, .net = 1, .node = 2, .calls = 1});
    ExpectTally(f->nodes.Slot(2),
                {.key = 90000100030000, .zone = 9, .net = 1, .node = 3, .sentBytes = 10, .meanCps = "5", .sentFiles = 1});
    EXPECT_EQ(f->hourly, Hours({{7, 10}}));
  }
  {
    // Sent, then received on what the sent walk left.
    const auto f = AnalyseLines(
        {"+ 15 Mar 07:01:02 [77] sent: a (10, 5 CPS, 9:1/3@f) 08:00:00 rcvd: b (20, 7 CPS, 9:1/4@f)"});
    ASSERT_EQ(f->nodes.NodeCount(), 2);
    ExpectTally(f->nodes.Slot(1),
                {.key = 90000100030000, .zone = 9, .net = 1, .node = 3, .sentBytes = 10, .meanCps = "5", .sentFiles = 1});
    ExpectTally(f->nodes.Slot(2), {.key = 90000100040000, .zone = 9, .net = 1, .node = 4, .receivedBytes = 20,
                                   .meanCps = "7", .receivedFiles = 1});
    EXPECT_EQ(f->hourly, Hours({{7, 10}, {8, 20}}));
  }
  {
    // The received walk would need a time word of its own.
    const auto f = AnalyseLines({"+ 15 Mar 07:01:02 [77] sent: a (10, 5 CPS, 9:1/3@f) x rcvd: b (20, 7 CPS, 9:1/4@f)"});
    ASSERT_EQ(f->nodes.NodeCount(), 1);
    EXPECT_EQ(f->nodes.Slot(1)->key, 90000100030000);
    EXPECT_EQ(f->hourly, Hours({{7, 10}}));
  }
}

TEST(LogAnalysis, WalksThatMeetANewAddressInAFullTableCountForNothing) {
  auto f = std::make_unique<TrafficFigures>(kDosSlots, true);
  for (int n = 1; n <= kDosSlots; ++n) AnalyseLine(Call("1:1/" + std::to_string(n) + "@fidonet"), *f);
  ASSERT_EQ(f->nodes.NodeCount(), kDosSlots);
  ASSERT_EQ(f->walksLostToFullTable, 0);

  AnalyseLine(Call("1:1/5000@fidonet"), *f);
  EXPECT_EQ(f->walksLostToFullTable, 1);
  AnalyseLine(Transfer("05:00:00", "sent:", "(700,", "10", "1:1/5001@fidonet)"), *f);
  EXPECT_EQ(f->walksLostToFullTable, 2);
  // Known nodes still count.
  AnalyseLine(Transfer("06:00:00", "sent:", "(100,", "10", "1:1/7@fidonet)"), *f);
  EXPECT_EQ(f->walksLostToFullTable, 2);
  // Lost call, counted file.
  AnalyseLine("+ [1] call to 1:1/5002@fidonet 07:00:00 sent: f (200, 20 CPS, 1:1/8@fidonet)", *f);
  EXPECT_EQ(f->walksLostToFullTable, 3);
  // Counted call, lost file.
  AnalyseLine("+ [1] call to 1:1/9@fidonet 08:00:00 sent: f (300, 30 CPS, 1:1/5003@fidonet)", *f);
  EXPECT_EQ(f->walksLostToFullTable, 4);
  // Two lost files on one line.
  AnalyseLine("+ 09:00:00 sent: f (400, 1 CPS, 1:1/5004@fidonet) 09:30:00 rcvd: g (500, 1 CPS, 1:1/5005@fidonet)", *f);
  EXPECT_EQ(f->walksLostToFullTable, 6);

  EXPECT_EQ(f->nodes.NodeCount(), kDosSlots);
  EXPECT_EQ(f->hourly, Hours({{6, 100}, {7, 200}}));
  ExpectTally(f->nodes.Slot(7), {.key = 10000100070000, .zone = 1, .net = 1, .node = 7, .sentBytes = 100,
                                 .meanCps = "10", .sentFiles = 1, .calls = 1});
  ExpectTally(f->nodes.Slot(8), {.key = 10000100080000, .zone = 1, .net = 1, .node = 8, .sentBytes = 200,
                                 .meanCps = "20", .sentFiles = 1, .calls = 1});
  ExpectTally(f->nodes.Slot(9), {.key = 10000100090000, .zone = 1, .net = 1, .node = 9, .calls = 2});
  for (int32_t i = 1; i <= kDosSlots; ++i) {
    if (i == 7 || i == 8 || i == 9) continue;
    ASSERT_EQ(f->nodes.Slot(i)->calls, 1) << "slot " << i;
    ASSERT_EQ(f->nodes.Slot(i)->sentFiles + f->nodes.Slot(i)->receivedFiles, 0) << "slot " << i;
  }
}

TEST(LogAnalysis, WholeLogWithoutCountedLines) {
  ExpectNothingCounted(*AnalyseWholeLog(ReadFixture("no_counted_lines.log")));
  ExpectNothingCounted(*AnalyseWholeLog(""));
}

TEST(LogAnalysis, WholeLogWithCallsAndFilesInTwoHours) {
  const std::string log = ReadFixture("calls_sent_rcvd_two_hours.log");
  {
    const auto f = AnalyseWholeLog(log);
    ASSERT_EQ(f->nodes.NodeCount(), 3);
    // 6000, then (6000 + 1000) / 2 = 3500, then (3500 * 2 + 2000) / 3 = 3000.
    ExpectTally(f->nodes.Slot(1), {.key = 20502000520000, .zone = 2, .net = 5020, .node = 52, .point = 0,
                                   .receivedBytes = 640, .sentBytes = 15000, .meanCps = "3000",
                                   .receivedFiles = 1, .sentFiles = 2, .calls = 1});
    ExpectTally(f->nodes.Slot(2), {.key = 20046300680001, .zone = 2, .net = 463, .node = 68, .point = 1,
                                   .receivedBytes = 4096, .meanCps = "4096", .receivedFiles = 1});
    ExpectTally(f->nodes.Slot(3), {.key = 20046300680000, .zone = 2, .net = 463, .node = 68, .point = 0, .calls = 1});
    EXPECT_EQ(f->hourly, Hours({{7, 15640}, {23, 4096}}));
  }
}

// A day's analysis takes yesterday's lines and no other, whether they hold a
// text to count or not, wherever they fall in the blocks.
TEST(LogAnalysis, WholeLogOfYesterdayAnalysesOnlyItsLines) {
  // One file an hour from 13 to 16 Mar, sent to node 9:1/<day>; between
  // them lines without a candidate text, so that the counted lines fall
  // anywhere in the blocks; and lines with a candidate text whose date is
  // none.
  std::string log;
  std::vector<std::string> lines;
  auto add = [&](const std::string& line) {
    log += line + "\r\n";
    lines.push_back(line);
  };
  for (int day = 13; day <= 16; ++day) {
    for (int hour = 0; hour < 24; ++hour) {
      char time[16];
      std::snprintf(time, sizeof time, "%02d Mar %02d:00:00", day, hour);
      add("+ " + std::string(time) + " [77] sent: a.pkt (1000, 100.00 CPS, 9:1/" + std::to_string(day) + "@fidonet)");
      for (int filler = 0; filler < hour % 5; ++filler) add("- " + std::string(time) + " [77] nothing to send");
      if (hour % 7 == 0) add("+ " + std::string(time, 12) + " [77] call to 9:2/2@fidonet");  // no seconds
    }
  }
  // Started on 16 Mar, before the day's last line: yesterday is 15 Mar,
  // followed by no other day than 16 Mar.
  const LocalTime start{2027, 3, 16, 23, 0, 0};
  YesterdayStretch yesterday(start);
  const auto f = AnalyseWholeLog(log, &yesterday);
  ASSERT_EQ(f->nodes.NodeCount(), 1);
  ExpectTally(f->nodes.Slot(1), {.key = 90000100150000, .zone = 9, .net = 1, .node = 15, .sentBytes = 24000,
                                 .meanCps = "100", .sentFiles = 24});
  HourlyTraffic everyHour{};
  everyHour.fill(1000);
  EXPECT_EQ(f->hourly, everyHour);

  // The same as each line of the log, taken one by one.
  TrafficFigures oneByOne(kOs2Slots, false);
  YesterdayStretch lineByLine(start);
  for (const std::string& line : lines) {
    if (lineByLine.Take(std::string_view(line).substr(2, 15)) != YesterdayStretch::LineRole::Passed) {
      AnalyseLine(line, oneByOne);
    }
  }
  EXPECT_TRUE(lineByLine.Stands());
  EXPECT_EQ(oneByOne.nodes.NodeCount(), f->nodes.NodeCount());
  EXPECT_EQ(oneByOne.hourly, f->hourly);

  // Without the day every line counts.
  const auto whole = AnalyseWholeLog(log);
  EXPECT_EQ(whole->nodes.NodeCount(), 5);
  EXPECT_EQ(whole->nodes.Slot(2)->calls, 16);
}

TEST(LogAnalysis, WholeLogLinesAtTheBlockBoundaryAndAtTheEnd) {
  // Filler up to byte 4080, then a sent line across the block boundary,
  // then a received line without a line end.
  std::string log;
  while (log.size() < 4080) log += "- 15 Mar 06:00:00 [77] nothing here\r\n";
  log.resize(4080 - 2);
  log += "\r\n";
  ASSERT_EQ(log.size(), 4080u);
  log += Transfer("07:00:00", "sent:", "(5000,", "1000.00", "9:1/2@fidonet)") + "\r\n";
  log += Transfer("08:00:00", "rcvd:", "(300,", "3000.00", "9:1/2@fidonet)");
  const auto f = AnalyseWholeLog(log);
  ASSERT_EQ(f->nodes.NodeCount(), 1);
  ExpectTally(f->nodes.Slot(1), {.key = kKey9_1_2, .zone = 9, .net = 1, .node = 2, .receivedBytes = 300,
                                 .sentBytes = 5000, .meanCps = "2000", .receivedFiles = 1, .sentFiles = 1});
  EXPECT_EQ(f->hourly, Hours({{7, 5000}, {8, 300}}));
}

TEST(LogAnalysis, WholeLogTransferLineCutAt255Characters) {
  // The file name runs past character 255: the words behind it are lost
  // with the rest of the line, so the size, speed and address read as empty.
  const std::string name(240, 'n');
  const std::string log = "+ 15 Mar 07:00:00 [77] sent: " + name + " (5000, 1000.00 CPS, 9:1/2@fidonet)\r\n";
  const auto f = AnalyseWholeLog(log);
  ASSERT_EQ(f->nodes.NodeCount(), 1);
  ExpectTally(f->nodes.Slot(1), {.key = 0, .sentFiles = 1});
  EXPECT_EQ(f->hourly, HourlyTraffic{});
}

}  // namespace
}  // namespace kolv
