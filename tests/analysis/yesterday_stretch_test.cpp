// The day a "-LASTDAY" run reports: yesterday by the calendar of the start,
// and of the start's year, found in logs that hold that date in several
// years, that end around midnight or that bear broken dates.
#include "analysis/yesterday_stretch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "analysis/log_analysis.h"
#include "feed/log_blocks.h"
#include "log/log_reader.h"
#include "support/recorded_progress.h"

namespace kolv {
namespace {

TEST(YesterdayStretch, TheDayIsTheOneBeforeTheStartsDateWhateverItsHour) {
  for (const LocalTime start : {LocalTime{2026, 12, 18, 0, 0, 0}, LocalTime{2026, 12, 18, 0, 5, 1},
                                LocalTime{2026, 12, 18, 13, 0, 0}, LocalTime{2026, 12, 18, 23, 59, 59}}) {
    EXPECT_EQ(YesterdayStretch(start).Day(), (CalendarDate{2026, 12, 17})) << start.hour << ":" << start.minute;
  }
}

// A file sent to node 1:1/id of 1 Kb, stamped "DD Mon HH:MM:SS".
std::string Sent(int id, const std::string& stamp) {
  return "+ " + stamp + " [7] sent: f.pkt (1024, 100.00 CPS, 1:1/" + std::to_string(id) + "@fidonet)";
}
// A line without anything to count.
std::string Said(const std::string& stamp) { return "- " + stamp + " [7] session ends"; }

// The node numbers counted by a "-LASTDAY" analysis started at start.
std::vector<int> CountedNodes(const LocalTime& start, const std::vector<std::string>& lines) {
  std::string log;
  for (const std::string& line : lines) log += line + "\n";
  TrafficFigures figures(32768, false);
  const std::unique_ptr<LogBlocks> source = MemoryLogBlocks(log);
  test::RecordedProgress progress;
  LogReader reader(*source, progress);
  YesterdayStretch yesterday(start);
  AnalyseLog(reader, figures, &yesterday);
  std::vector<int> nodes;
  int64_t bytes = 0;
  for (int32_t slot = 1; slot <= figures.nodes.NodeCount(); ++slot) {
    nodes.push_back(figures.nodes.Slot(slot)->node);
    bytes += figures.nodes.Slot(slot)->sentBytes;
  }
  // The hours were dropped with the nodes they belong to.
  EXPECT_EQ(std::accumulate(figures.hourly.begin(), figures.hourly.end(), int64_t{0}), bytes);
  std::sort(nodes.begin(), nodes.end());
  return nodes;
}

struct DayCase {
  const char* name;
  LocalTime start;
  std::vector<std::string> lines;
  std::vector<int> counted;  // node numbers, ascending
};

void ExpectCounted(const std::vector<DayCase>& cases) {
  for (const DayCase& c : cases) {
    EXPECT_EQ(CountedNodes(c.start, c.lines), c.counted) << c.name;
  }
}

// Three years of the same days in one log that was never rotated: each
// year's 17 Dec is followed by its later days, and only this year's is not.
std::vector<std::string> ThreeYearsOfDecember() {
  std::vector<std::string> lines;
  for (int year = 1; year <= 3; ++year) {
    lines.push_back(Sent(year * 100 + 15, "15 Dec 10:00:00"));
    lines.push_back(Sent(year * 100 + 16, "16 Dec 10:00:00"));
    lines.push_back(Sent(year * 100 + 17, "17 Dec 00:00:00"));
    lines.push_back(Said("17 Dec 12:00:00"));
    lines.push_back(Sent(year * 1000 + 17, "17 Dec 23:59:59"));
    lines.push_back(Sent(year * 100 + 18, "18 Dec 08:00:00"));
    if (year < 3) {
      lines.push_back(Said("19 Dec 08:00:00"));
      lines.push_back(Sent(year * 100 + 20, "20 Dec 08:00:00"));
    }
  }
  return lines;
}

TEST(YesterdayStretch, OnlyTheLastYearsDayCounts) {
  ExpectCounted({
      {"three years, every date repeated", {2026, 12, 18, 9, 0, 0}, ThreeYearsOfDecember(), {317, 3017}},
      {"a run in the afternoon counts the same", {2026, 12, 18, 16, 0, 0}, ThreeYearsOfDecember(), {317, 3017}},
      {"binkd silent yesterday, only a year-old stretch of that date",
       {2026, 12, 18, 9, 0, 0},
       {Sent(1, "16 Dec 10:00:00"), Sent(2, "17 Dec 10:00:00"), Sent(3, "18 Dec 10:00:00"), Said("19 Dec 10:00:00"),
        Said("15 Dec 10:00:00"), Sent(4, "16 Dec 23:00:00"), Sent(5, "18 Dec 08:00:00")},
       {}},
      {"a stale stretch dropped by a later one of the same date",
       {2026, 12, 18, 9, 0, 0},
       {Sent(1, "17 Dec 10:00:00"), Said("01 Jan 10:00:00"), Sent(2, "17 Dec 11:00:00"), Sent(3, "17 Dec 12:00:00")},
       {2, 3}},
  });
}

TEST(YesterdayStretch, TheNewYear) {
  ExpectCounted({
      {"a run on 1 Jan reports 31 Dec while 1 Jan lines follow",
       {2027, 1, 1, 0, 5, 0},
       {Sent(30, "30 Dec 23:00:00"), Sent(31, "31 Dec 12:00:00"), Sent(1, "01 Jan 00:00:01"),
        Sent(2, " 1 Jan 00:04:00")},
       {31}},
      {"a log that ends on 31 Dec, run on 1 Jan at 10:00",
       {2027, 1, 1, 10, 0, 0},
       {Sent(30, "30 Dec 23:00:00"), Sent(31, "31 Dec 00:00:00"), Sent(32, "31 Dec 23:59:59")},
       {31, 32}},
      {"the clock set back across the new year, reported on 1 Jan",
       {2027, 1, 1, 10, 0, 0},
       {Sent(31, "31 Dec 23:59:50"), Sent(1, "01 Jan 00:00:05"), Sent(32, "31 Dec 23:59:58"),
        Sent(2, "01 Jan 00:00:10")},
       {31, 32}},
      {"the clock set back across the new year, reported on 2 Jan",
       {2027, 1, 2, 10, 0, 0},
       {Sent(31, "31 Dec 23:59:50"), Sent(1, "01 Jan 00:00:05"), Sent(32, "31 Dec 23:59:58"),
        Sent(2, "01 Jan 00:00:10"), Sent(3, "02 Jan 00:00:01")},
       {1, 2}},
  });
}

TEST(YesterdayStretch, AroundMidnightAndWhileTheRunReads) {
  ExpectCounted({
      // A process stamps its line a moment before midnight and writes it a
      // moment after one stamped after midnight.
      {"the day before yesterday written late",
       {2026, 12, 18, 0, 5, 0},
       {Sent(1, "16 Dec 23:59:58"), Sent(2, "17 Dec 00:00:01"), Sent(3, "16 Dec 23:59:59"), Sent(4, "17 Dec 00:00:02"),
        Sent(5, "18 Dec 00:00:03")},
       {2, 4}},
      {"lines written during the run",
       {2026, 12, 18, 10, 0, 0},
       {Sent(1, "17 Dec 10:00:00"), Sent(2, "18 Dec 09:59:00"), Sent(3, "18 Dec 10:00:30"), Sent(4, "18 Dec 10:59:59")},
       {1}},
      {"a line of today an hour after the start still is of this year",
       {2026, 12, 18, 10, 0, 0},
       {Sent(1, "17 Dec 10:00:00"), Said("18 Dec 11:00:00")},
       {1}},
      {"a log a year old that ends on today's date later in the day",
       {2026, 12, 18, 10, 0, 0},
       {Sent(1, "17 Dec 10:00:00"), Said("18 Dec 11:00:01")},
       {}},
      {"the same, ending late on today's date",
       {2026, 12, 18, 10, 0, 0},
       {Sent(1, "16 Dec 10:00:00"), Sent(2, "17 Dec 10:00:00"), Sent(3, "18 Dec 23:00:00")},
       {}},
      {"a late line of today followed by an earlier one",
       {2026, 12, 18, 10, 0, 0},
       {Sent(1, "17 Dec 10:00:00"), Said("18 Dec 23:00:00"), Said("18 Dec 10:30:00")},
       {1}},
      {"a start just before midnight allows no later line",
       {2026, 12, 18, 23, 30, 0},
       {Sent(1, "17 Dec 10:00:00"), Said("18 Dec 23:59:59")},
       {1}},
      // The hour after the start counts from the start's second.
      {"a line of today less than an hour after a start at 10:00:30",
       {2026, 12, 18, 10, 0, 30},
       {Sent(1, "17 Dec 10:00:00"), Said("18 Dec 11:00:15")},
       {1}},
      {"a line of today an hour and a second after a start at 10:00:30",
       {2026, 12, 18, 10, 0, 30},
       {Sent(1, "17 Dec 10:00:00"), Said("18 Dec 11:00:31")},
       {}},
      // Only the log's last dated line tells whether the log ends late
      // today: a year-old late line of today's date tells nothing once
      // other days follow it, and a late hour of another day tells nothing.
      {"a never rotated log with a year-old late line of today, run before today's first line",
       {2026, 12, 18, 0, 5, 0},
       {Sent(1, "17 Dec 10:00:00"), Said("18 Dec 23:00:00"), Said("19 Dec 10:00:00"), Sent(2, "16 Dec 10:00:00"),
        Sent(3, "17 Dec 10:00:00"), Sent(4, "17 Dec 23:59:59")},
       {3, 4}},
  });
}

TEST(YesterdayStretch, TheTwentyNinthOfFebruary) {
  ExpectCounted({
      {"29 Feb of a leap year is yesterday on 1 Mar",
       {2028, 3, 1, 0, 5, 0},
       {Sent(28, "28 Feb 12:00:00"), Sent(29, "29 Feb 12:00:00"), Sent(1, "01 Mar 00:01:00")},
       {29}},
      {"29 Feb of an earlier leap year makes that year's 28 Feb stale",
       {2027, 3, 1, 0, 5, 0},
       {Sent(1, "28 Feb 12:00:00"), Sent(2, "29 Feb 12:00:00"), Sent(3, "01 Mar 12:00:00"), Sent(27, "27 Feb 12:00:00"),
        Sent(28, "28 Feb 12:00:00"), Sent(4, "01 Mar 00:01:00")},
       {28}},
      {"29 Feb is the day before yesterday on 2 Mar",
       {2028, 3, 2, 0, 5, 0},
       {Sent(1, "01 Mar 12:00:00"), Sent(29, "29 Feb 23:59:59"), Sent(2, "01 Mar 12:00:01")},
       {1, 2}},
  });
}

// The last day of a month of 30 days.
TEST(YesterdayStretch, TheEndsOfTheMonths) {
  EXPECT_EQ(YesterdayStretch({2028, 5, 1, 0, 5, 0}).Day(), (CalendarDate{2028, 4, 30}));
  EXPECT_EQ(YesterdayStretch({2028, 7, 1, 0, 5, 0}).Day(), (CalendarDate{2028, 6, 30}));
  ExpectCounted({
      {"30 Apr is yesterday on 1 May",
       {2028, 5, 1, 0, 5, 0},
       {Sent(29, "29 Apr 12:00:00"), Sent(30, "30 Apr 12:00:00"), Sent(1, "01 May 00:01:00")},
       {30}},
      {"30 Jun is yesterday on 1 Jul",
       {2028, 7, 1, 0, 5, 0},
       {Sent(29, "29 Jun 12:00:00"), Sent(30, "30 Jun 12:00:00"), Sent(1, "01 Jul 00:01:00")},
       {30}},
  });
}

TEST(YesterdayStretch, UndatedLinesAndBrokenDatesNeitherCountNorTellTheYear) {
  ExpectCounted({
      {"broken dates of yesterday's look are not yesterday's",
       {2026, 12, 18, 9, 0, 0},
       {Sent(1, "17 Dec 10:00:00"), Sent(2, "17 Dec 24:00:00"), Sent(3, "17 Dec 10:60:00"), Sent(4, "17 Dec 10:00:60"),
        Sent(5, "17 dec 10:00:00"), Sent(6, "17-Dec 10:00:00"), Sent(7, "17 Dec 10:00:0x"), Sent(8, "7  Dec 10:00:00"),
        Sent(9, "17 Dec 10:00:01")},
       {1, 9}},
      {"broken dates of another day make no stretch stale",
       {2026, 12, 18, 9, 0, 0},
       {Sent(1, "17 Dec 10:00:00"), Said("00 Dec 10:00:00"), Said("32 Dec 10:00:00"), Said("99 Jan 10:00:00"),
        Said("19 Dec 25:00:00"), Said("19 Dez 10:00:00"), Said(" 0 Jan 10:00:00"), Said("19-Dec 10:00:00"),
        Said("19 Dec_10:00:00"), "- short", "", "+ 19 Dec",
        "no date at all sent: f.pkt (1024, 1.00 CPS, 1:1/8@fidonet)", Sent(2, "17 Dec 11:00:00")},
       {1, 2}},
      {"a day that no month has still is another day",
       {2026, 12, 18, 9, 0, 0},
       {Sent(1, "17 Dec 10:00:00"), Said("31 Nov 10:00:00"), Sent(2, "17 Dec 11:00:00")},
       {2}},
      {"a blank and a digit, or two digits",
       {2026, 12, 2, 9, 0, 0},
       {Sent(1, " 1 Dec 10:00:00"), Sent(2, "01 Dec 11:00:00"), Sent(3, "30 Nov 11:00:00"), Sent(4, " 2 Dec 01:00:00")},
       {1, 2}},
  });
}

// A line that counts nothing tells the year all the same, wherever the
// reader would pass it over for want of a text to count.
TEST(YesterdayStretch, EveryLineTellsTheYearAcrossBlocks) {
  std::vector<std::string> lines;
  for (int i = 0; i < 300; ++i) lines.push_back(Said("17 Dec 08:00:00"));
  lines.push_back(Sent(1, "17 Dec 09:00:00"));
  for (int i = 0; i < 300; ++i) lines.push_back(Said("17 Dec 10:00:00"));
  lines.push_back(Said("19 Dec 10:00:00"));  // the year's end is near: the stretch is stale
  for (int i = 0; i < 300; ++i) lines.push_back(Said("16 Dec 10:00:00"));
  lines.push_back(Sent(2, "17 Dec 11:00:00"));
  lines.push_back(Sent(3, "17 Dec 12:00:00"));
  EXPECT_EQ(CountedNodes({2026, 12, 18, 9, 0, 0}, lines), (std::vector<int>{2, 3}));
}

TEST(YesterdayStretch, AFreshStretchStartsWithAnEmptyTable) {
  // A table of two slots: the stale stretch fills it and loses a walk,
  // which goes with it; the fresh stretch counts its own two nodes.
  std::string log;
  for (const std::string& line : {Sent(1, "17 Dec 10:00:00"), Sent(2, "17 Dec 10:00:01"), Sent(3, "17 Dec 10:00:02"),
                                  Said("20 Dec 10:00:00"), Sent(4, "17 Dec 10:00:00"), Sent(5, "17 Dec 11:00:00")}) {
    log += line + "\r\n";
  }
  TrafficFigures figures(2, false);
  const std::unique_ptr<LogBlocks> source = MemoryLogBlocks(log);
  test::RecordedProgress progress;
  LogReader reader(*source, progress);
  YesterdayStretch yesterday({2026, 12, 18, 9, 0, 0});
  AnalyseLog(reader, figures, &yesterday);
  ASSERT_EQ(figures.nodes.NodeCount(), 2);
  EXPECT_EQ(figures.nodes.Slot(1)->node, 4);
  EXPECT_EQ(figures.nodes.Slot(2)->node, 5);
  EXPECT_EQ(figures.walksLostToFullTable, 0);
  HourlyTraffic hours{};
  hours[10] = 1024;
  hours[11] = 1024;
  EXPECT_EQ(figures.hourly, hours);
}

// A line of another day than the day before yesterday, yesterday and
// today ends every stretch in front of it: a day's report needs only the
// lines behind the last one. Read from a line's first characters alone.
TEST(YesterdayStretch, ALineOfAnotherDayIsOneOfNoneOfTheThreeDays) {
  const YesterdayStretch stretch(LocalTime{2027, 1, 1, 0, 5, 0});
  struct Case {
    std::string head;
    bool anotherDay;
  };
  const Case cases[] = {
      {"+ 31 Dec 10:00:0", false},   // cut short: no date
      {"+ 31 Dec 10:00:00", false},  // yesterday
      {"+ 30 Dec 23:59:59", false},  // the day before
      {"+ 01 Jan 00:00:00", false},  // today
      {"+  1 Jan 00:00:00", false},
      {"+ 29 Dec 23:59:59", true},
      {"- 02 Jan 00:00:00", true},   // tomorrow's date: a year ago
      {"  31 Jan 10:00:00", true},
      {"+ 31 Dec 24:00:00", false},  // no time of day
      {"+ 29 Dex 10:00:00", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(stretch.IsLineOfAnotherDay(c.head), c.anotherDay) << c.head;
}

// A speed too large for the 6-byte real stops the run only in the stretch
// that stands: held back, it is forgotten with a stretch that is dropped,
// and ends the run once the whole log has been read.
TEST(YesterdayStretch, ARunTimeErrorCountsOnlyInTheStretchThatStands) {
  const LocalTime start{2026, 12, 18, 0, 5, 0};
  const std::string tooFast = "+ 17 Dec 10:00:00 [7] sent: f.pkt (1024, 1e39 CPS, 1:1/9@fidonet)";
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    bool stops;
  };
  const Case cases[] = {
      {"in a year before", {tooFast, Sent(1, "20 Dec 10:00:00"), Sent(2, "17 Dec 11:00:00")}, false},
      {"in the stretch that stands", {Sent(1, "10 Dec 10:00:00"), tooFast, Sent(2, "17 Dec 11:00:00")}, true},
      {"behind the error, in the same stretch", {Sent(2, "17 Dec 09:00:00"), tooFast, Said("18 Dec 00:01:00")}, true},
      {"in a stretch the log's late end drops", {tooFast, Said("18 Dec 01:05:01")}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string log;
    for (const std::string& line : c.lines) log += line + "\n";
    TrafficFigures figures(32768, false);
    const std::unique_ptr<LogBlocks> source = MemoryLogBlocks(log);
    test::RecordedProgress progress;
    LogReader reader(*source, progress);
    YesterdayStretch yesterday(start);
    bool stopped = false;
    try {
      AnalyseLog(reader, figures, &yesterday);
    } catch (const RunStop& stop) {
      stopped = true;
      EXPECT_EQ(stop.error, RunError::FloatOverflow);
      EXPECT_TRUE(reader.LogAtEnd()) << "stopped before the log's end";
    }
    EXPECT_EQ(stopped, c.stops);
  }
}

}  // namespace
}  // namespace kolv
