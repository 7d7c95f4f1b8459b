// "-LASTDAY" as a user runs it: both programs at a fixed time of the clock
// (libfaketime) in the zone Europe/Berlin, on a log of three days around the
// start, with the switch in every position, the log named, on standard
// input and compressed.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/compressed.h"
#include "support/process_runner.h"
#include "support/run_texts.h"

namespace kolv::test {
namespace {

class LastDay : public ::testing::TestWithParam<Build> {
 protected:
  void SetUp() override {
#ifndef KOLV_FAKETIME_LIBRARY
    GTEST_SKIP() << "libfaketime for the programs' processor is not installed (Debian package libfaketime)";
#endif
    if (!FileExists("/usr/share/zoneinfo/Europe/Berlin")) {
      GTEST_SKIP() << "the zone Europe/Berlin is not installed (Debian package tzdata)";
    }
  }
};

INSTANTIATE_TEST_SUITE_P(Builds, LastDay, ::testing::ValuesIn(AllBuilds()),
                         [](const auto& instance) { return BuildName(instance.param); });

// The log: 27 to 30 Mar 2026; summer time begins in Berlin on 29 Mar at
// 02:00 CET, which becomes 03:00 CEST.
const std::string kLog = DataFile("run/last_day_2026_03_27_to_30.log");

// Started on 29 Mar 2026 at 12:00:00 CEST (10:00:00 UTC): the window runs
// from after 28 Mar 11:00:00 CET to 29 Mar 12:00:00 CEST, 25 hours of wall
// clock around the skipped hour.
ProcessOptions AtTheStart(ProcessOptions options = {}) {
#ifdef KOLV_FAKETIME_LIBRARY
  options.preload = KOLV_FAKETIME_LIBRARY;
#endif
  options.environment = {"TZ=Europe/Berlin", "FAKETIME=2026-03-29 12:00:00",
                         // Timed waits of the reading thread keep the real clock.
                         "FAKETIME_DONT_FAKE_MONOTONIC=1"};
  // AddressSanitizer wants its runtime loaded first, before the preload.
  // libfaketime wraps the condition variables of the reading thread with a
  // lock of its own, which ThreadSanitizer would report from inside it; the
  // program's own code stays watched.
  const auto appended = [](const char* name, const char* option) {
    const char* value = std::getenv(name);
    return std::string(name) + "=" + (value ? value : "") + ":" + option;
  };
  options.environment.push_back(appended("ASAN_OPTIONS", "verify_asan_link_order=0"));
  options.environment.push_back(appended("TSAN_OPTIONS", "ignore_noninstrumented_modules=1"));
  return options;
}

// The report of the lines in the window, worked out line by line:
//   27 Mar                    two days before the start: out
//   28 Mar 10:59:59 CET       24 h 1 s before: out
//   28 Mar 11:00:00 CET       exactly 24 h before: out
//   28 Mar 11:00:01 CET       in: 10240 bytes sent to 2:5020/2 at 1000 CPS, hour 11
//   28 Mar 23:59:00 CET       in: a call to 2:5020/3
//   29 Mar 02:30:00           skipped by the clock, no such time: out
//   29 Mar 03:00:00 CEST      in: 20480 bytes from 2:5020/2 at 3000 CPS, hour 3
//   29 Mar 4:00:00            no date: out
//   29 Mar 12:00:00 CEST      the start: in, 6144 bytes sent to 2:5020/4 at 500 CPS, hour 12
//   29 Mar 12:00:01 CEST      after the start: out
//   30 Mar                    after the start, so of 2025: out
// 2:5020/2: 10 Kb sent, 20 Kb received, 2 files, mean (1000 + 3000) / 2;
// 2:5020/3: called only; 2:5020/4: 6 Kb sent, 1 file, 500 CPS. Totals 16 Kb
// and 20 Kb; mean effective speed (2000 + 0 + 500) / 3 = 833.33. Chart: the
// busiest hour holds 20 Kb, so a row is 2 Kb; bars of 10 (hour 3), 5 (hour
// 11) and 3 (hour 12) rows.
std::string ExpectedReport(const Build& build, const std::string& logName) {
  std::string report = ReportHead(logName);
  auto line = [&report](const std::string& text) { report += text + "\r\n"; };
  line(" \x80\xA4p\xA5\xE1          \x8F\xA5p\xA5\xA4\xA0\xAD\xAE   \x8Fp\xA8\xAD\xEF\xE2\xAE  \x94\xA0\xA9\xAB\xAE\xA2      CPS  Calls");
  line(kRule);
  line(" 2:5020/2.0         10Kb      20Kb       2     2000      0");
  line(">2:5020/3.0          0Kb       0Kb       0        0      1");
  line(" 2:5020/4.0          6Kb       0Kb       1      500      0");
  line(kRule);
  line(kSentTotal + "    16Kb");
  line(kReceivedTotal + "    20Kb");
  line(kMeanSpeed + "  833.33 CPS");
  line("");
  line("\x92p\xA0\xE4\xE4\xA8\xAA (\x8A\xA1/\xE7\xA0\xE1)");
  for (int row = 1; row <= 10; ++row) {
    const int least = 11 - row;  // the height a bar needs to reach this row
    std::string label = std::to_string(2 * least);
    std::string text = std::string(8 - label.size(), ' ') + label + " \xB3";
    for (int hour = 0; hour < 24; ++hour) {
      const int height = hour == 3 ? 10 : hour == 11 ? 5 : hour == 12 ? 3 : 0;
      text += height >= least ? "\xB1\xB1" : "..";
    }
    line(text);
  }
  line("       0 \xC0" + std::string(48, '\xC4') + " ");
  line("                              1                   2          ");
  line("    \x97\xA0\xE1\xEB: 0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1 2 3    ");
  return report + ReportTail(build);
}

TEST_P(LastDay, TheSwitchInEveryPosition) {
  const Build& build = GetParam();
  ScratchDir dir;
  const std::string report = dir.File("report.txt");
  const std::string bannerAndProgress = Banner(build) + Progress({static_cast<long long>(ReadFileBytes(kLog).size())});
  const std::vector<std::vector<std::string>> commandLines = {
      {"-LASTDAY", kLog, report}, {kLog, "-lastday", report}, {kLog, report, "-LastDay"}};
  for (const auto& args : commandLines) {
    SCOPED_TRACE(args[0] + " " + args[1] + " " + args[2]);
    WriteFileBytes(report, "old");
    const ProcessResult run = RunProcess(build.program, args, AtTheStart());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    // The banner and the progress lines count every byte of the log.
    EXPECT_EQ(run.out, bannerAndProgress);
    EXPECT_EQ(ReadFileBytes(report), ExpectedReport(build, kLog));
  }
  // No report name: the report follows the banner and progress lines, and
  // no file named after the switch appears.
  const ProcessResult toOut = RunProcess(build.program, {kLog, "-lastday"}, AtTheStart(InDirectory(dir.path())));
  EXPECT_EQ(toOut.exitCode, 0);
  EXPECT_EQ(toOut.out, bannerAndProgress + ExpectedReport(build, kLog));
  EXPECT_FALSE(FileExists(dir.File("-lastday")));
}

TEST_P(LastDay, LogOnStandardInputAndCompressed) {
  const Build& build = GetParam();
  ScratchDir dir;
  const std::string report = dir.File("report.txt");
  const std::string bytes = ReadFileBytes(kLog);

  const ProcessResult fromFile = RunProcess(build.program, {"-LASTDAY", "", report}, AtTheStart(StdinFile(kLog)));
  EXPECT_EQ(fromFile.exitCode, 0);
  EXPECT_EQ(ReadFileBytes(report), ExpectedReport(build, ""));

  const ProcessResult fromPipe = RunProcess(build.program, {"", "-lastday", report}, AtTheStart(StdinBytes(bytes)));
  EXPECT_EQ(fromPipe.exitCode, 0);
  EXPECT_EQ(ReadFileBytes(report), ExpectedReport(build, ""));

  const std::string gzipped = dir.File("binkd.log.gz");
  WriteFileBytes(gzipped, Compress(AllCompressions()[0], bytes));
  const ProcessResult compressed = RunProcess(build.program, {gzipped, report, "-lastday"}, AtTheStart());
  EXPECT_EQ(compressed.exitCode, 0);
  EXPECT_EQ(compressed.err, "");
  EXPECT_EQ(ReadFileBytes(report), ExpectedReport(build, gzipped));
}

TEST_P(LastDay, WithoutTheSwitchTheClockChangesNothing) {
  const Build& build = GetParam();
  ScratchDir dir;
  const ProcessResult atTheStart = RunProcess(build.program, {kLog}, AtTheStart());
  const ProcessResult now = RunProcess(build.program, {kLog});
  EXPECT_EQ(atTheStart.exitCode, 0);
  EXPECT_EQ(atTheStart.out, now.out);
  // The whole log counts, the days outside the window too.
  for (const char* node : {"2:5020/1.0", "2:5020/6.0"}) {
    EXPECT_NE(atTheStart.out.find(node), std::string::npos) << node;
  }
}

}  // namespace
}  // namespace kolv::test
