// The built programs on logs and standard inputs that are out of the
// ordinary: a log deleted while it is read, standard input closed or a
// terminal, read positions past 2^32, logs of nothing but NUL bytes or line
// ends, lines of 100000 bytes, and a node table filled to its last slot.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/process_runner.h"
#include "support/pseudo_terminal.h"
#include "support/run_texts.h"

namespace kolv::test {
namespace {

class Robustness : public ::testing::TestWithParam<Build> {};

INSTANTIATE_TEST_SUITE_P(Builds, Robustness, ::testing::ValuesIn(AllBuilds()),
                         [](const auto& instance) { return BuildName(instance.param); });

using Lines = std::vector<std::string>;

// A number right-aligned in a field of the given width.
std::string Field(long long value, size_t width) {
  const std::string digits = std::to_string(value);
  return std::string(width > digits.size() ? width - digits.size() : 0, ' ') + digits;
}

// A node line of the report: marker, address padded to 13 columns, Kb sent
// and received, files, speed and calls.
std::string NodeLine(const std::string& address, long long sentKb, long long receivedKb, long long files,
                     long long cps, long long calls) {
  std::string padded = address;
  if (padded.size() < 13) padded.resize(13, ' ');
  return (files == 0 ? ">" : " ") + padded + Field(sentKb, 8) + "Kb" + Field(receivedKb, 8) + "Kb" +
         Field(files, 8) + Field(cps, 9) + Field(calls, 7);
}

const std::string kSeparator = std::string(27, ' ') + "---";

// The three lines below the table: sent and received totals, mean speed.
Lines Totals(long long sentKb, long long receivedKb, const std::string& meanSpeed) {
  return {kSentTotal + Field(sentKb, 6) + "Kb", kReceivedTotal + Field(receivedKb, 6) + "Kb",
          kMeanSpeed + meanSpeed + " CPS"};
}

struct ReportTable {
  Lines table;   // between the rule under the column header and the next rule
  Lines totals;  // the three lines after that rule
};

ReportTable TableOf(const std::string& report) {
  const Lines lines = CrLfLines(report);
  std::vector<size_t> rules;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == kRule) rules.push_back(i);
  }
  ReportTable parts;
  if (rules.size() < 3 || rules[2] + 3 >= lines.size()) return parts;
  parts.table.assign(lines.begin() + static_cast<long>(rules[1]) + 1, lines.begin() + static_cast<long>(rules[2]));
  parts.totals.assign(lines.begin() + static_cast<long>(rules[2]) + 1, lines.begin() + static_cast<long>(rules[2]) + 4);
  return parts;
}

// The whole report of a log with no counted line: the hand-made report of
// the report tests' empty log, with the log's name put in.
std::string EmptyTableReport(const Build& build, const std::string& logName) {
  const std::string tag = build.name == "kolvdos" ? "dos" : "os2";
  const std::string report = ReadFileBytes(DataFile("report/expected/empty." + tag + ".txt"));
  const std::string head = ReportHead("empty.log");
  EXPECT_TRUE(StartsWith(report, head));
  return ReportHead(logName) + report.substr(head.size());
}

void ExpectReport(const std::string& report, const Build& build, const std::string& logName, const Lines& table,
                  const Lines& totals) {
  EXPECT_TRUE(StartsWith(report, ReportHead(logName)));
  EXPECT_TRUE(EndsWith(report, ReportTail(build)));
  const ReportTable parts = TableOf(report);
  EXPECT_EQ(parts.table, table);
  EXPECT_EQ(parts.totals, totals);
}

// The table and totals of a report on kTrafficLines: a call and a file of
// 5000 bytes at 1000 CPS sent to 2:5020/52, a file of 1200 bytes at 600
// CPS received from 2:5030/1.4; the mean of 1000 and 600 is 800.
const Lines kTrafficTable = {NodeLine("2:5020/52.0", 4, 0, 1, 1000, 1), kSeparator,
                             NodeLine("2:5030/1.4", 0, 1, 1, 600, 0)};
const Lines kTrafficTotals = Totals(4, 1, "  800.00");

// One line, kTrafficLines[1]: 5000 bytes at 1000 CPS sent to 2:5020/52.
const std::string& SentLine() { return kTrafficLines[1]; }
const Lines kSentTable = {NodeLine("2:5020/52.0", 4, 0, 1, 1000, 0)};
const Lines kSentTotals = Totals(4, 0, " 1000.00");

std::string TrafficLog() {
  std::string log;
  for (const std::string& line : kTrafficLines) log += line + "\r\n";
  return log;
}

// Whether the process holds a descriptor open on the file of that name,
// as /proc tells; nullopt when /proc does not tell.
std::optional<bool> HoldsOpen(pid_t pid, const std::string& path) {
  std::error_code error;
  std::filesystem::directory_iterator fds("/proc/" + std::to_string(pid) + "/fd", error);
  if (error) return std::nullopt;
  for (const auto& entry : fds) {
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (!error && StartsWith(target, path)) return true;
  }
  return false;
}

TEST_P(Robustness, ALogDeletedWhileTheProgramReadsItIsReadToItsEnd) {
  const Build& build = GetParam();
  ScratchDir dir;
  // 16 MiB of lines that count for nothing, then the traffic lines. Standard
  // output is a pipe of two pages that nobody reads yet: it fills with
  // progress lines long before the end of the log, and the program then
  // waits in a write, with the log open, until the pipe is read.
  const std::string log = dir.File("binkd.log");
  std::string bytes;
  bytes.reserve((size_t{16} << 20) + 512);
  for (int i = 0; i < 16384; ++i) bytes += std::string(1022, 'x') + "\r\n";
  bytes += TrafficLog();
  WriteFileBytes(log, bytes);

  int output[2];
  ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
  ASSERT_GE(fcntl(output[1], F_SETPIPE_SZ, 8192), 0);
  ChildOptions options;
  options.stdoutFd = output[1];
  ChildProcess child(build.program, {log, dir.File("report.txt")}, options);
  close(output[1]);
  ASSERT_EQ(child.startError(), "");
  // Progress lines in the pipe behind the banner: the log is open, and the
  // pipe is full long before its end.
  ASSERT_TRUE(child.PumpUntil(
      [&] {
        int unread = 0;
        return ioctl(output[0], FIONREAD, &unread) == 0 && unread > static_cast<int>(Banner(build).size());
      },
      std::chrono::seconds(10)));
  const std::optional<bool> open = HoldsOpen(child.pid(), log);
  if (open.has_value()) {
    ASSERT_TRUE(*open) << "the log was no longer open when it was deleted";
  }
  ASSERT_EQ(unlink(log.c_str()), 0);

  std::string out;
  child.Drain(output[0], &out);
  const ProcessResult run = child.Finish();
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(out, Banner(build) + Progress(ProgressOfCrLfLog(static_cast<long long>(bytes.size()))));
  ExpectReport(ReadFileBytes(dir.File("report.txt")), build, log, kTrafficTable, kTrafficTotals);
}

// Runs the program with standard input closed, as a shell does for <&-.
ProcessResult RunWithStandardInputClosed(const Build& build, const Lines& args) {
  Lines shellArgs = {"-c", "exec \"$0\" \"$@\" <&-"};
  const Lines command = ProgramCommand(build.program);
  shellArgs.insert(shellArgs.end(), command.begin(), command.end());
  shellArgs.insert(shellArgs.end(), args.begin(), args.end());
  ChildProcess child("/bin/sh", shellArgs);
  EXPECT_EQ(child.startError(), "");
  return child.Finish();
}

TEST_P(Robustness, ClosedStandardInputAsTheLogEndsWith66AndWritesNoReport) {
  const Build& build = GetParam();
  ScratchDir dir;
  const std::string existing = dir.File("existing.txt");
  WriteFileBytes(existing, "an older report\r\n");
  const std::vector<std::pair<const char*, Lines>> cases = {
      {"empty log name, new report file", {"", dir.File("new.txt")}},
      {"empty log name, existing report file", {"", existing}},
      {"no parameters: report to standard output", {}},
  };
  for (const auto& [what, args] : cases) {
    SCOPED_TRACE(what);
    const ProcessResult run = RunWithStandardInputClosed(build, args);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitCode, 66);
    EXPECT_EQ(run.out, Banner(build));
    ExpectOneMessageLine(run.err, build, {"standard input", std::strerror(EBADF)});
  }
  EXPECT_FALSE(FileExists(dir.File("new.txt")));
  EXPECT_EQ(ReadFileBytes(existing), "an older report\r\n");
}

TEST_P(Robustness, ATerminalAsStandardInputIsReadUpToEndOfFile) {
  const Build& build = GetParam();
  // Line by line as typed, Ctrl-D the end-of-file key, no echo to read back.
  PseudoTerminal pty;
  ASSERT_NO_FATAL_FAILURE(OpenTerminalInMode(pty, [](termios& mode) {
    mode.c_lflag |= ICANON;
    mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    mode.c_cc[VEOF] = 0x04;
  }));
  if (pty.master < 0) GTEST_SKIP() << "no pseudo-terminal";
  const int master = pty.master;
  const int terminal = pty.terminal;

  ChildProcess child(build.program, {}, StdinDescriptor(terminal));
  close(terminal);
  ASSERT_EQ(child.startError(), "");
  ASSERT_TRUE(child.PumpUntil([&] { return child.out().size() >= Banner(build).size(); }, std::chrono::seconds(10)));

  // Two lines and Ctrl-D at the start of the third: the program gets the
  // two lines, each ended by LF, and then the end of its input.
  const std::string first = "- 15 Mar 07:01:00 [77] hello";
  const std::string typed = first + "\n" + SentLine() + "\n\x04";
  ASSERT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  const bool ended =
      child.PumpUntil([&] { return EndsWith(child.out(), ReportTail(build)); }, std::chrono::seconds(10));
  close(master);
  ASSERT_TRUE(ended) << "the program did not end its input at Ctrl-D";
  const ProcessResult run = child.Finish();
  EXPECT_EQ(run.exitCode, 0);
  // The one line that told the typist how to end the input.
  EXPECT_EQ(run.err, build.name + ": reading the log from standard input; Ctrl-D ends it, Ctrl-C interrupts" + kMessageLineEnd);
  // One read of fewer than 4096 bytes, all the program got.
  const long long got = static_cast<long long>(first.size() + 1 + SentLine().size() + 1);
  const std::string bannerAndProgress = Banner(build) + Progress({got});
  ASSERT_TRUE(StartsWith(run.out, bannerAndProgress)) << run.out;
  ExpectReport(run.out.substr(bannerAndProgress.size()), build, "", kSentTable, kSentTotals);
}

TEST_P(Robustness, ProgressPositionsPast4GibibytesComeFromTheOffsetOfStandardInput) {
  const Build& build = GetParam();
  ScratchDir dir;
  const std::string path = dir.File("sparse.log");
  const off_t start = off_t{1} << 32;
  {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    if (ftruncate(fd, start + 10000) != 0) {
      close(fd);
      GTEST_SKIP() << "the file system takes no file of 4 GiB: " << std::strerror(errno);
    }
    struct stat status {};
    ASSERT_EQ(fstat(fd, &status), 0);
    if (status.st_blocks > 16384) {
      close(fd);
      GTEST_SKIP() << "the file system keeps no sparse files";
    }
    // The traffic lines at 4 GiB, then NUL bytes up to the end of the file.
    const std::string lines = TrafficLog();
    ASSERT_EQ(pwrite(fd, lines.data(), lines.size(), start), static_cast<ssize_t>(lines.size()));
    close(fd);
  }
  const int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(in, 0);
  ASSERT_EQ(lseek(in, start, SEEK_SET), start);
  ChildProcess child(build.program, {"", dir.File("report.txt")}, StdinDescriptor(in));
  close(in);
  ASSERT_EQ(child.startError(), "");
  const ProcessResult run = child.Finish();
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  // 10000 bytes from 4294967296 on: two full blocks and one of 1808 bytes,
  // the last of which is the last byte of the file.
  EXPECT_EQ(run.out, Banner(build) + Progress({4294971392LL, 4294975488LL, 4294977296LL}));
  ExpectReport(ReadFileBytes(dir.File("report.txt")), build, "", kTrafficTable, kTrafficTotals);
}

struct OddLog {
  const char* what;
  std::string bytes;
  std::vector<long long> progress;
  bool counted;  // the log counts the one sent line; otherwise nothing
};

// Positions 4096, 8192 and so on below `end`, then `end`.
std::vector<long long> BlocksUpTo(long long end) {
  std::vector<long long> positions;
  for (long long p = 4096; p < end; p += 4096) positions.push_back(p);
  positions.push_back(end);
  return positions;
}

TEST_P(Robustness, OddLogsAreReadToTheirEnd) {
  const Build& build = GetParam();
  const long long mebibyte = 1 << 20;
  std::string crLf;
  for (int i = 0; i < mebibyte / 2; ++i) crLf += "\r\n";
  // A line of 100000 bytes keeps its first 255 characters; the rest is
  // dropped up to its line end. The second long line holds a sent line with
  // a time word far behind its first 255 characters.
  const std::string dropped = " 07:00:00 sent: b.pkt (7000, 10.00 CPS, 9:9/9@fidonet)";
  const std::string longLines = std::string(100000, 'x') + "\r\n" + std::string(100000 - dropped.size(), 'x') +
                                dropped + "\r\n" + SentLine() + "\r\n";
  // A sent line padded with blanks to 100000 bytes: it lies within the kept
  // characters and counts.
  const std::string paddedSent = SentLine() + std::string(100000 - SentLine().size(), ' ') + "\r\n";
  const std::vector<OddLog> logs = {
      // Every NUL ends an empty line; the last one is the file's last byte,
      // so no read follows the 256th block.
      {"1 MiB of NUL bytes", std::string(static_cast<size_t>(mebibyte), '\0'), BlocksUpTo(mebibyte), false},
      // One run of line ends across all 256 blocks, skipped by one line
      // request, which reads once more at the end of the file.
      {"1 MiB of CR LF", crLf, ProgressOfCrLfLog(mebibyte), false},
      // 24 full blocks and one of 1696 bytes; the zero byte behind the data
      // ends the line.
      {"one line of 100000 bytes without a line end", std::string(100000, 'x'), BlocksUpTo(100000), false},
      {"lines of 100000 bytes, then a sent line", longLines,
       ProgressOfCrLfLog(static_cast<long long>(longLines.size())), true},
      {"a sent line padded to 100000 bytes", paddedSent, BlocksUpTo(100002), true},
  };
  for (const OddLog& log : logs) {
    SCOPED_TRACE(log.what);
    ScratchDir dir;
    const std::string path = dir.File("binkd.log");
    WriteFileBytes(path, log.bytes);
    const ProcessResult run = RunProcess(build.program, {path, dir.File("report.txt")});
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, Banner(build) + Progress(log.progress));
    ASSERT_TRUE(FileExists(dir.File("report.txt")));
    const std::string report = ReadFileBytes(dir.File("report.txt"));
    if (log.counted) {
      ExpectReport(report, build, path, kSentTable, kSentTotals);
    } else {
      EXPECT_EQ(report, EmptyTableReport(build, path));
    }
  }
}

TEST_P(Robustness, ATableFilledToItsLastSlotIsSortedAndListedWhole) {
  const Build& build = GetParam();
  const long long slots = static_cast<long long>(build.nodeSlots);
  ScratchDir dir;
  // Calls to 1:1/slots down to 1:1/1 fill the table in descending order.
  std::string bytes;
  for (long long node = slots; node >= 1; --node) {
    bytes += "+ 15 Mar 10:00:00 [" + std::to_string(node) + "] call to 1:1/" + std::to_string(node) + "@fidonet\r\n";
  }
  // Six walks for new addresses, which the full table cannot take; the
  // first would sort before every node in it.
  const std::string beyond = std::to_string(slots + 1);
  bytes += "+ 15 Mar 11:00:00 [1] call to 1:1/0@fidonet\r\n"
           "+ 15 Mar 11:00:01 [1] call to 1:1/0@fidonet\r\n"
           "+ 15 Mar 11:00:02 [2] sent: a.pkt (4096, 100.00 CPS, 1:0/5@fidonet)\r\n"
           "+ 15 Mar 11:00:03 [3] rcvd: b.pkt (4096, 100.00 CPS, 2:1/1.1@fidonet)\r\n"
           "+ 15 Mar 11:00:04 [4] call to 1:1/" + beyond + "@fidonet\r\n"
           "+ 15 Mar 11:00:05 [4] sent: c.pkt (4096, 100.00 CPS, 1:1/" + beyond + "@fidonet)\r\n";
  // Then lines for nodes in the table, which count as usual.
  bytes += "+ 15 Mar 12:00:00 [5] call to 1:1/1@fidonet\r\n"
           "+ 15 Mar 03:00:00 [6] rcvd: d.pkt (1024, 500.00 CPS, 1:1/" + std::to_string(slots) + "@fidonet)\r\n";
  const std::string log = dir.File("binkd.log");
  WriteFileBytes(log, bytes);

  const ProcessResult run = RunProcess(build.program, {log, dir.File("report.txt")});
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, Banner(build) + Progress(ProgressOfCrLfLog(static_cast<long long>(bytes.size()))));
  ExpectOneMessageLine(run.err, build, {});
  EXPECT_TRUE(std::regex_search(run.err, std::regex("(^|[^0-9])6([^0-9]|$)"))) << run.err;

  Lines table;
  for (long long node = 1; node <= slots; ++node) {
    const std::string address = "1:1/" + std::to_string(node) + ".0";
    if (node == 1) {
      table.push_back(NodeLine(address, 0, 0, 0, 0, 2));
    } else if (node == slots) {
      table.push_back(NodeLine(address, 0, 1, 1, 500, 1));
    } else {
      table.push_back(NodeLine(address, 0, 0, 0, 0, 1));
    }
  }
  // The speed sum is 500 over all listed nodes: 500 / 2048 = 0.244...,
  // 500 / 32768 = 0.0152...
  const std::string meanSpeed = slots == 2048 ? "    0.24" : "    0.02";
  const std::string report = ReadFileBytes(dir.File("report.txt"));
  const ReportTable parts = TableOf(report);
  EXPECT_EQ(parts.table.size(), static_cast<size_t>(slots));
  // Compared line by line, so that a failure names the first wrong line only.
  for (size_t i = 0; i < std::min(parts.table.size(), table.size()); ++i) {
    ASSERT_EQ(parts.table[i], table[i]) << "node line " << i + 1;
  }
  EXPECT_EQ(parts.totals, Totals(0, 1, meanSpeed));
  EXPECT_TRUE(StartsWith(report, ReportHead(log)));
  EXPECT_TRUE(EndsWith(report, ReportTail(build)));
}

}  // namespace
}  // namespace kolv::test
