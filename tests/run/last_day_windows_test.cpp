// "-LASTDAY" on Windows: the day is the one before the date of the system's
// local clock, and the log's rotated predecessor is read first. The clock
// cannot be set for one program there: the test reads it just before and
// just after the run, and the two must show the same date.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "analysis/calendar_date.h"
#include "support/process_runner.h"
#include "support/run_texts.h"

namespace kolv::test {
namespace {

class LastDayOnWindows : public ::testing::TestWithParam<Build> {};

INSTANTIATE_TEST_SUITE_P(Builds, LastDayOnWindows, ::testing::ValuesIn(AllBuilds()),
                         [](const auto& instance) { return BuildName(instance.param); });

CalendarDate Today() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return {now.wYear, now.wMonth, now.wDay};
}

std::string TwoDigits(int value) {
  std::string text = std::to_string(value);
  if (text.size() < 2) text.insert(0, 1, '0');
  return text;
}

// "DD Mon HH:MM:SS" of the date at the given time of day.
std::string Stamp(const CalendarDate& date, const std::string& timeOfDay) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  return TwoDigits(date.day) + " " + kMonths[date.month - 1] + " " + timeOfDay;
}

std::string Sent(const CalendarDate& date, const std::string& timeOfDay, int node) {
  return "+ " + Stamp(date, timeOfDay) + " [7] sent: f.pkt (1024, 100.00 CPS, 2:5020/" + std::to_string(node) +
         "@fidonet)";
}

TEST_P(LastDayOnWindows, ReportsYesterdayFromTheLogAndItsPredecessor) {
  const Build& build = GetParam();
  ScratchDir dir;
  const std::string log = dir.File("binkd");
  const std::string report = dir.File("report.txt");
  for (int attempt = 0; attempt < 3; ++attempt) {
    const CalendarDate before = Today();
    const CalendarDate yesterday = DayBefore(before);
    const CalendarDate dayBefore = DayBefore(yesterday);
    // The predecessor's last line has no line end: it ends where the log begins.
    const std::string predecessor = Sent(dayBefore, "23:00:00", 1) + "\r\n" + Sent(yesterday, "00:00:01", 2);
    const std::string current = Sent(yesterday, "23:59:59", 3) + "\r\n" + Sent(before, "00:00:00", 4) + "\r\n";
    WriteFileBytes(log + ".1", predecessor);
    WriteFileBytes(log, current);
    const ProcessResult run = RunProcess(build.program, {"-lastday", log, report});
    if (!(Today() == before)) continue;  // midnight passed during the run
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, Banner(build) + Progress({static_cast<long long>(predecessor.size() + current.size())}));
    const std::string text = ReadFileBytes(report);
    const std::string day =
        TwoDigits(yesterday.day) + "." + TwoDigits(yesterday.month) + "." + std::to_string(yesterday.year);
    EXPECT_TRUE(StartsWith(text, "Hello All!\r\n\r\n" + kAnalysisOf + log + " \xA7\xA0 " + day + "\r\n")) << text;
    EXPECT_EQ(text.find("2:5020/1.0"), std::string::npos);
    EXPECT_NE(text.find(" 2:5020/2.0          1Kb       0Kb       1      100      0\r\n"), std::string::npos);
    EXPECT_NE(text.find(" 2:5020/3.0          1Kb       0Kb       1      100      0\r\n"), std::string::npos);
    EXPECT_EQ(text.find("2:5020/4.0"), std::string::npos);
    EXPECT_TRUE(EndsWith(text, ReportTail(build)));
    return;
  }
  FAIL() << "the date changed during every run";
}

// The predecessor's other names and the log missing between a rotation
// and binkd's next line, and a night whose day the log does not hold: the
// same rules as everywhere. Each case's files, the predecessor's last line
// without a line end, stand for one run.
TEST_P(LastDayOnWindows, ThePredecessorByAnyNameAndANightWithoutItsDay) {
  const Build& build = GetParam();
  for (int attempt = 0; attempt < 3; ++attempt) {
    const CalendarDate before = Today();
    const CalendarDate yesterday = DayBefore(before);
    const std::string predecessor = Sent(DayBefore(yesterday), "23:00:00", 1) + "\r\n" + Sent(yesterday, "00:00:01", 2);
    const std::string current = Sent(before, "00:00:00", 4) + "\r\n";
    const std::string day =
        TwoDigits(yesterday.day) + "." + TwoDigits(yesterday.month) + "." + std::to_string(yesterday.year);
    struct Case {
      const char* name;
      std::vector<std::pair<std::string, std::string>> files;  // beside the folder's binkd.log
      long long size;                                          // of the files read
      bool holdsTheDay;
    };
    const long long both = static_cast<long long>(predecessor.size() + current.size());
    const Case cases[] = {
        {"by date",
         {{"binkd.log", current}, {"binkd.log-20260101", "old"}, {"binkd.log-20991231", predecessor}},
         both,
         true},
        {"the log missing", {{"binkd.log.1", predecessor}}, static_cast<long long>(predecessor.size()), true},
        {"no line of the day", {{"binkd.log", current}}, static_cast<long long>(current.size()), false},
    };
    bool dayChanged = false;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      ScratchDir dir;
      const std::string log = dir.File("binkd.log");
      const std::string report = dir.File("report.txt");
      for (const auto& [name, bytes] : c.files) WriteFileBytes(dir.File(name), bytes);
      const ProcessResult run = RunProcess(build.program, {"-lastday", log, report});
      if (!(Today() == before)) {
        dayChanged = true;  // midnight passed during the run
        break;
      }
      EXPECT_EQ(run.out, Banner(build) + Progress({c.size}));
      const std::string text = ReadFileBytes(report);
      EXPECT_TRUE(StartsWith(text, "Hello All!\r\n\r\n" + kAnalysisOf + log + " \xA7\xA0 " + day + "\r\n")) << text;
      EXPECT_TRUE(EndsWith(text, ReportTail(build)));
      if (c.holdsTheDay) {
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_NE(text.find(" 2:5020/2.0          1Kb       0Kb       1      100      0\r\n"), std::string::npos);
        EXPECT_EQ(text.find("2:5020/1.0"), std::string::npos);
      } else {
        EXPECT_EQ(run.exitCode, 3);
        EXPECT_EQ(run.err, build.name + ": no line of " + day + " in log '" + log +
                               "': the report of that day is empty" + kMessageLineEnd);
        EXPECT_EQ(text.find("2:5020/"), std::string::npos);
      }
    }
    if (!dayChanged) return;
  }
  FAIL() << "the date changed during every run";
}

}  // namespace
}  // namespace kolv::test
