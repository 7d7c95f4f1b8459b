// The programs on Windows: every byte of the log, the report and standard
// output passes unchanged (no text mode), a pipe gives what the file gives,
// names open by their wide text and show in the OEM code page, the log opens
// beside a writer that holds it, the interrupt key ends the run as on Linux,
// and the x87 unit computes at 64 bits in the threads of the run.
#include <algorithm>

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "platform/system_io.h"
#include "platform/system_texts.h"
#include "run/build_profile.h"
#include "run/program_run_testing.h"
#include "support/run_texts.h"
#include "support/windows_child.h"

namespace kolv::test {
namespace {

unsigned PrecisionControl() {
  unsigned short control = 0;
  __asm__ volatile("fnstcw %0" : "=m"(control));
  return (control >> 8) & 3u;
}

void UseDoublePrecision() {
  unsigned short control = 0;
  __asm__ volatile("fnstcw %0" : "=m"(control));
  control = static_cast<unsigned short>((control & ~0x0300) | 0x0200);
  __asm__ volatile("fldcw %0" : : "m"(control));
}

constexpr unsigned kSixtyFourBits = 3;

TEST(WindowsPrecision, TheThreadsOfTheRunComputeAtSixtyFourBits) {
  // The test program's own main thread, as the runtime starts every program.
  EXPECT_EQ(PrecisionControl(), kSixtyFourBits);
  // The programs' main: set afresh, whatever the thread had.
  std::thread([] {
    UseDoublePrecision();
    UseFullPrecisionArithmetic();
    EXPECT_EQ(PrecisionControl(), kSixtyFourBits);
  }).join();
  // The thread that reads the log ahead.
  std::atomic<unsigned> seen{99};
  std::atomic<bool> done{false};
  ASSERT_TRUE(sysio::StartThread([&] {
    seen = PrecisionControl();
    done = true;
  }));
  while (!done) std::this_thread::yield();
  EXPECT_EQ(seen.load(), kSixtyFourBits);
}

const BuildProfile& ProfileOf(const Build& build) { return build.name == "kolvdos" ? kDosProfile : kOs2Profile; }

struct Expected {
  int exitCode;
  std::string out;
  std::string report;
};

// What the run gives for these bytes, computed in this process from the
// same analysis and report code, with no file, pipe or system call between.
Expected InMemory(const Build& build, const std::string& log, const std::string& headerName) {
  CapturedRun run;
  const int exitCode = RunOnMemory(ProfileOf(build), log, headerName, run);
  return Expected{exitCode, run.standardOutput, run.report};
}

std::string WithLineEnds(const std::vector<std::string>& lines, const std::string& end) {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

// Logs whose bytes a text mode would change: CR LF, lone CR, Ctrl-Z, NUL,
// bytes of code page 866, and a CR LF split across the 4096-byte block.
struct LogCase {
  const char* name;
  std::string bytes;
};

std::vector<LogCase> ByteCases() {
  std::vector<std::string> lines = kTrafficLines;
  lines.push_back("+ 15 Mar 09:00:00 [5] \x8f\xe0\xa8\xa2\xa5\xe2 \x1a after Ctrl-Z");
  lines.push_back(std::string("+ 15 Mar 09:00:01 [5] nul\0inside", 33));
  return {
      {"LineFeeds", WithLineEnds(lines, "\n")},
      {"CrLf", WithLineEnds(lines, "\r\n")},
      {"LoneCr", WithLineEnds(lines, "\r")},
      {"CrLfAcrossTheBlock", LogOfSize(4097, "\r\n", kTrafficLines)},
      {"ExactlyTwoBlocksOfCrLf", LogOfSize(8192, "\r\n", kTrafficLines)},
  };
}

class WindowsBytes : public ::testing::TestWithParam<Build> {};

TEST_P(WindowsBytes, LogFromAFileOrAPipeGivesExactlyTheBytesOfTheRun) {
  const Build& build = GetParam();
  for (const LogCase& c : ByteCases()) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    WriteFileBytes(dir.File("binkd.log"), c.bytes);

    const Expected fromFile = InMemory(build, c.bytes, "binkd.log");
    ProcessResult run = RunProcess(build.program, {"binkd.log", "report.txt"}, InDirectory(dir.path()));
    EXPECT_EQ(run.exitCode, fromFile.exitCode);
    EXPECT_EQ(run.out, fromFile.out);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadFileBytes(dir.File("report.txt")), fromFile.report);

    const Expected fromPipe = InMemory(build, c.bytes, "");
    ProcessOptions piped = StdinBytes(c.bytes);
    piped.workDir = dir.path();
    run = RunProcess(build.program, {"", "piped.txt"}, piped);
    EXPECT_EQ(run.exitCode, fromPipe.exitCode);
    EXPECT_EQ(run.out, fromPipe.out);
    EXPECT_EQ(ReadFileBytes(dir.File("piped.txt")), fromPipe.report);

    // Standard output in a file: banner, progress lines and report, as they are.
    ProcessOptions toFile = InDirectory(dir.path());
    toFile.stdoutPath = dir.File("out.txt");
    run = RunProcess(build.program, {"binkd.log"}, toFile);
    EXPECT_EQ(run.exitCode, fromFile.exitCode);
    EXPECT_EQ(ReadFileBytes(dir.File("out.txt")), fromFile.out + fromFile.report);
  }
}

TEST_P(WindowsBytes, TheNullDeviceTakesTheReport) {
  const Build& build = GetParam();
  ScratchDir dir;
  const std::string log = WithLineEnds(kTrafficLines, "\r\n");
  WriteFileBytes(dir.File("binkd.log"), log);
  const ProcessResult run = RunProcess(build.program, {"binkd.log", "NUL"}, InDirectory(dir.path()));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, Banner(build) + Progress({static_cast<long long>(log.size())}));
  EXPECT_EQ(run.err, "");
}

// An option-like log name that cannot be opened points to the usage and to
// the text that comes with the Windows programs.
TEST_P(WindowsBytes, AnOptionLikeLogNamePointsToTheUsage) {
  const Build& build = GetParam();
  ScratchDir dir;
  const ProcessResult run = RunProcess(build.program, {"-h", "report.txt"}, InDirectory(dir.path()));
  EXPECT_EQ(run.exitCode, 66);
  EXPECT_EQ(run.out, Banner(build));
  const std::string usage = UsageMessage(build, build.name + ".txt");
  EXPECT_TRUE(StartsWith(run.err, build.name + ": cannot open log '-h': ")) << run.err;
  EXPECT_TRUE(EndsWith(run.err, "\r\n" + usage)) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
}

// A log that cannot be opened: one line that ends in CR LF, as Windows ends
// lines, with Windows' reason; a folder, which Windows refuses to open as a
// file with "access denied", is named for what it is.
TEST_P(WindowsBytes, ALogThatCannotBeOpenedIsSaidInOneCrLfLine) {
  const Build& build = GetParam();
  ScratchDir dir;
  const ProcessResult missing = RunProcess(build.program, {"missing.log", "report.txt"}, InDirectory(dir.path()));
  EXPECT_EQ(missing.exitCode, 66);
  EXPECT_EQ(missing.out, Banner(build));
  ASSERT_TRUE(EndsWith(missing.err, "\r\n")) << missing.err;
  ExpectOneMessageLine(missing.err, build, {"cannot open log 'missing.log': "});

  ASSERT_TRUE(CreateDirectoryW(SystemPath(dir.File("logs")).c_str(), nullptr));
  const ProcessResult folder = RunProcess(build.program, {"logs", "report.txt"}, InDirectory(dir.path()));
  EXPECT_EQ(folder.exitCode, 66);
  EXPECT_EQ(folder.err, build.name + ": cannot open log 'logs': it is a directory, not a file\r\n");
  EXPECT_FALSE(FileExists(dir.File("report.txt")));
}

// The run goes on while another process holds the log open for writing and
// lets others only read it, as a mailer writing its log may.
TEST_P(WindowsBytes, ALogHeldOpenByItsWriterIsRead) {
  const Build& build = GetParam();
  ScratchDir dir;
  const std::string log = WithLineEnds(kTrafficLines, "\r\n");
  WriteFileBytes(dir.File("binkd.log"), log);
  HANDLE writer = CreateFileW(SystemPath(dir.File("binkd.log")).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  const ProcessResult run = RunProcess(build.program, {"binkd.log", "report.txt"}, InDirectory(dir.path()));
  CloseHandle(writer);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFileBytes(dir.File("report.txt")), InMemory(build, log, "binkd.log").report);
}

// A name in Cyrillic letters opens, and the report's header shows it in the
// OEM code page: code page 866 on a Russian system (LANG=ru_RU.UTF-8 in Wine).
TEST_P(WindowsBytes, ACyrillicLogNameOpensAndShowsInTheOemCodePage) {
  const Build& build = GetParam();
  ScratchDir dir;
  const std::string name = "\xd0\x96\xd1\x83\xd1\x80\xd0\xbd\xd0\xb0\xd0\xbb.log";  // "Журнал.log" in UTF-8
  const std::string log = WithLineEnds(kTrafficLines, "\r\n");
  {
    HANDLE file = CreateFileW((SystemPath(dir.path()) + L"\\" + WideText(name)).c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, log.data(), static_cast<DWORD>(log.size()), &written, nullptr);
    CloseHandle(file);
  }
  std::string oemName = name;
  if (GetOEMCP() == 866) {
    oemName = "\x86\xe3\xe0\xad\xa0\xab.log";
  } else {
    std::cout << "[ NOTE     ] OEM code page " << GetOEMCP() << ", not 866: run under LANG=ru_RU.UTF-8 to see it\n";
    oemName = DisplayName(name);
  }
  const ProcessResult run = RunProcess(build.program, {name, "report.txt"}, InDirectory(dir.path()));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::string report = ReadFileBytes(dir.File("report.txt"));
  EXPECT_TRUE(StartsWith(report, ReportHead(oemName))) << report.substr(0, 80);
  EXPECT_EQ(report, InMemory(build, log, oemName).report);

  const std::string missing = "\xd0\x9d\xd0\xb5\xd1\x82.log";  // "Нет.log"
  const ProcessResult refused = RunProcess(build.program, {missing, "report.txt"}, InDirectory(dir.path()));
  EXPECT_EQ(refused.exitCode, 66);
  const std::string head = build.name + ": cannot open log '" + DisplayName(missing) + "': ";
  EXPECT_TRUE(StartsWith(refused.err, head)) << refused.err;
  // The system's reason follows, then the line end.
  EXPECT_GT(refused.err.size(), head.size() + 2);
  EXPECT_TRUE(EndsWith(refused.err, "\r\n"));
}

// Ctrl-C or Ctrl-Break while the run waits for standard input, once or
// twice in a row: kolvdos ends with 255 and says nothing, kolvos2 with 217
// and its run-time error line, once; the banner stays, once, and the report
// target is not created.
TEST_P(WindowsBytes, CtrlCAndCtrlBreakEndTheRunAsTheInterruptKeyDoes) {
  const Build& build = GetParam();
  struct Press {
    const char* name;
    DWORD event;
    int times;
  };
  for (const Press& press : {Press{"Ctrl-C", CTRL_C_EVENT, 1}, Press{"Ctrl-Break", CTRL_BREAK_EVENT, 1},
                             Press{"Ctrl-Break twice", CTRL_BREAK_EVENT, 2}}) {
    SCOPED_TRACE(press.name);
    ScratchDir dir;
    WindowsChildOptions options;
    options.stdinData = "";
    options.keepStdinOpen = true;
    options.workDir = SystemPath(dir.path());
    WindowsChild child(build.program, {"", "report.txt"}, options);
    // The banner is out before the log is opened; then the run waits for the
    // first block of standard input, which never comes.
    const std::string before = Banner(build);
    for (int i = 0; i < 1000 && child.OutSoFar().size() < before.size(); ++i) Sleep(20);
    if (!child.SendControl(press.event)) {
      GTEST_SKIP() << "this system has no CtrlRoutine to start in the program: the interrupt key is not tested";
    }
    // A second press may find the process ended already.
    for (int i = 1; i < press.times; ++i) child.SendControlWithoutWaiting(press.event);
    ASSERT_TRUE(child.WaitFor(20000)) << "the program did not end on " << press.name;
    const int exitCode = child.Wait();
    EXPECT_EQ(exitCode, build.name == "kolvdos" ? 255 : 217);
    EXPECT_EQ(child.Out(), before);
    EXPECT_EQ(child.Err(),
              build.name == "kolvdos" ? "" : "Runtime error 217 at 000104E6 (Exception C0010003) TID=1.\r\n");
    EXPECT_FALSE(FileExists(dir.File("report.txt")));
  }
}

INSTANTIATE_TEST_SUITE_P(BothBuilds, WindowsBytes, ::testing::ValuesIn(AllBuilds()),
                         [](const ::testing::TestParamInfo<Build>& build) { return build.param.name; });

}  // namespace
}  // namespace kolv::test
