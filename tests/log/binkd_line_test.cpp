// The start of a binkd log line: month names, the time of day, and the
// recogniser that keeps a log from being overwritten by a report.
#include "log/binkd_line.h"

#include <gtest/gtest.h>

#include <string>

namespace kolv {
namespace {

// Months count from 1, so the 0 given for any other text cannot be taken for a month. Case has to
// match, and so does the length: "Ja" is too short and "Janu" too long.
TEST(BinkdLine, MonthNamesAreBinkdsEnglishAbbreviations) {
  const char* const names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int month = 1; month <= 12; ++month) EXPECT_EQ(MonthNumber(names[month - 1]), month) << names[month - 1];
  for (const char* other : {"jan", "JAN", "Mär", "Dez", "Ja", "Janu", ""}) EXPECT_EQ(MonthNumber(other), 0) << other;
}

TEST(BinkdLine, ClockTimeIsTwoDigitsEachWithinItsRange) {
  struct Case {
    const char* text;
    bool valid;
    // Compared only where valid is true; in the rejected rows the zeros just fill the places.
    int hours, minutes, seconds;
  };
  // 23:59:59 is the highest time taken, and 24, 60 and 60 each break one field alone, so a missing
  // range check shows by itself. The text also has to be exactly eight characters long.
  const Case cases[] = {
      {"00:00:00", true, 0, 0, 0},   {"23:59:59", true, 23, 59, 59}, {"07:01:02", true, 7, 1, 2},
      {"24:00:00", false, 0, 0, 0},  {"12:60:00", false, 0, 0, 0},   {"12:00:60", false, 0, 0, 0},
      {"7:01:02", false, 0, 0, 0},   {"07.01.02", false, 0, 0, 0},   {"07:01:0", false, 0, 0, 0},
      {"07:01:02 ", false, 0, 0, 0}, {"0a:01:02", false, 0, 0, 0},   {"", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto time = ReadClockTime(c.text);
    // Stops the test on a mismatch, so that the fields below are not read from an empty optional.
    ASSERT_EQ(time.has_value(), c.valid);
    if (!time) continue;
    EXPECT_EQ(time->hours, c.hours);
    EXPECT_EQ(time->minutes, c.minutes);
    EXPECT_EQ(time->seconds, c.seconds);
  }
}

// The fixed 15 characters a date filter is given: "DD Mon HH:MM:SS" at
// fixed places, where the recogniser above also takes other spellings.
TEST(BinkdLine, LineDateIsReadFromFixedPlaces) {
  struct Case {
    const char* text;
    bool valid;
    int day, month, hours, minutes, seconds;
  };
  // Misplaced rows such as "3  Mar 10:00:00" and "  3 Mar 10:00:0" are still 15 characters long,
  // so a check of the length alone would let them through. A one-digit day is taken only with a
  // blank in the tens place, as in " 3 Mar".
  const Case cases[] = {
      {"14 Dec 00:00:02", true, 14, 12, 0, 0, 2},
      {"03 Mar 23:59:59", true, 3, 3, 23, 59, 59},
      {" 3 Mar 10:00:00", true, 3, 3, 10, 0, 0},
      {"01 Jan 07:01:02", true, 1, 1, 7, 1, 2},
      // Any day from 1 to 31 is read as written: whether it exists in its
      // month is the year's matter. Days outside that range date no line.
      {"31 Apr 12:00:00", true, 31, 4, 12, 0, 0},
      {"29 Feb 12:00:00", true, 29, 2, 12, 0, 0},
      {"31 Dec 00:00:00", true, 31, 12, 0, 0, 0},
      {"00 Feb 12:00:00", false, 0, 0, 0, 0, 0},
      {" 0 Feb 12:00:00", false, 0, 0, 0, 0, 0},
      {"32 Jan 12:00:00", false, 0, 0, 0, 0, 0},
      {"99 Jun 12:00:00", false, 0, 0, 0, 0, 0},
      {"3  Mar 10:00:00", false, 0, 0, 0, 0, 0},
      {"  3 Mar 10:00:0", false, 0, 0, 0, 0, 0},
      {"3 Mar 10:00:00 ", false, 0, 0, 0, 0, 0},
      {"x3 Mar 10:00:00", false, 0, 0, 0, 0, 0},
      {"03 mar 10:00:00", false, 0, 0, 0, 0, 0},
      {"03 Mar 24:00:00", false, 0, 0, 0, 0, 0},
      {"03 Mar 10:60:00", false, 0, 0, 0, 0, 0},
      {"03 Mar 10:00:60", false, 0, 0, 0, 0, 0},
      {"03 Mar  10:00:0", false, 0, 0, 0, 0, 0},
      {"03-Mar 10:00:00", false, 0, 0, 0, 0, 0},
      {"03 Mar 10:00:00x", false, 0, 0, 0, 0, 0},
      {"03 Mar 10:00:0", false, 0, 0, 0, 0, 0},
      {"", false, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto date = ReadLineDate(c.text);
    ASSERT_EQ(date.has_value(), c.valid);
    if (!date) continue;
    EXPECT_EQ(date->day, c.day);
    EXPECT_EQ(date->month, c.month);
    EXPECT_EQ(date->time.hours, c.hours);
    EXPECT_EQ(date->time.minutes, c.minutes);
    EXPECT_EQ(date->time.seconds, c.seconds);
  }
}

TEST(BinkdLine, RecognisesTheStartOfABinkdLine) {
  // A one-digit day may stand behind one blank or two, and nothing has to follow the closing
  // bracket: the last line ends with it.
  const char* const lines[] = {
      "+ 14 Dec 00:00:02 [4711] BEGIN, binkd/1.1a-115/Linux",
      "  14 Dec 00:00:02 [4711] session with 2:5020/52",
      "? 4 Apr 23:18:21 [1081259096] Can't create",
      "-  3 Mar 10:00:00 [77] done",
      "! 31 Jan 10:00:00 [1]",
  };
  for (const char* line : lines) EXPECT_TRUE(IsBinkdLogLine(line)) << line;
  // Three blanks before the 3 are one too many. The row with a line feed in front shows that the
  // line must start at the first byte; looking for a later start is left to HoldsBinkdLogLine.
  const char* const others[] = {
      "",
      "+",
      "\n+ 14 Dec 00:00:02 [4711] x",
      "+14 Dec 00:00:02 [4711] x",
      "+   3 Mar 10:00:00 [77] x",
      "+ 143 Dec 00:00:02 [4711] x",
      "+ 14 Dez 00:00:02 [4711] x",
      "+ 14 Dec 0:00:02 [4711] x",
      "+ 14 Dec 00:00:02 4711 x",
      "+ 14 Dec 00:00:02 [] x",
      "+ 14 Dec 00:00:02 [47a1] x",
      "Hello All!",
  };
  for (const char* line : others) EXPECT_FALSE(IsBinkdLogLine(line)) << line;
}

TEST(BinkdLine, AnyLineStartingWithinTheWindowCounts) {
  const std::string line = "+ 14 Dec 00:00:02 [4711] BEGIN\n";
  struct Case {
    const char* what;
    std::string bytes;
    bool holds;
  };
  // With a window of 16 a line may start at offsets 0 to 15. Fourteen dashes and a line feed put
  // it at 15, which still counts; fifteen put it at 16. Only the start has to lie in the window:
  // the line is 31 bytes long and runs past it even from offset 0.
  const Case cases[] = {
      {"the first line", line, true},
      {"after blank LF lines", "\n\n" + line, true},
      {"after blank CR LF lines", "\r\n\r\n" + line, true},
      {"after a lone CR", "x\r" + line, true},
      {"after a line cut short", "02 [4711] x\n" + line, true},
      {"starting at the window's last byte", std::string(14, '-') + "\n" + line, true},
      {"starting just past the window", std::string(15, '-') + "\n" + line, false},
      {"inside a line, not at its start", "x " + line, false},
      {"no line at all", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(HoldsBinkdLogLine(c.bytes, 16), c.holds) << c.what;
}

}  // namespace
}  // namespace kolv
