// The window of the last 24 hours, with the start and the time zone given:
// Berlin's rules, written out in the tests, stand in for the system's zone
// on every platform.
#include "analysis/day_window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>

#include "support/zone_rules.h"

namespace kolv {
namespace {

using test::BerlinTime;
using test::Utc;
using test::UtcTime;
using test::WallClock;

// A zone whose clock goes back an hour at 01:00:30 UTC on 31 Oct 2027, from
// 03:00:30 (UTC+2) to 02:00:30 (UTC+1): in the minute 03:00 on its clock the
// first 30 seconds come before the change, the last 30 an hour after it.
constexpr int64_t kOddChange = 1824944430;  // Utc(2027, 10, 31, 1, 0, 30)
LocalTime OddZoneTime(int64_t moment) { return WallClock(moment + (moment < kOddChange ? 7200 : 3600)); }

TEST(DayWindow, BerlinRulesAsWrittenHere) {
  // Checks of the stand-in itself, against dates in the zone's tables.
  EXPECT_EQ(kOddChange, Utc(2027, 10, 31, 1, 0, 30));
  EXPECT_EQ(BerlinTime(Utc(2027, 3, 28, 0, 59, 59)), (LocalTime{2027, 3, 28, 1, 59, 59}));
  EXPECT_EQ(BerlinTime(Utc(2027, 3, 28, 1, 0, 0)), (LocalTime{2027, 3, 28, 3, 0, 0}));
  EXPECT_EQ(BerlinTime(Utc(2027, 10, 31, 0, 59, 59)), (LocalTime{2027, 10, 31, 2, 59, 59}));
  EXPECT_EQ(BerlinTime(Utc(2027, 10, 31, 1, 0, 0)), (LocalTime{2027, 10, 31, 2, 0, 0}));
  EXPECT_EQ(BerlinTime(Utc(2026, 12, 31, 23, 30, 0)), (LocalTime{2027, 1, 1, 0, 30, 0}));
}

TEST(DayWindow, MomentOfAWallClockTime) {
  struct Case {
    const char* what;
    LocalTime local;
    bool exists;
    int64_t moment;
  };
  const Case cases[] = {
      {"winter", {2027, 1, 15, 12, 0, 0}, true, Utc(2027, 1, 15, 11, 0, 0)},
      {"summer", {2027, 7, 15, 12, 0, 0}, true, Utc(2027, 7, 15, 10, 0, 0)},
      {"last second before the spring gap", {2027, 3, 28, 1, 59, 59}, true, Utc(2027, 3, 28, 0, 59, 59)},
      {"in the spring gap", {2027, 3, 28, 2, 30, 0}, false, 0},
      {"first second after the spring gap", {2027, 3, 28, 3, 0, 0}, true, Utc(2027, 3, 28, 1, 0, 0)},
      {"twice in autumn: the first", {2027, 10, 31, 2, 30, 0}, true, Utc(2027, 10, 31, 0, 30, 0)},
      {"after the autumn hour", {2027, 10, 31, 3, 0, 0}, true, Utc(2027, 10, 31, 2, 0, 0)},
      {"31 Apr", {2027, 4, 31, 12, 0, 0}, false, 0},
      {"29 Feb of a common year", {2027, 2, 29, 12, 0, 0}, false, 0},
      {"29 Feb of a leap year", {2028, 2, 29, 12, 0, 0}, true, Utc(2028, 2, 29, 11, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto moment = MomentOf(c.local, BerlinTime);
    ASSERT_EQ(moment.has_value(), c.exists);
    if (moment) {
      EXPECT_EQ(*moment, c.moment);
    }
  }
}

struct WindowCase {
  const char* what;
  const char* dayAndTime;
  bool in;
};

void ExpectWindow(int64_t start, LocalTimeOf zone, std::initializer_list<WindowCase> cases) {
  DayWindow window(start, zone);
  for (const WindowCase& c : cases) {
    EXPECT_EQ(window.Contains(c.dayAndTime), c.in) << c.what << ": \"" << c.dayAndTime << "\"";
  }
  // Each again in a fresh window, away from what the window remembers of
  // the minute asked before.
  for (const WindowCase& c : cases) {
    DayWindow fresh(start, zone);
    EXPECT_EQ(fresh.Contains(c.dayAndTime), c.in) << "alone: " << c.what << ": \"" << c.dayAndTime << "\"";
  }
}

TEST(DayWindow, BothEdges) {
  // Started at 15 Jun 2027 12:00:00 CEST.
  ExpectWindow(Utc(2027, 6, 15, 10, 0, 0), BerlinTime,
               {{"exactly 24 hours before", "14 Jun 12:00:00", false},
                {"a second later", "14 Jun 12:00:01", true},
                {"midnight between", "15 Jun 00:00:00", true},
                {"the start itself", "15 Jun 12:00:00", true},
                {"a second after the start", "15 Jun 12:00:01", false},
                {"the day before, earlier", "13 Jun 23:59:59", false},
                {"the next day", "16 Jun 00:00:00", false},
                {"a month before", "15 May 12:00:00", false}});
}

TEST(DayWindow, ANewYear) {
  // Started at 1 Jan 2027 00:30:00 CET: the lines of 31 Dec are of 2026.
  ExpectWindow(Utc(2026, 12, 31, 23, 30, 0), BerlinTime,
               {{"last hour of the old year", "31 Dec 23:00:00", true},
                {"exactly 24 hours before", "31 Dec 00:30:00", false},
                {"a second later", "31 Dec 00:30:01", true},
                {"the new year's midnight", "01 Jan 00:00:00", true},
                {"the start", "01 Jan 00:30:00", true},
                {"after the start: a year before", "01 Jan 00:31:00", false},
                {"the day after", "02 Jan 00:00:00", false}});
}

TEST(DayWindow, TheTwentyNinthOfFebruary) {
  // Started at 1 Mar 00:30 CET, in a leap year and in a common year.
  ExpectWindow(Utc(2028, 2, 29, 23, 30, 0), BerlinTime,
               {{"29 Feb in a leap year", "29 Feb 23:00:00", true},
                {"28 Feb, 25.5 hours before", "28 Feb 23:00:00", false}});
  ExpectWindow(Utc(2027, 2, 28, 23, 30, 0), BerlinTime,
               {{"29 Feb in a common year", "29 Feb 23:00:00", false},
                {"28 Feb", "28 Feb 23:00:00", true},
                {"30 Feb", "30 Feb 23:00:00", false},
                {"day 00", "00 Mar 00:00:00", false}});
}

TEST(DayWindow, DayOfOneDigitAfterABlank) {
  // Started at 3 Mar 2027 12:00:00 CET.
  ExpectWindow(Utc(2027, 3, 3, 11, 0, 0), BerlinTime,
               {{"blank and digit", " 3 Mar 11:00:00", true},
                {"two digits", "03 Mar 11:00:00", true},
                {"digit and blank", "3  Mar 11:00:00", false},
                {"the blank before the time missing", " 3 Mar11:00:00 ", false}});
}

TEST(DayWindow, SummerTimeBeginsInBerlin) {
  // Started at 28 Mar 2027 12:00:00 CEST: 24 real hours back is 27 Mar
  // 11:00:00 CET, 25 hours of wall clock.
  ExpectWindow(Utc(2027, 3, 28, 10, 0, 0), BerlinTime,
               {{"exactly 24 hours before", "27 Mar 11:00:00", false},
                {"a second later", "27 Mar 11:00:01", true},
                {"24.5 hours of wall clock, 23.5 real", "27 Mar 11:30:00", true},
                {"24.5 real hours before", "27 Mar 10:30:00", false},
                {"before the gap", "28 Mar 01:59:59", true},
                {"in the gap: no such time", "28 Mar 02:30:00", false},
                {"after the gap", "28 Mar 03:00:00", true},
                {"the start", "28 Mar 12:00:00", true},
                {"a second after the start", "28 Mar 12:00:01", false}});
}

TEST(DayWindow, SummerTimeEndsInBerlin) {
  // Started at 31 Oct 2027 12:00:00 CET: 24 real hours back is 30 Oct
  // 13:00:00 CEST, 23 hours of wall clock.
  ExpectWindow(Utc(2027, 10, 31, 11, 0, 0), BerlinTime,
               {{"exactly 24 hours before", "30 Oct 13:00:00", false},
                {"a second later", "30 Oct 13:00:01", true},
                {"23.5 hours of wall clock, 24.5 real", "30 Oct 12:30:00", false},
                {"the hour that comes twice", "31 Oct 02:30:00", true},
                {"the start", "31 Oct 12:00:00", true}});
  // Started at 31 Oct 2027 02:10:00 CET, in the hour's second pass: its
  // 02:20 is read as the first pass, 50 minutes before the start.
  ExpectWindow(Utc(2027, 10, 31, 1, 10, 0), BerlinTime,
               {{"first pass, before the start", "31 Oct 02:20:00", true},
                {"after the hour", "31 Oct 03:00:00", false}});
  // Started at 1 Nov 2027 02:30:00 CET: 24 real hours back is 31 Oct
  // 02:30:00 CET, the second pass; 02:40 read as the first pass is before it.
  ExpectWindow(Utc(2027, 11, 1, 1, 30, 0), BerlinTime,
               {{"first pass, out", "31 Oct 02:40:00", false},
                {"after the hour", "31 Oct 03:00:00", true}});
}

TEST(DayWindow, TextThatIsNoDate) {
  ExpectWindow(Utc(2027, 6, 15, 10, 0, 0), BerlinTime,
               {{"empty", "", false},
                {"cut short", "15 Jun 11:00", false},
                {"the year between", "15 Jun 2027 11:", false},
                {"month first", "Jun 15 11:00:00", false},
                {"no such month", "15 Jui 11:00:00", false},
                {"hour 24", "15 Jun 24:00:00", false},
                {"blanks", "               ", false},
                {"not binkd's", "Hello All!     ", false}});
}

TEST(DayWindow, UtcRulesAsWell) {
  ExpectWindow(Utc(2027, 3, 28, 10, 0, 0), UtcTime,
               {{"exactly 24 hours before", "27 Mar 10:00:00", false},
                {"a second later", "27 Mar 10:00:01", true},
                {"no gap in UTC", "28 Mar 02:30:00", true},
                {"the start", "28 Mar 10:00:00", true}});
}

// The window remembers the moment of the minute last asked for; a zone that
// changes its offset within a minute must give, second by second, what a
// conversion of each line gives.
TEST(DayWindow, OffsetChangeWithinAMinute) {
  const int64_t start = kOddChange + 100;
  DayWindow window(start, OddZoneTime);
  for (int hour : {2, 3}) {
    for (int minute : {0, 1}) {
      for (int second = 0; second < 60; ++second) {
        const LocalTime local{2027, 10, 31, hour, minute, second};
        const auto moment = MomentOf(local, OddZoneTime);
        const bool want = moment && *moment <= start && *moment > start - DayWindow::kLength;
        char text[16];
        std::snprintf(text, sizeof text, "31 Oct %02d:%02d:%02d", hour, minute, second);
        EXPECT_EQ(window.Contains(text), want) << text;
      }
    }
  }
  // The seconds of 03:00 on each side of the change.
  EXPECT_TRUE(DayWindow(start, OddZoneTime).Contains("31 Oct 03:00:29"));
  DayWindow afterTheMinuteStart(start, OddZoneTime);
  EXPECT_TRUE(afterTheMinuteStart.Contains("31 Oct 03:00:00"));
  EXPECT_FALSE(afterTheMinuteStart.Contains("31 Oct 03:00:45"));
}

}  // namespace
}  // namespace kolv
