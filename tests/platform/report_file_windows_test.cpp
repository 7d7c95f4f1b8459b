// The report target on Windows: the log, under any spelling of its name, and
// files that begin like a log or compressed data are refused before the run;
// a complete report takes the old one's place and leaves no other file; a
// report that cannot take its place leaves the old one as it was.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "run/build_profile.h"
#include "run/program_run_testing.h"
#include "support/run_texts.h"
#include "support/windows_child.h"

namespace kolv::test {
namespace {

const std::string kOldReport = "yesterday's report\r\n";

const BuildProfile& ProfileOf(const Build& build) { return build.name == "kolvdos" ? kDosProfile : kOs2Profile; }

std::string TrafficLog() {
  std::string log;
  for (const std::string& line : kTrafficLines) log += line + "\r\n";
  return log;
}

// The report of the run on these bytes, computed in this process.
std::string ReportOf(const Build& build, const std::string& log, const std::string& headerName) {
  CapturedRun run;
  RunOnMemory(ProfileOf(build), log, headerName, run);
  return run.report;
}

// The names in a folder, so that a left-over temporary file shows.
std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class WindowsReportTarget : public ::testing::TestWithParam<Build> {};

// The same file is known by its volume and file index, whatever the name.
TEST_P(WindowsReportTarget, TheLogIsNeverItsOwnReport) {
  const Build& build = GetParam();
  ScratchDir dir;
  const std::string log = TrafficLog();
  WriteFileBytes(dir.File("binkd.log"), log);
  std::string fullName = dir.File("binkd.log");
  std::replace(fullName.begin(), fullName.end(), '/', '\\');
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string stdinPath;
  };
  const std::vector<Case> cases = {
      {"the same name", {"binkd.log", "binkd.log"}, ""},
      {"another case", {"binkd.log", "BINKD.LOG"}, ""},
      {"through the current folder", {"binkd.log", ".\\binkd.log"}, ""},
      {"the full name", {"binkd.log", fullName}, ""},
      {"standard input redirected from it", {"", "binkd.log"}, dir.File("binkd.log")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProcessOptions options = InDirectory(dir.path());
    options.stdinPath = c.stdinPath;
    const ProcessResult run = RunProcess(build.program, c.args, options);
    ExpectRefused(build, run, c.args[1], "log");
    EXPECT_EQ(ReadFileBytes(dir.File("binkd.log")), log);
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"binkd.log"});
  }
}

TEST_P(WindowsReportTarget, AnotherLogOrCompressedDataIsNotReplaced) {
  const Build& build = GetParam();
  ScratchDir dir;
  WriteFileBytes(dir.File("binkd.log"), TrafficLog());
  struct Case {
    const char* what;
    std::string bytes;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"another binkd log", "  14 Dec 00:00:02 [4711] BEGIN, binkd/1.1a-112/Win32\r\n", "it holds binkd log lines"},
      {"a binkd log after a blank line", "\r\n+ 14 Dec 00:00:02 [4711] BEGIN, binkd/1.1a-112/Win32\r\n",
       "it holds binkd log lines"},
      {"gzip data", std::string("\x1F\x8B\x08\x00\x00\x00\x00\x00", 8), "it holds gzip compressed data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileBytes(dir.File("target"), c.bytes);
    const ProcessResult run = RunProcess(build.program, {"binkd.log", "target"}, InDirectory(dir.path()));
    ExpectRefusedAsALog(build, run, "target", c.reason, build.name + ".txt");
    EXPECT_EQ(ReadFileBytes(dir.File("target")), c.bytes);
  }
}

TEST_P(WindowsReportTarget, ACompleteReportTakesTheOldOnesPlace) {
  const Build& build = GetParam();
  ScratchDir dir;
  const std::string log = TrafficLog();
  WriteFileBytes(dir.File("binkd.log"), log);
  WriteFileBytes(dir.File("report.txt"), kOldReport);
  ProcessResult run = RunProcess(build.program, {"binkd.log", "report.txt"}, InDirectory(dir.path()));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFileBytes(dir.File("report.txt")), ReportOf(build, log, "binkd.log"));
  EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"binkd.log", "report.txt"}));

  // A report in a folder other than the current one, under a name new there.
  std::filesystem::create_directory(dir.File("reports"));
  run = RunProcess(build.program, {"binkd.log", "reports\\new.txt"}, InDirectory(dir.path()));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFileBytes(dir.File("reports/new.txt")), ReportOf(build, log, "binkd.log"));
  EXPECT_EQ(NamesIn(dir.File("reports")), std::vector<std::string>{"new.txt"});
}

// A viewer that holds the old report open without sharing its deletion keeps
// the new one from taking the name: the run says so, and the old report
// stays as it was, with no other file left beside it.
TEST_P(WindowsReportTarget, AReportThatCannotTakeThePlaceLeavesTheOldOne) {
  const Build& build = GetParam();
  ScratchDir dir;
  WriteFileBytes(dir.File("binkd.log"), TrafficLog());
  WriteFileBytes(dir.File("report.txt"), kOldReport);
  HANDLE viewer = CreateFileW(SystemPath(dir.File("report.txt")).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(viewer, INVALID_HANDLE_VALUE);
  const ProcessResult run = RunProcess(build.program, {"binkd.log", "report.txt"}, InDirectory(dir.path()));
  CloseHandle(viewer);
  EXPECT_EQ(run.exitCode, 74);
  const std::string head = build.name + ": cannot write report to 'report.txt': ";
  EXPECT_TRUE(StartsWith(run.err, head)) << run.err;
  EXPECT_GT(run.err.size(), head.size() + 2) << "the system's reason follows";
  EXPECT_EQ(ReadFileBytes(dir.File("report.txt")), kOldReport);
  EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"binkd.log", "report.txt"}));
}

INSTANTIATE_TEST_SUITE_P(BothBuilds, WindowsReportTarget, ::testing::ValuesIn(AllBuilds()),
                         [](const ::testing::TestParamInfo<Build>& build) { return build.param.name; });

}  // namespace
}  // namespace kolv::test
