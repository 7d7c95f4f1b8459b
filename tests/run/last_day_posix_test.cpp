// "-LASTDAY" as a user runs it: both programs at a fixed time of the clock
// (libfaketime) in the zone Europe/Berlin, on the nights its clock changes,
// with the switch in every position, on standard input, with the log's
// rotated predecessor in every state it can be found in, and night after
// night across both clock changes and a rotation.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/compressed.h"
#include "support/fixed_clock.h"
#include "support/process_runner.h"
#include "support/run_texts.h"

namespace kolv::test {
namespace {

class LastDay : public ::testing::TestWithParam<Build> {
 protected:
  void SetUp() override {
    const std::string missing = FixedClockMissing();
    if (!missing.empty()) GTEST_SKIP() << missing;
  }
};

INSTANTIATE_TEST_SUITE_P(Builds, LastDay, ::testing::ValuesIn(AllBuilds()),
                         [](const auto& instance) { return BuildName(instance.param); });

// A report of three nodes with a chart, in the layout every report has.
struct DayReport {
  std::string day;                     // "29.03.2026"; empty for the whole log
  std::vector<std::string> nodeLines;  // as written, without the line end
  std::string sentKb, receivedKb;      // right-aligned in 6 columns
  std::string meanSpeed;               // as written after the dots
  std::map<int, int> barHeights;       // hour -> rows
  int kilobytesPerRow;
};

// "Анализ файла LOG за DD.MM.YYYY", without a name with one blank only;
// without a day as in a report of the whole log.
std::string AnalysisLine(const std::string& logName, const std::string& day) {
  if (day.empty()) return kAnalysisOf + logName;
  return kAnalysisOf + logName + (logName.empty() ? "" : " ") + "\xA7\xA0 " + day;
}

std::string ExpectedReport(const Build& build, const std::string& logName, const DayReport& r) {
  std::string report;
  auto line = [&report](const std::string& text) { report += text + "\r\n"; };
  line("Hello All!");
  line("");
  line(AnalysisLine(logName, r.day));
  line(kRule);
  line(
      " \x80\xA4p\xA5\xE1          \x8F\xA5p\xA5\xA4\xA0\xAD\xAE   \x8Fp\xA8\xAD\xEF\xE2\xAE  \x94\xA0\xA9\xAB\xAE\xA2 "
      "     CPS  Calls");
  line(kRule);
  for (const std::string& node : r.nodeLines) line(node);
  line(kRule);
  line(kSentTotal + r.sentKb + "Kb");
  line(kReceivedTotal + r.receivedKb + "Kb");
  line(kMeanSpeed + r.meanSpeed + " CPS");
  line("");
  line("\x92p\xA0\xE4\xE4\xA8\xAA (\x8A\xA1/\xE7\xA0\xE1)");
  for (int row = 1; row <= 10; ++row) {
    const int least = 11 - row;  // the height a bar needs to reach this row
    const std::string label = std::to_string(r.kilobytesPerRow * least);
    std::string text = std::string(8 - label.size(), ' ') + label + " \xB3";
    for (int hour = 0; hour < 24; ++hour) {
      const auto bar = r.barHeights.find(hour);
      text += bar != r.barHeights.end() && bar->second >= least ? "\xB1\xB1" : "..";
    }
    line(text);
  }
  line("       0 \xC0" + std::string(48, '\xC4') + " ");
  line("                              1                   2          ");
  line("    \x97\xA0\xE1\xEB: 0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1 2 3    ");
  return report + ReportTail(build);
}

// The report of a day without traffic.
std::string EmptyDayReport(const Build& build, const std::string& logName, const std::string& day) {
  return ExpectedReport(build, logName, {day, {}, "     0", "     0", "     0", {}, 1});
}

// 28 to 30 Mar 2026; summer time begins in Berlin on 29 Mar at 02:00 CET,
// which becomes 03:00 CEST: that day has 23 hours. Yesterday for any run on
// 30 Mar, line by line:
//   27 and 28 Mar                   earlier days: out
//   29 Mar 00:00:00                 in: 10240 bytes sent to 2:5020/2 at 1000 CPS, hour 0
//   28 Mar 23:59:59, written late   the day before: out, and the stretch goes on
//   29 Mar 01:59:59                 in: a call to 2:5020/3
//   29 Mar 03:00:00                 in: 20480 bytes from 2:5020/2 at 3000 CPS, hour 3
//   29 Mar 4:00:00                  no date: out
//   29 Mar 23:59:59                 in: 6144 bytes sent to 2:5020/4 at 500 CPS, hour 23
//   30 Mar                          today: out
// 2:5020/2: 10 Kb sent, 20 Kb received, 2 files, mean (1000 + 3000) / 2;
// 2:5020/3: called only; 2:5020/4: 6 Kb sent, 1 file, 500 CPS. Totals 16 Kb
// and 20 Kb; mean effective speed (2000 + 0 + 500) / 3 = 833.33. Chart: the
// busiest hour holds 20 Kb, so a row is 2 Kb; bars of 5 (hour 0), 10 (hour
// 3) and 3 (hour 23) rows.
const std::string kSpringLog = DataFile("run/last_day_2026_03_28_to_30.log");
const DayReport kSpringDay = {"29.03.2026",
                              {" 2:5020/2.0         10Kb      20Kb       2     2000      0",
                               ">2:5020/3.0          0Kb       0Kb       0        0      1",
                               " 2:5020/4.0          6Kb       0Kb       1      500      0"},
                              "    16",
                              "    20",
                              "  833.33",
                              {{0, 5}, {3, 10}, {23, 3}},
                              2};

// The spring log's two lines of 30 Mar: a call to 2:5020/4, and 2048 bytes
// from 2:5020/6 at 700 CPS in hour 0. Mean effective speed (0 + 700) / 2;
// the busiest hour holds 2 Kb, so a row is 1 Kb.
const DayReport kThirtiethDay = {"30.03.2026",
                                 {">2:5020/4.0          0Kb       0Kb       0        0      1",
                                  " 2:5020/6.0          0Kb       2Kb       1      700      0"},
                                 "     0",
                                 "     2",
                                 "  350.00",
                                 {{0, 2}},
                                 1};

// 24 to 26 Oct 2026; summer time ends in Berlin on 25 Oct at 03:00 CEST,
// which becomes 02:00 CET: that day has 25 hours, and binkd stamps the hour
// from 02:00 twice. Yesterday for any run on 26 Oct:
//   24 Oct 23:59:59                 the day before: out
//   25 Oct 00:00:00                 in: 10240 bytes sent to 2:5020/2 at 1000 CPS, hour 0
//   25 Oct 02:30:00 CEST            in: 3072 bytes sent to 2:5020/2 at 2000 CPS, hour 2
//   25 Oct 02:59:59 CEST            in: 5120 bytes from 2:5020/3 at 4000 CPS, hour 2
//   25 Oct 02:10:00 CET             in: 3072 bytes sent to 2:5020/2 at 3000 CPS, hour 2
//   25 Oct 02:59:59 CET             in: 5120 bytes from 2:5020/3 at 2000 CPS, hour 2
//   25 Oct 23:59:59                 in: a call to 2:5020/4
//   26 Oct 00:00:01                 today: out
// 2:5020/2: 16 Kb sent, 3 files, mean 1000, then (1000 + 2000) / 2 = 1500,
// then (1500 * 2 + 3000) / 3 = 2000; 2:5020/3: 10 Kb received, 2 files,
// mean 3000; 2:5020/4: called only. Totals 16 Kb and 10 Kb; mean effective
// speed (2000 + 3000 + 0) / 3 = 1666.67. Chart: hour 2 holds 16 Kb, so a
// row is 2 Kb; bars of 5 (hour 0) and 8 (hour 2) rows.
const std::string kAutumnLog = DataFile("run/last_day_2026_10_24_to_26.log");
const DayReport kAutumnDay = {"25.10.2026",
                              {" 2:5020/2.0         16Kb       0Kb       3     2000      0",
                               " 2:5020/3.0          0Kb      10Kb       2     3000      0",
                               ">2:5020/4.0          0Kb       0Kb       0        0      1"},
                              "    16",
                              "    10",
                              " 1666.67",
                              {{0, 5}, {2, 8}},
                              2};

std::string BannerAndProgress(const Build& build, long long size) { return Banner(build) + Progress({size}); }

// The one line of a day's report that holds no line of the day; log: as
// messages name it, between quotes or "standard input".
std::string NoLineOfTheDay(const Build& build, const std::string& log, const std::string& day) {
  return build.name + ": no line of " + day + " in log " + log + ": the report of that day is empty" + kMessageLineEnd;
}

TEST_P(LastDay, TheSwitchInEveryPositionAndAtAnyHour) {
  const Build& build = GetParam();
  ScratchDir dir;
  const std::string report = dir.File("report.txt");
  const long long size = static_cast<long long>(ReadFileBytes(kSpringLog).size());
  const std::vector<std::vector<std::string>> commandLines = {{"-LASTDAY", kSpringLog, report},
                                                              {kSpringLog, "-lastday", report},
                                                              {kSpringLog, report, "-LastDay"},
                                                              {"-lastday", kSpringLog, "-LASTDAY", report, "-LASTDAY"}};
  // Just after midnight, in the afternoon and just before the next midnight:
  // the same day, whole.
  for (const char* start : {"2026-03-30 00:05:00", "2026-03-30 14:00:00", "2026-03-30 23:59:59"}) {
    for (const auto& args : commandLines) {
      SCOPED_TRACE(std::string(start) + ": " + args[0] + " " + args[1] + " " + args[2]);
      WriteFileBytes(report, "old");
      const ProcessResult run = RunProcess(build.program, args, At(start));
      EXPECT_EQ(run.exitCode, 0);
      EXPECT_EQ(run.err, "");
      // The banner and the progress lines count every byte of the log.
      EXPECT_EQ(run.out, BannerAndProgress(build, size));
      EXPECT_EQ(ReadFileBytes(report), ExpectedReport(build, kSpringLog, kSpringDay));
    }
  }
  // No report name: the report follows the banner and progress lines, and
  // no file named after the switch appears.
  const ProcessResult toOut =
      RunProcess(build.program, {kSpringLog, "-lastday"}, At("2026-03-30 00:05:00", InDirectory(dir.path())));
  EXPECT_EQ(toOut.exitCode, 0);
  EXPECT_EQ(toOut.out, BannerAndProgress(build, size) + ExpectedReport(build, kSpringLog, kSpringDay));
  EXPECT_FALSE(FileExists(dir.File("-lastday")));
}

TEST_P(LastDay, TheDayOfEachClockChangeIsTakenWhole) {
  const Build& build = GetParam();
  ScratchDir dir;
  const std::string report = dir.File("report.txt");
  for (const char* start : {"2026-10-26 00:05:00", "2026-10-26 03:30:00", "2026-10-26 21:00:00"}) {
    SCOPED_TRACE(start);
    const ProcessResult run = RunProcess(build.program, {"-LASTDAY", kAutumnLog, report}, At(start));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(ReadFileBytes(report), ExpectedReport(build, kAutumnLog, kAutumnDay));
  }
  // The short day of spring, from a run within the hour the clock skipped
  // the night before; and the day after it, whose lines are the log's last.
  const ProcessResult spring = RunProcess(build.program, {"-LASTDAY", kSpringLog, report}, At("2026-03-30 03:30:00"));
  EXPECT_EQ(spring.exitCode, 0);
  EXPECT_EQ(ReadFileBytes(report), ExpectedReport(build, kSpringLog, kSpringDay));
  const ProcessResult nextDay = RunProcess(build.program, {"-LASTDAY", kSpringLog, report}, At("2026-03-31 00:05:00"));
  EXPECT_EQ(nextDay.exitCode, 0);
  EXPECT_EQ(ReadFileBytes(report), ExpectedReport(build, kSpringLog, kThirtiethDay));
}

// The spring log's last two lines, of 30 Mar, and the lines before them.
std::string SpringLines(bool beforeTheThirtieth) {
  const std::string log = ReadFileBytes(kSpringLog);
  const size_t thirtieth = log.find("+ 30 Mar");
  return beforeTheThirtieth ? log.substr(0, thirtieth) : log.substr(thirtieth);
}

TEST_P(LastDay, StandardInputIsTheLogAlone) {
  const Build& build = GetParam();
  ScratchDir dir;
  const std::string report = dir.File("report.txt");
  const std::string bytes = ReadFileBytes(kSpringLog);
  const ProcessResult fromFile =
      RunProcess(build.program, {"-LASTDAY", "", report}, At("2026-03-30 00:05:00", StdinFile(kSpringLog)));
  EXPECT_EQ(fromFile.exitCode, 0);
  EXPECT_EQ(ReadFileBytes(report), ExpectedReport(build, "", kSpringDay));

  // A log named "" has no predecessor, even where a file ".1" lies.
  WriteFileBytes(dir.File(".1"), SpringLines(true));
  ProcessOptions piped = At("2026-03-30 00:05:00", InDirectory(dir.path()));
  piped.stdinData = SpringLines(false);
  const ProcessResult fromPipe = RunProcess(build.program, {"", "-lastday", report}, piped);
  EXPECT_EQ(fromPipe.exitCode, 3);
  EXPECT_EQ(fromPipe.err, NoLineOfTheDay(build, "standard input", "29.03.2026"));
  EXPECT_EQ(fromPipe.out, BannerAndProgress(build, static_cast<long long>(SpringLines(false).size())));
  EXPECT_EQ(ReadFileBytes(report), EmptyDayReport(build, "", "29.03.2026"));
}

// A week before, rotated by date: its lines of 29 Mar would give another
// report than the spring log's.
const std::string kOldWeek = "+ 29 Mar 12:00:00 [1] sent: old.pkt (1048576, 100.00 CPS, 2:9999/1@fidonet)\n";

std::string Gzip(const std::string& bytes) { return Compress(AllCompressions()[0], bytes); }

// Rotated at midnight: the predecessor holds the spring log up to 29 Mar,
// binkd its two lines of 30 Mar; each case leaves the predecessor under
// another name or in another state. The night after the rotation reports
// the 29th, the next night the 30th, whose first line is binkd's first.
TEST_P(LastDay, ThePredecessorIsReadFirst) {
  const Build& build = GetParam();
  const std::string before = SpringLines(true);
  const std::string after = SpringLines(false);
  std::string damaged = Gzip(before);
  damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x55);
  struct Case {
    const char* name;
    std::map<std::string, std::string> files;  // the predecessor and its kind, besides binkd
    size_t predecessorSize;                    // decompressed
    std::string warnedName = {};               // a predecessor warned of on standard error
  };
  const Case cases[] = {
      {"binkd.1 plain", {{"binkd.1", before}}, before.size()},
      {"binkd.1.gz", {{"binkd.1.gz", Gzip(before)}}, before.size()},
      {"binkd.1 before binkd.1.gz", {{"binkd.1", before}, {"binkd.1.gz", damaged}}, before.size()},
      {"binkd.1.gz before binkd.1.xz", {{"binkd.1.gz", Gzip(before)}, {"binkd.1.xz", "not xz at all"}}, before.size()},
      // The rest of the numbered names, each plain inside: a file's format
      // is read from its bytes, not from its name.
      {"binkd.1.xz before binkd.1.bz2", {{"binkd.1.xz", before}, {"binkd.1.bz2", kOldWeek}}, before.size()},
      {"binkd.1.bz2 before binkd.1.zst", {{"binkd.1.bz2", before}, {"binkd.1.zst", kOldWeek}}, before.size()},
      {"binkd.1.zst before the names by date", {{"binkd.1.zst", before}, {"binkd-20260330", kOldWeek}}, before.size()},
      // Its last line has no line end: it ends where binkd begins, with no
      // byte added; also where its last byte is a blank, which is text.
      {"binkd.1 without a last line end", {{"binkd.1", before.substr(0, before.size() - 1)}}, before.size() - 1},
      {"binkd.1 whose last byte is a blank", {{"binkd.1", before.substr(0, before.size() - 1) + " "}}, before.size()},
      // Bytes behind the compressed data are ignored with a warning that
      // names the predecessor.
      {"binkd.1.gz with bytes behind its data",
       {{"binkd.1.gz", Gzip(before) + "not gzip data\n"}},
       before.size(),
       "binkd.1.gz"},
      // Rotation by date: the newest date, plain or compressed.
      {"the newest of three dates",
       {{"binkd-20260316.gz", Gzip(kOldWeek)}, {"binkd-20260330", before}, {"binkd-20260323.gz", Gzip(kOldWeek)}},
       before.size()},
      {"the newest date compressed",
       {{"binkd-20260330.gz", Gzip(before)}, {"binkd-20260323", kOldWeek}},
       before.size()},
      // A later day wins over a name with an hour, whose number is larger.
      {"a later day over an earlier day's hour",
       {{"binkd-2026032923", kOldWeek}, {"binkd-20260330", before}},
       before.size()},
      {"an hour of the day over the day alone",
       {{"binkd-20260330", kOldWeek}, {"binkd-2026033000", before}},
       before.size()},
      {"the plain name over the compressed one of the same date",
       {{"binkd-20260330", before}, {"binkd-20260330.gz", Gzip(kOldWeek)}},
       before.size()},
      {"names that are not the log's by date are passed over",
       {{"binkd-2026033", kOldWeek},
        {"binkd-202603300", kOldWeek},
        {"binkd-20260330.txt", kOldWeek},
        {"binkd-20260330.gz.1", kOldWeek},
        {"binkdx-20260331", kOldWeek},
        {"binkd.20260331", kOldWeek},
        {"xbinkd-20260331", kOldWeek},
        {"binkd-20260329", before}},
       before.size()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string log = dir.File("binkd");
    const std::string report = dir.File("report.txt");
    WriteFileBytes(log, after);
    for (const auto& [name, bytes] : c.files) WriteFileBytes(dir.File(name), bytes);
    const std::string warning = c.warnedName.empty()
                                    ? std::string()
                                    : build.name + ": log '" + dir.File(c.warnedName) +
                                          "': decompression OK, trailing garbage ignored" + kMessageLineEnd;
    for (const auto& [start, day] :
         {std::pair{"2026-03-30 00:05:00", kSpringDay}, {"2026-03-31 00:05:00", kThirtiethDay}}) {
      SCOPED_TRACE(start);
      const ProcessResult run = RunProcess(build.program, {"-LASTDAY", log, report}, At(start));
      EXPECT_EQ(run.exitCode, 0);
      EXPECT_EQ(run.err, warning);
      EXPECT_EQ(run.out, BannerAndProgress(build, static_cast<long long>(c.predecessorSize + after.size())));
      EXPECT_EQ(ReadFileBytes(report), ExpectedReport(build, log, day));
    }
  }
}

// Between the rotation and binkd's next line the log does not exist: the
// predecessor alone is the log, and it holds the day. Without the switch,
// or without a predecessor, a missing log ends the run as ever.
TEST_P(LastDay, InTheRotationGapThePredecessorIsReadAlone) {
  const Build& build = GetParam();
  const std::string before = SpringLines(true);
  for (const auto& [name, bytes] : {std::pair{"binkd.1", before}, {"binkd.1.gz", Gzip(before)}}) {
    SCOPED_TRACE(name);
    ScratchDir dir;
    const std::string log = dir.File("binkd");
    const std::string report = dir.File("report.txt");
    WriteFileBytes(dir.File(name), bytes);
    const ProcessResult run = RunProcess(build.program, {"-LASTDAY", log, report}, At("2026-03-30 00:05:00"));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, BannerAndProgress(build, static_cast<long long>(before.size())));
    EXPECT_EQ(ReadFileBytes(report), ExpectedReport(build, log, kSpringDay));
    EXPECT_FALSE(FileExists(log));

    WriteFileBytes(report, "the last report");
    const ProcessResult whole = RunProcess(build.program, {log, report}, At("2026-03-30 00:05:00"));
    EXPECT_EQ(whole.exitCode, 66);
    EXPECT_EQ(whole.out, Banner(build));
    ExpectOneMessageLine(whole.err, build, {"cannot open log '" + log + "'", "No such file or directory"});
    EXPECT_EQ(ReadFileBytes(report), "the last report");
  }
  ScratchDir dir;
  const std::string log = dir.File("binkd");
  const std::string report = dir.File("report.txt");
  WriteFileBytes(report, "the last report");
  const ProcessResult neither = RunProcess(build.program, {"-LASTDAY", log, report}, At("2026-03-30 00:05:00"));
  EXPECT_EQ(neither.exitCode, 66);
  EXPECT_EQ(neither.out, Banner(build));
  ExpectOneMessageLine(neither.err, build, {"cannot open log '" + log + "'", "No such file or directory"});
  EXPECT_EQ(ReadFileBytes(report), "the last report");
}

TEST_P(LastDay, APredecessorThatCannotBeReadEndsTheRun) {
  const Build& build = GetParam();
  const std::string before = SpringLines(true);
  std::string damaged = Compress(AllCompressions()[0], before);
  damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x55);
  ScratchDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  const std::string program = CopyForOtherUsers(build.program, dir);
  const std::string log = dir.File("binkd");
  const std::string report = dir.File("report.txt");
  WriteFileBytes(log, SpringLines(false));

  WriteFileBytes(dir.File("binkd.1.gz"), damaged);
  WriteFileBytes(report, "the last report");
  const ProcessResult broken = RunProcess(program, {"-LASTDAY", log, report}, At("2026-03-30 00:05:00"));
  EXPECT_EQ(broken.exitCode, 65);
  ExpectOneMessageLine(broken.err, build, {"'" + log + ".1.gz'", "gzip"});
  EXPECT_EQ(ReadFileBytes(report), "the last report");

  // Read by a user who may not read it.
  std::filesystem::remove(dir.File("binkd.1.gz"));
  WriteFileBytes(dir.File("binkd.1"), before);
  ASSERT_EQ(chmod(dir.File("binkd.1").c_str(), 0), 0);
  ASSERT_EQ(chmod(report.c_str(), 0666), 0);
  ProcessOptions unprivileged = At("2026-03-30 00:05:00");
  unprivileged.unprivileged = true;
  const ProcessResult refused = RunProcess(program, {"-LASTDAY", log, report}, unprivileged);
  EXPECT_EQ(refused.exitCode, 66);
  ExpectOneMessageLine(refused.err, build, {"cannot open log '" + log + ".1'", "ermission denied"});
  EXPECT_EQ(ReadFileBytes(report), "the last report");

  // The newest name by date, damaged, fails in its own name; the older
  // one is not taken instead.
  std::filesystem::remove(dir.File("binkd.1"));
  WriteFileBytes(dir.File("binkd-20260330.gz"), damaged);
  WriteFileBytes(dir.File("binkd-20260323"), before);
  const ProcessResult brokenByDate = RunProcess(program, {"-LASTDAY", log, report}, At("2026-03-30 00:05:00"));
  EXPECT_EQ(brokenByDate.exitCode, 65);
  ExpectOneMessageLine(brokenByDate.err, build, {"'" + log + "-20260330.gz'", "gzip"});
  EXPECT_EQ(ReadFileBytes(report), "the last report");

  // Without the switch neither is opened: the report is binkd's alone.
  WriteFileBytes(dir.File("binkd.1.gz"), damaged);
  const ProcessResult whole = RunProcess(program, {log, report}, unprivileged);
  EXPECT_EQ(whole.exitCode, 0);
  EXPECT_EQ(whole.err, "");
  EXPECT_EQ(whole.out, BannerAndProgress(build, static_cast<long long>(SpringLines(false).size())));
  DayReport wholeLog = kThirtiethDay;
  wholeLog.day.clear();
  EXPECT_EQ(ReadFileBytes(report), ExpectedReport(build, log, wholeLog));
}

TEST_P(LastDay, APredecessorThatIsMissingOrTheLogItselfAddsNothing) {
  const Build& build = GetParam();
  ScratchDir dir;
  const std::string log = dir.File("binkd");
  const std::string report = dir.File("report.txt");
  WriteFileBytes(log, SpringLines(false));
  const ProcessResult missing = RunProcess(build.program, {"-LASTDAY", log, report}, At("2026-03-30 00:05:00"));
  // binkd alone holds no line of the 29th.
  EXPECT_EQ(missing.exitCode, 3);
  EXPECT_EQ(missing.err, NoLineOfTheDay(build, "'" + log + "'", "29.03.2026"));
  EXPECT_EQ(ReadFileBytes(report), EmptyDayReport(build, log, "29.03.2026"));

  // A rotation between the two opens leaves the predecessor the very file
  // the run holds as its log: read once, not twice. That ends the search:
  // an older predecessor lying there is not read instead.
  WriteFileBytes(log, ReadFileBytes(kSpringLog));
  WriteFileBytes(dir.File("binkd.1.gz"), Gzip(kOldWeek));
  WriteFileBytes(dir.File("binkd-20260323"), kOldWeek);
  for (const char* itsName : {"binkd.1", "binkd-20260330"}) {
    SCOPED_TRACE(itsName);
    if (std::string(itsName) == "binkd-20260330") {
      std::filesystem::remove(dir.File("binkd.1"));
      std::filesystem::remove(dir.File("binkd.1.gz"));
    }
    std::filesystem::create_symlink(log, dir.File(itsName));
    const ProcessResult itself = RunProcess(build.program, {"-LASTDAY", log, report}, At("2026-03-30 00:05:00"));
    EXPECT_EQ(itself.exitCode, 0);
    EXPECT_EQ(itself.err, "");
    EXPECT_EQ(itself.out, BannerAndProgress(build, static_cast<long long>(ReadFileBytes(kSpringLog).size())));
    EXPECT_EQ(ReadFileBytes(report), ExpectedReport(build, log, kSpringDay));
  }
}

// A day's report whose log holds no line of the day that stands: the
// report of the day is written all the same, without a node, one line on
// standard error names the day and the log, and the exit status is 3. A
// day with lines that count nothing is an ordinary day.
TEST_P(LastDay, ANightWithoutItsDayEndsWithItsOwnStatus) {
  const Build& build = GetParam();
  const std::string spring = ReadFileBytes(kSpringLog);
  struct Case {
    const char* name;
    std::string log;
    const char* start;
    const char* day;
  };
  const Case nights[] = {
      {"the log holds no line of the day", spring, "2026-04-02 00:05:00", "01.04.2026"},
      // The 29th of the year before: the 2nd of April followed it.
      {"an earlier year's lines of the date alone", spring + "+ 02 Apr 10:00:00 [110] call to 2:5020/7@fidonet\n",
       "2027-03-30 00:05:00", "29.03.2027"},
      // Stamped more than an hour after the start: the whole log is a year old.
      {"the log ends late today", spring + "- 30 Mar 01:05:01 [110] session ends\n", "2026-03-30 00:05:00",
       "29.03.2026"},
      {"an empty log", "", "2026-03-30 00:05:00", "29.03.2026"},
  };
  for (const Case& c : nights) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string log = dir.File("binkd");
    const std::string report = dir.File("report.txt");
    WriteFileBytes(log, c.log);
    const std::string progress =
        c.log.empty() ? Banner(build) : BannerAndProgress(build, static_cast<long long>(c.log.size()));
    const ProcessResult run = RunProcess(build.program, {"-LASTDAY", log, report}, At(c.start));
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.err, NoLineOfTheDay(build, "'" + log + "'", c.day));
    EXPECT_EQ(run.out, progress);
    EXPECT_EQ(ReadFileBytes(report), EmptyDayReport(build, log, c.day));
    // On standard output, the report follows the progress lines.
    const ProcessResult toOut = RunProcess(build.program, {"-LASTDAY", log}, At(c.start));
    EXPECT_EQ(toOut.exitCode, 3);
    EXPECT_EQ(toOut.err, NoLineOfTheDay(build, "'" + log + "'", c.day));
    EXPECT_EQ(toOut.out, progress + EmptyDayReport(build, log, c.day));
  }
  struct Day {
    const char* name;
    std::string log;
    std::string report;  // without the log's name
  };
  const Day days[] = {
      {"a quiet day", "- 29 Mar 10:00:00 [5] session ends\n+ 30 Mar 00:00:01 [6] BEGIN\n", ""},
      // Stamped exactly an hour after the start: still this year's.
      {"a last line an hour after the start", spring + "- 30 Mar 01:05:00 [110] session ends\n", "spring"},
  };
  for (const Day& d : days) {
    SCOPED_TRACE(d.name);
    ScratchDir dir;
    const std::string log = dir.File("binkd");
    const std::string report = dir.File("report.txt");
    WriteFileBytes(log, d.log);
    const ProcessResult run = RunProcess(build.program, {"-LASTDAY", log, report}, At("2026-03-30 00:05:00"));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadFileBytes(report),
              d.report.empty() ? EmptyDayReport(build, log, "29.03.2026") : ExpectedReport(build, log, kSpringDay));
  }
}

// A speed too large for the 6-byte real (run-time error 205) stops a day's
// report only in the stretch that stands, whether the log is read from its
// end or from its first byte (standard input): in the same date's stretch a
// year before, it is dropped with that stretch; in the day's, the run ends
// after every byte is counted, with the error's line and no report, also
// where the day starts in the predecessor.
TEST_P(LastDay, ASpeedTooLargeStopsOnlyTheStretchThatStands) {
  const Build& build = GetParam();
  const bool dos = build.name == "kolvdos";
  // Followed by more than a block of the day's lines that count nothing:
  // the progress lines past the error show that the run read on.
  std::string tooFast = "+ 29 Mar 02:00:00 [105] sent: big.pkt (5000, 1e39 CPS, 2:5020/9@fidonet)\n";
  for (int i = 0; i < 150; ++i) tooFast += "- 29 Mar 02:30:00 [105] waiting for the remote to hang up\n";
  const std::string spring = ReadFileBytes(kSpringLog);
  const size_t afterCall = spring.find("+ 29 Mar 03:00:00");
  const std::string springTooFast = spring.substr(0, afterCall) + tooFast + spring.substr(afterCall);
  const std::string yearBefore = tooFast + "+ 02 Apr 10:00:00 [1] call to 2:5020/9@fidonet\n";
  const std::string errorLine =
      dos ? "Runtime error 205 at 0001:1C52.\r\n" : "Runtime error 205 at 00011C52 TID=1.\r\n";
  struct Case {
    const char* name;
    std::string predecessor;  // binkd.1; none when empty
    std::string log;
    bool stops;
  };
  const Case cases[] = {
      {"a year before", "", yearBefore + spring, false},
      {"in the day", "", springTooFast, true},
      {"in the predecessor's part of the day",
       SpringLines(true).substr(0, afterCall) + tooFast + SpringLines(true).substr(afterCall), SpringLines(false),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string log = dir.File("binkd");
    const std::string report = dir.File("report.txt");
    WriteFileBytes(log, c.log);
    if (!c.predecessor.empty()) WriteFileBytes(log + ".1", c.predecessor);
    // One line a block, the last with the size: the log ends in a lone LF,
    // which ends its last line without a read behind it.
    const long long size = static_cast<long long>(c.predecessor.size() + c.log.size());
    std::vector<long long> blocks;
    for (long long position = 4096; position < size; position += 4096) blocks.push_back(position);
    blocks.push_back(size);
    const std::string progress = Banner(build) + Progress(blocks);
    ProcessOptions piped = At("2026-03-30 00:05:00");
    piped.stdinData = c.predecessor + c.log;
    for (const bool named : {true, false}) {
      SCOPED_TRACE(named ? "named" : "on standard input");
      WriteFileBytes(report, "the last report");
      const ProcessResult run = named ? RunProcess(build.program, {"-LASTDAY", log, report}, At("2026-03-30 00:05:00"))
                                      : RunProcess(build.program, {"-LASTDAY", "", report}, piped);
      if (c.stops) {
        EXPECT_EQ(run.exitCode, 205);
        EXPECT_EQ(run.out, progress + (dos ? errorLine : ""));
        EXPECT_EQ(run.err, dos ? "" : errorLine);
        EXPECT_EQ(ReadFileBytes(report), "the last report");
      } else {
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, progress);
        EXPECT_EQ(ReadFileBytes(report), ExpectedReport(build, named ? log : "", kSpringDay));
      }
    }
  }
}

// Berlin's clock from the system's zone database, in this process only
// while the object lives.
class BerlinClock {
 public:
  BerlinClock() {
    if (const char* zone = std::getenv("TZ")) previous_ = zone;
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
  }
  ~BerlinClock() {
    if (previous_) {
      setenv("TZ", previous_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  BerlinClock(const BerlinClock&) = delete;
  BerlinClock& operator=(const BerlinClock&) = delete;

  std::tm At(std::time_t moment) const {
    std::tm fields{};
    localtime_r(&moment, &fields);
    return fields;
  }
  // The moment of a time of the clock that occurs once.
  std::time_t MomentOf(int year, int month, int day, int hour, int minute, int second) const {
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    fields.tm_isdst = -1;
    return std::mktime(&fields);
  }

 private:
  std::optional<std::string> previous_;
};

std::string TwoDigits(int value) {
  std::string text = std::to_string(value);
  if (text.size() < 2) text.insert(0, 1, '0');
  return text;
}

// A file of 1 Kb sent every 20 minutes of real time, to the node 2:M/D of
// the day D of month M on Berlin's clock, each followed by a line that
// counts nothing; binkd's logs rotated at 00:00:20 on the given days, the
// log before kept plain or compressed.
struct Timeline {
  std::vector<std::time_t> moments;
  std::vector<std::string> lines;  // each with its "\n"
  std::vector<std::time_t> rotations;
};

Timeline MakeTimeline(const BerlinClock& clock, std::time_t from, std::time_t to, std::vector<std::time_t> rotations) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  Timeline timeline;
  timeline.rotations = std::move(rotations);
  int process = 1000;
  for (std::time_t moment = from; moment <= to; moment += 20 * 60) {
    const std::tm local = clock.At(moment);
    const std::string stamp = TwoDigits(local.tm_mday) + " " + kMonths[local.tm_mon] + " " + TwoDigits(local.tm_hour) +
                              ":" + TwoDigits(local.tm_min) + ":" + TwoDigits(local.tm_sec);
    const std::string node = "2:" + std::to_string(local.tm_mon + 1) + "/" + std::to_string(local.tm_mday);
    ++process;
    timeline.moments.push_back(moment);
    timeline.lines.push_back("+ " + stamp + " [" + std::to_string(process) + "] sent: f.pkt (1024, 100.00 CPS, " +
                             node + "@fidonet)\n");
    timeline.moments.push_back(moment);
    timeline.lines.push_back("+ " + stamp + " [" + std::to_string(process) + "] done (to " + node +
                             "@fidonet, OK, S/R: 1/0 (1024/0 bytes))\n");
  }
  return timeline;
}

// The files binkd and logrotate have left at a moment: binkd since the last
// rotation, binkd.1 or binkd.1.gz from the one before to the last.
void WriteLogsAt(const Timeline& timeline, std::time_t now, bool compressedPredecessor, const ScratchDir& dir) {
  std::time_t last = 0;
  std::time_t beforeLast = 0;
  for (const std::time_t rotation : timeline.rotations) {
    if (rotation > now) break;
    beforeLast = last;
    last = rotation;
  }
  std::string current;
  std::string predecessor;
  for (size_t i = 0; i < timeline.lines.size() && timeline.moments[i] <= now; ++i) {
    if (timeline.moments[i] >= last) {
      current += timeline.lines[i];
    } else if (timeline.moments[i] >= beforeLast) {
      predecessor += timeline.lines[i];
    }
  }
  WriteFileBytes(dir.File("binkd"), current);
  std::filesystem::remove(dir.File("binkd.1"));
  std::filesystem::remove(dir.File("binkd.1.gz"));
  if (last == 0) return;
  if (compressedPredecessor) {
    WriteFileBytes(dir.File("binkd.1.gz"), Compress(AllCompressions()[0], predecessor));
  } else {
    WriteFileBytes(dir.File("binkd.1"), predecessor);
  }
}

struct NodeFigures {
  std::string address;
  long long sentKb;
  long long files;
};

// The node lines of a report: address, Kb sent and files.
std::vector<NodeFigures> NodeLinesOf(const std::string& report) {
  std::vector<NodeFigures> nodes;
  for (size_t start = 0; start < report.size();) {
    const size_t end = report.find("\r\n", start);
    const std::string line = report.substr(start, end - start);
    start = end + 2;
    if (line.size() < 58 || (line[0] != ' ' && line[0] != '>') || line[1] < '0' || line[1] > '9') continue;
    const std::string address = line.substr(1, line.find(' ', 1) - 1);
    nodes.push_back({address, std::stoll(line.substr(14, 8)), std::stoll(line.substr(34, 8))});
  }
  return nodes;
}

// Night after night, at a different hour each night, over a week with a
// clock change and a rotation: each run reports the day before, and every
// file of those days appears in exactly one report.
TEST_P(LastDay, NightAfterNightEveryFileIsReportedOnce) {
  const Build& build = GetParam();
  struct Night {
    int month, day;  // of the run, 2026
    int hour, minute, second;
  };
  struct Season {
    const char* name;
    int month, firstDay, lastDay;   // the lines, from the first day's 00:00 to the last day's end
    std::vector<int> rotationDays;  // rotated at 00:00:20 on these days
    bool compressedPredecessor;
    std::vector<Night> nights;
  };
  const Season seasons[] = {
      {"spring",
       3,
       18,
       33,  // 2 Apr
       {23, 30},
       false,
       {{3, 25, 13, 0, 0},
        {3, 26, 0, 5, 7},
        {3, 27, 23, 59, 30},
        {3, 28, 3, 30, 0},
        {3, 29, 12, 0, 0},
        {3, 30, 0, 5, 7},  // the short day, on the night of the rotation
        {3, 31, 0, 0, 10},
        {4, 1, 9, 0, 0},
        {4, 2, 0, 5, 7}}},
      {"autumn",
       10,
       17,
       29,
       {19, 26},
       true,
       {{10, 21, 0, 5, 7},
        {10, 22, 23, 59, 30},
        {10, 23, 3, 30, 0},
        {10, 24, 13, 0, 0},
        {10, 25, 4, 0, 0},
        {10, 26, 0, 5, 7},  // the long day, on the night of the rotation
        {10, 27, 0, 0, 10},
        {10, 28, 13, 0, 0}}},
  };
  const BerlinClock clock;
  for (const Season& season : seasons) {
    SCOPED_TRACE(season.name);
    std::vector<std::time_t> rotations;
    for (const int day : season.rotationDays) rotations.push_back(clock.MomentOf(2026, season.month, day, 0, 0, 20));
    const std::time_t from = clock.MomentOf(2026, season.month, season.firstDay, 0, 0, 0);
    const std::time_t to = clock.MomentOf(2026, season.month, season.lastDay, 23, 59, 59);
    const Timeline timeline = MakeTimeline(clock, from, to, rotations);
    // The files of each day, by its node's address.
    std::map<std::string, long long> filesOfDay;
    for (const std::string& line : timeline.lines) {
      const size_t address = line.find("CPS, ");
      if (address != std::string::npos) ++filesOfDay[line.substr(address + 5, line.find('@') - address - 5)];
    }
    ScratchDir dir;
    long long filesReported = 0;
    long long filesOfTheDaysReported = 0;
    for (const Night& night : season.nights) {
      const std::time_t now = clock.MomentOf(2026, night.month, night.day, night.hour, night.minute, night.second);
      WriteLogsAt(timeline, now, season.compressedPredecessor, dir);
      const std::time_t yesterdayNoon = clock.MomentOf(2026, night.month, night.day - 1, 12, 0, 0);
      const std::tm yesterday = clock.At(yesterdayNoon);
      const std::string node = "2:" + std::to_string(yesterday.tm_mon + 1) + "/" + std::to_string(yesterday.tm_mday);
      const std::string start = "2026-" + TwoDigits(night.month) + "-" + TwoDigits(night.day) + " " +
                                TwoDigits(night.hour) + ":" + TwoDigits(night.minute) + ":" + TwoDigits(night.second);
      SCOPED_TRACE("run at " + start + ", reporting " + node);
      const std::string report = dir.File("report.txt");
      const ProcessResult run = RunProcess(build.program, {"-LASTDAY", dir.File("binkd"), report}, At(start));
      ASSERT_EQ(run.exitCode, 0) << run.err;
      const std::string text = ReadFileBytes(report);
      const std::string day = TwoDigits(yesterday.tm_mday) + "." + TwoDigits(yesterday.tm_mon + 1) + ".2026";
      EXPECT_NE(text.find(AnalysisLine(dir.File("binkd"), day) + "\r\n"), std::string::npos);
      const std::vector<NodeFigures> nodes = NodeLinesOf(text);
      ASSERT_EQ(nodes.size(), 1u);
      EXPECT_EQ(nodes[0].address, node + ".0");
      EXPECT_EQ(nodes[0].files, filesOfDay[node]);
      EXPECT_EQ(nodes[0].sentKb, filesOfDay[node]);
      filesReported += nodes[0].files;
      filesOfTheDaysReported += filesOfDay[node];
    }
    EXPECT_EQ(filesReported, filesOfTheDaysReported);
  }
  // The short day has 23 hours of files, the long one 25.
  EXPECT_EQ(MakeTimeline(clock, clock.MomentOf(2026, 3, 29, 0, 0, 0), clock.MomentOf(2026, 3, 29, 23, 59, 59), {})
                .lines.size(),
            2u * 23 * 3);
  EXPECT_EQ(MakeTimeline(clock, clock.MomentOf(2026, 10, 25, 0, 0, 0), clock.MomentOf(2026, 10, 25, 23, 59, 59), {})
                .lines.size(),
            2u * 25 * 3);
}

// On the first of a month that follows one of 30 days the report covers
// the 30th, and says so; the lines of the 29th and of the 1st stay out.
TEST_P(LastDay, OnTheFirstOfAMonthTheThirtiethBefore) {
  const Build& build = GetParam();
  const auto sent = [](const std::string& stamp, const std::string& node) {
    return "+ " + stamp + " [7] sent: f.pkt (1024, 100.00 CPS, " + node + "@fidonet)\n";
  };
  struct Case {
    const char* start;
    std::string log;
    const char* day;
    const char* node;
  };
  const Case cases[] = {
      {"2028-05-01 00:05:00",
       sent("29 Apr 12:00:00", "2:4/29") + sent("30 Apr 12:00:00", "2:4/30") + sent("01 May 00:01:00", "2:5/1"),
       "30.04.2028", "2:4/30.0"},
      {"2028-07-01 00:05:00",
       sent("29 Jun 12:00:00", "2:6/29") + sent("30 Jun 12:00:00", "2:6/30") + sent("01 Jul 00:01:00", "2:7/1"),
       "30.06.2028", "2:6/30.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    ScratchDir dir;
    const std::string log = dir.File("binkd");
    const std::string report = dir.File("report.txt");
    WriteFileBytes(log, c.log);
    const ProcessResult run = RunProcess(build.program, {"-LASTDAY", log, report}, At(c.start));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string text = ReadFileBytes(report);
    EXPECT_NE(text.find(AnalysisLine(log, c.day) + "\r\n"), std::string::npos) << text;
    const std::vector<NodeFigures> nodes = NodeLinesOf(text);
    ASSERT_EQ(nodes.size(), 1u) << text;
    EXPECT_EQ(nodes[0].address, c.node);
    EXPECT_EQ(nodes[0].files, 1);
    EXPECT_EQ(nodes[0].sentKb, 1);
  }
}

}  // namespace
}  // namespace kolv::test
