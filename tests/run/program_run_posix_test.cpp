// The built programs run as a user runs them: banner and progress lines,
// where the report goes, how the parameters are taken, and that standard
// input reads the same whether it is a file or a pipe.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/process_runner.h"
#include "support/pseudo_terminal.h"
#include "support/run_texts.h"

namespace kolv::test {
namespace {

class ProgramRun : public ::testing::TestWithParam<Build> {};

INSTANTIATE_TEST_SUITE_P(Builds, ProgramRun, ::testing::ValuesIn(AllBuilds()),
                         [](const auto& instance) { return BuildName(instance.param); });

// The report part of a run's standard output: what follows the banner and
// the progress lines.
std::string AfterProgress(const std::string& out, const std::string& bannerAndProgress) {
  EXPECT_TRUE(StartsWith(out, bannerAndProgress));
  return out.size() >= bannerAndProgress.size() ? out.substr(bannerAndProgress.size()) : std::string();
}

// The report of a log read from standard input as it reads when the same
// log is named by parameter 1: only the line with the log's name differs.
std::string ReportNamedOn(const std::string& reportForEmptyName, const std::string& logName) {
  std::string report = reportForEmptyName;
  const std::string line = kAnalysisOf + "\r\n";
  const size_t at = report.find(line);
  if (at != std::string::npos) report.replace(at, line.size(), kAnalysisOf + logName + "\r\n");
  return report;
}

std::set<std::string> FileNames(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

struct LogShape {
  const char* what;
  std::string log;
  std::vector<long long> progress;
};

// One progress line per block read, with the read position after the read;
// a log whose last block is used up before its end is seen (its last byte
// sits at the end of a block and is no line end, or is the second of two
// line-end bytes) gets one more read at the end of the file, with its size.
std::vector<LogShape> LogShapes() {
  return {
      {"an empty log", "", {}},
      {"ABC without line end", "ABC", {3}},
      {"one short line with CR LF", "A\r\n", {3}},
      {"4095 bytes ending in CR LF", LogOfSize(4095, "\r\n"), {4095}},
      {"4096 bytes ending in CR LF", LogOfSize(4096, "\r\n"), {4096, 4096}},
      {"4096 bytes ending in a lone LF", LogOfSize(4096, "\n"), {4096}},
      {"4096 bytes ending in a lone CR", LogOfSize(4096, "\r"), {4096}},
      {"4096 bytes ending in a NUL", LogOfSize(4096, std::string(1, '\0')), {4096}},
      {"4096 bytes without line end", LogOfSize(4096, ""), {4096, 4096}},
      {"4097 bytes, CR and LF in two blocks", LogOfSize(4097, "\r\n"), {4096, 4097}},
      {"8192 bytes ending in CR LF", LogOfSize(8192, "\r\n"), {4096, 8192, 8192}},
      {"8193 bytes without line end", LogOfSize(8193, ""), {4096, 8192, 8193}},
      {"10000 bytes of traffic ending in CR LF", LogOfSize(10000, "\r\n", kTrafficLines), {4096, 8192, 10000}},
  };
}

TEST_P(ProgramRun, BannerThenOneProgressLinePerBlockRead) {
  const Build& build = GetParam();
  for (const LogShape& shape : LogShapes()) {
    SCOPED_TRACE(shape.what);
    ScratchDir dir;
    const std::string log = dir.File("binkd.log");
    WriteFileBytes(log, shape.log);
    const std::string bannerAndProgress = Banner(build) + Progress(shape.progress);

    const ProcessResult toFile = RunProcess(build.program, {log, dir.File("report.txt")});
    EXPECT_EQ(toFile.exitCode, 0);
    EXPECT_EQ(toFile.err, "");
    EXPECT_EQ(toFile.out, bannerAndProgress);
    const std::string report = ReadFileBytes(dir.File("report.txt"));
    EXPECT_TRUE(StartsWith(report, ReportHead(log)));
    EXPECT_TRUE(EndsWith(report, ReportTail(build)));

    // Standard output redirected to a file, no report name: banner,
    // progress lines and report, in this order, in that file.
    const ProcessResult toOut = RunProcess(build.program, {log}, StdoutFile(dir.File("out.txt")));
    EXPECT_EQ(toOut.exitCode, 0);
    EXPECT_EQ(toOut.err, "");
    EXPECT_EQ(ReadFileBytes(dir.File("out.txt")), bannerAndProgress + report);
  }
}

TEST_P(ProgramRun, StandardInputFromAPipeReadsLikeTheSameBytesInAFile) {
  const Build& build = GetParam();
  const std::vector<std::pair<size_t, std::vector<long long>>> sizes = {
      {0, {}}, {3, {3}}, {4095, {4095}}, {4096, {4096, 4096}}, {4097, {4096, 4097}}, {8192, {4096, 8192, 8192}}};
  // One processor reads a pipe by one reader; more cut it in pieces.
  for (const bool oneProcessor : {false, true}) {
    const OnOneProcessor pin(oneProcessor);
    for (const auto& [size, progress] : sizes) {
      SCOPED_TRACE("log of " + std::to_string(size) + " bytes" + (oneProcessor ? ", on one processor" : ""));
      ScratchDir dir;
      const std::string logBytes = LogOfSize(size, size == 0 ? "" : "\r\n", kTrafficLines);
      const std::string log = dir.File("binkd.log");
      WriteFileBytes(log, logBytes);
      const std::string bannerAndProgress = Banner(build) + Progress(progress);

      auto check = [&](const char* how, const ProcessResult& run, const std::string& reportName) {
        SCOPED_TRACE(how);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, bannerAndProgress);
        return ReadFileBytes(dir.File(reportName));
      };

      const std::string fromFile =
          check("log as standard input", RunProcess(build.program, {"", dir.File("file.txt")}, StdinFile(log)),
                "file.txt");
      EXPECT_TRUE(StartsWith(fromFile, ReportHead("")));
      EXPECT_TRUE(EndsWith(fromFile, ReportTail(build)));

      const std::string fromPipe = check(
          "log through a pipe at once", RunProcess(build.program, {"", dir.File("pipe.txt")}, StdinBytes(logBytes)),
          "pipe.txt");
      EXPECT_EQ(fromPipe, fromFile);

      // The same bytes in pieces that end anywhere in a block, each taken
      // before the next comes, so that the program finds the pipe empty while
      // the log has not ended.
      ChildProcess child(build.program, {"", dir.File("pieces.txt")});
      ASSERT_EQ(child.startError(), "");
      const size_t pieces[] = {1, 4094, 3, 4096, 511};
      for (size_t at = 0, i = 0; at < logBytes.size(); ++i) {
        const size_t piece = std::min(pieces[i % std::size(pieces)], logBytes.size() - at);
        ASSERT_TRUE(FeedUntilTheProgramWaits(child, std::string_view(logBytes).substr(at, piece)));
        at += piece;
      }
      EXPECT_EQ(check("log through a pipe in pieces", child.Finish(), "pieces.txt"), fromFile);

      const std::string named =
          check("log named as parameter 1", RunProcess(build.program, {log, dir.File("named.txt")}), "named.txt");
      EXPECT_EQ(named, ReportNamedOn(fromFile, log));
    }
  }
}

TEST_P(ProgramRun, ReportGoesToTheFileOfParameterTwoOrToStandardOutput) {
  const Build& build = GetParam();
  ScratchDir dir;
  const std::string log = DataFile("run/calls_and_transfers.log");
  const std::string bannerAndProgress = Banner(build) + Progress({static_cast<long long>(ReadFileBytes(log).size())});

  const ProcessResult onlyLog = RunProcess(build.program, {log});
  EXPECT_EQ(onlyLog.exitCode, 0);
  EXPECT_EQ(onlyLog.err, "");
  const std::string report = AfterProgress(onlyLog.out, bannerAndProgress);
  EXPECT_TRUE(StartsWith(report, ReportHead(log)));
  EXPECT_TRUE(EndsWith(report, ReportTail(build)));

  const ProcessResult emptyReportName = RunProcess(build.program, {log, ""});
  EXPECT_EQ(emptyReportName.exitCode, 0);
  EXPECT_EQ(emptyReportName.out, onlyLog.out);

  // A file that exists is replaced: afterwards it holds the report only,
  // however much it held before.
  const std::string target = dir.File("report.txt");
  WriteFileBytes(target, std::string(100000, 'Z'));
  const ProcessResult toFile = RunProcess(build.program, {log, target});
  EXPECT_EQ(toFile.exitCode, 0);
  EXPECT_EQ(toFile.err, "");
  EXPECT_EQ(toFile.out, bannerAndProgress);
  EXPECT_EQ(ReadFileBytes(target), report);

  const std::vector<std::vector<std::string>> moreParameters = {
      {log, target, "-lastdays"}, {log, target, "x-LASTDAY", "y"}, {log, target, "third", "fourth", "fifth"}};
  for (const auto& args : moreParameters) {
    SCOPED_TRACE(args.size());
    WriteFileBytes(target, "old");
    const ProcessResult run = RunProcess(build.program, args);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, bannerAndProgress);
    EXPECT_EQ(ReadFileBytes(target), report);
  }
}

TEST_P(ProgramRun, MissingOrEmptyLogNameReadsStandardInput) {
  const Build& build = GetParam();
  ScratchDir dir;
  const std::string log = DataFile("run/calls_and_transfers.log");
  const std::string bannerAndProgress = Banner(build) + Progress({static_cast<long long>(ReadFileBytes(log).size())});
  const std::string namedReport = AfterProgress(RunProcess(build.program, {log}).out, bannerAndProgress);

  const ProcessResult noParameters = RunProcess(build.program, {}, StdinFile(log));
  EXPECT_EQ(noParameters.exitCode, 0);
  EXPECT_EQ(noParameters.err, "");
  const std::string report = AfterProgress(noParameters.out, bannerAndProgress);
  EXPECT_TRUE(StartsWith(report, ReportHead("")));
  EXPECT_EQ(ReportNamedOn(report, log), namedReport);

  const ProcessResult emptyLogName = RunProcess(build.program, {"", dir.File("r.txt")}, StdinFile(log));
  EXPECT_EQ(emptyLogName.exitCode, 0);
  EXPECT_EQ(emptyLogName.out, bannerAndProgress);
  EXPECT_EQ(ReadFileBytes(dir.File("r.txt")), report);
}

TEST_P(ProgramRun, ParametersAreTakenAsTheSystemHandsThemOverAndCutTo255Characters) {
  const Build& build = GetParam();
  ScratchDir dir;
  const std::string logBytes = ReadFileBytes(DataFile("run/calls_and_transfers.log"));
  const std::string bannerAndProgress = Banner(build) + Progress({static_cast<long long>(logBytes.size())});

  // A blank inside a parameter is part of the name.
  WriteFileBytes(dir.File("my log.txt"), logBytes);
  const ProcessResult blank = RunProcess(build.program, {"my log.txt"}, InDirectory(dir.path()));
  EXPECT_EQ(blank.exitCode, 0);
  EXPECT_EQ(blank.err, "");
  EXPECT_TRUE(StartsWith(AfterProgress(blank.out, bannerAndProgress), ReportHead("my log.txt")));

  // Bytes of code page 866 pass unchanged ("день.log").
  const std::string cp866Name = "\xA4\xA5\xAD\xEC.log";
  WriteFileBytes(dir.File(cp866Name), logBytes);
  const ProcessResult cp866 = RunProcess(build.program, {cp866Name}, InDirectory(dir.path()));
  EXPECT_EQ(cp866.exitCode, 0);
  EXPECT_EQ(cp866.err, "");
  EXPECT_TRUE(StartsWith(AfterProgress(cp866.out, bannerAndProgress), ReportHead(cp866Name)));

  // A log name of 259 characters is the name of its first 255.
  const std::string name255(255, 'L');
  WriteFileBytes(dir.File(name255), logBytes);
  const ProcessResult longLog = RunProcess(build.program, {name255 + "MORE"}, InDirectory(dir.path()));
  EXPECT_EQ(longLog.exitCode, 0);
  EXPECT_EQ(longLog.err, "");
  EXPECT_TRUE(StartsWith(AfterProgress(longLog.out, bannerAndProgress), ReportHead(name255)));

  // Report names of 100 and 300 characters: kolvdos uses the first 79
  // characters, kolvos2 the whole parameter, which is cut to 255.
  for (const size_t length : {size_t{100}, size_t{300}}) {
    SCOPED_TRACE("report name of " + std::to_string(length) + " characters");
    ScratchDir reportDir;
    std::string reportName;
    for (size_t i = 0; i < length; ++i) reportName += static_cast<char>('a' + i % 26);
    const ProcessResult run = RunProcess(build.program, {dir.File("my log.txt"), reportName, "third"},
                                         InDirectory(reportDir.path()));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, bannerAndProgress);
    const std::string used = reportName.substr(0, std::min<size_t>({length, 255, build.reportNameLimit}));
    EXPECT_EQ(FileNames(reportDir.path()), std::set<std::string>{used});
    if (FileExists(reportDir.File(used))) {
      EXPECT_TRUE(StartsWith(ReadFileBytes(reportDir.File(used)), ReportHead(dir.File("my log.txt"))));
    }
  }
}

// Bytes from a pseudo-terminal's master side until `done` holds, the time is
// up or the terminal's slave side has been closed.
std::string ReadTerminal(int master, std::string text, const std::function<bool(const std::string&)>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done(text) && std::chrono::steady_clock::now() < deadline) {
    pollfd fd{master, POLLIN, 0};
    if (poll(&fd, 1, 50) <= 0) continue;
    char buffer[4096];
    const ssize_t got = read(master, buffer, sizeof buffer);
    if (got <= 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  return text;
}

TEST_P(ProgramRun, OnATerminalEachProgressLineShowsAtOnce) {
  const Build& build = GetParam();
  ScratchDir dir;
  PseudoTerminal pty;
  ASSERT_NO_FATAL_FAILURE(OpenTerminalInMode(pty, [](termios& mode) { cfmakeraw(&mode); }));
  if (pty.master < 0) GTEST_SKIP() << "no pseudo-terminal";
  const int master = pty.master;
  const int terminal = pty.terminal;

  // The first block of the log is in the pipe, the rest is still to come:
  // its progress line is on the terminal while the program waits.
  int input[2];
  ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
  const std::string bytes = LogOfSize(5000, "\r\n", kTrafficLines);
  ASSERT_EQ(write(input[1], bytes.data(), 4500), 4500);
  ChildOptions options;
  options.stdinFd = input[0];
  options.stdoutFd = terminal;
  ChildProcess child(build.program, {"", dir.File("report.txt")}, options);
  close(input[0]);
  close(terminal);
  ASSERT_EQ(child.startError(), "");
  const std::string firstBlock = Banner(build) + Progress({4096});
  std::string shown =
      ReadTerminal(master, "", [&](const std::string& text) { return text.size() >= firstBlock.size(); });
  EXPECT_EQ(shown, firstBlock);

  ASSERT_EQ(write(input[1], bytes.data() + 4500, bytes.size() - 4500), static_cast<ssize_t>(bytes.size() - 4500));
  close(input[1]);
  // The reading has ended: the cursor goes below the last line.
  const std::string all = Banner(build) + Progress({4096, 5000}) + "\n";
  shown = ReadTerminal(master, shown, [&](const std::string& text) { return text.size() >= all.size(); });
  const ProcessResult run = child.Finish();
  close(master);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(shown, all);
  EXPECT_TRUE(EndsWith(ReadFileBytes(dir.File("report.txt")), ReportTail(build)));
}

// Everything a run sends to a terminal as its standard output (in raw mode,
// so that the terminal changes no line end), and how the run ended. While
// it runs, `meanwhile` may act on it.
struct TerminalRun {
  std::string shown;
  ProcessResult run;
};
TerminalRun RunOnTerminal(const std::string& program, const std::vector<std::string>& args, int stdinFd = -1,
                          const std::function<void(ChildProcess&)>& meanwhile = {}) {
  TerminalRun result;
  PseudoTerminal pty;
  OpenTerminalInMode(pty, [](termios& mode) { cfmakeraw(&mode); });
  if (pty.master < 0 || pty.terminal < 0) {
    ADD_FAILURE() << "no pseudo-terminal";
    return result;
  }
  ChildOptions options;
  options.stdinFd = stdinFd;
  options.stdoutFd = pty.terminal;
  ChildProcess child(program, args, options);
  close(pty.terminal);
  // Read as it comes, so that the program never waits for the terminal;
  // the read fails once the program, the terminal's last user, has ended.
  std::thread reader([&] {
    char buffer[4096];
    for (ssize_t got; (got = read(pty.master, buffer, sizeof buffer)) > 0;) {
      result.shown.append(buffer, static_cast<size_t>(got));
    }
  });
  EXPECT_EQ(child.startError(), "");
  if (meanwhile && child.startError().empty()) meanwhile(child);
  result.run = child.Finish();
  reader.join();
  close(pty.master);
  return result;
}

// A run whose standard output is a terminal ends the last progress line
// with a line feed when the reading ends, however it ends: the report, a
// message or the shell's prompt then starts below it instead of writing
// over it. Files and pipes get the classic bytes (the tests above).
TEST_P(ProgramRun, OnATerminalTheLastProgressLineStaysAboveWhatFollows) {
  const Build& build = GetParam();
  ScratchDir dir;
  const std::string log = dir.File("binkd.log");
  const std::string logBytes = LogOfSize(5000, "\r\n", kTrafficLines);
  WriteFileBytes(log, logBytes);
  const std::string progress = Banner(build) + Progress({4096, 5000});
  ASSERT_EQ(RunProcess(build.program, {log, dir.File("report.txt")}).exitCode, 0);
  const std::string report = ReadFileBytes(dir.File("report.txt"));
  const std::string overflow = DataFile("run/sent_speed_1e39.log");
  const std::string overflowProgress = Banner(build) + Progress({static_cast<long long>(ReadFileBytes(overflow).size())});
  const bool dos = build.name == "kolvdos";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int exitCode;
    std::string shown;
    bool message;  // one on standard error
  };
  const std::vector<Case> cases = {
      {"the report in a file", {log, dir.File("new.txt")}, 0, progress + "\n", false},
      {"the report on the terminal", {log}, 0, progress + "\n" + report, false},
      {"the report cannot be written", {log, "/dev/full"}, 74, progress + "\n", true},
      // The run-time error line ends itself.
      {"a run-time error", {overflow, dir.File("none.txt")}, 205,
       overflowProgress + "\n" + (dos ? "Runtime error 205 at 0001:1C52.\r\n" : ""), false},
      // No progress line: the banner ends its own line.
      {"a log that cannot be opened", {dir.File("missing.log"), dir.File("none.txt")}, 66, Banner(build), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TerminalRun terminal = RunOnTerminal(build.program, c.args);
    EXPECT_EQ(terminal.run.exitCode, c.exitCode);
    EXPECT_EQ(terminal.shown, c.shown);
    if (c.message) {
      ExpectOneMessageLine(terminal.run.err, build, {});
    } else if (dos || c.exitCode == 0) {
      EXPECT_EQ(terminal.run.err, "");
    }
  }
  EXPECT_EQ(ReadFileBytes(dir.File("new.txt")), report);

  // The interrupt key, while the program waits for more of the log.
  int input[2];
  ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
  ASSERT_EQ(write(input[1], logBytes.data(), 4500), 4500);
  std::string hidden;
  const TerminalRun interrupted = RunOnTerminal(build.program, {"", dir.File("none.txt")}, input[0], [&](ChildProcess& child) {
    hidden = WhySystemCallsAreHidden(child.pid());
    if (!hidden.empty()) {
      // The wait cannot be seen (an emulator): the run, which waits for the
      // rest of its log, is ended here, and the case skipped.
      child.Signal(SIGKILL);
      return;
    }
    EXPECT_TRUE(child.PumpUntil([&] { return PipeDrainedAndReaderWaiting(input[1], child.pid()); },
                                std::chrono::seconds(10)));
    child.Signal(SIGINT);
  });
  close(input[0]);
  close(input[1]);
  if (!hidden.empty()) GTEST_SKIP() << hidden;
  EXPECT_EQ(interrupted.run.exitCode, dos ? 255 : 217);
  EXPECT_EQ(interrupted.shown, Banner(build) + Progress({4096}) + "\n");
  EXPECT_FALSE(FileExists(dir.File("none.txt")));
}

TEST_P(ProgramRun, ALogTheUserMayOnlyReadIsRead) {
  const Build& build = GetParam();
  ScratchDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  const std::string log = dir.File("readonly.log");
  WriteFileBytes(log, ReadFileBytes(DataFile("run/calls_and_transfers.log")));
  ASSERT_EQ(chmod(log.c_str(), 0444), 0);

  ChildProcess child(CopyForOtherUsers(build.program, dir), {log, dir.File("report.txt")}, Unprivileged());
  if (!child.startError().empty()) GTEST_SKIP() << child.startError();
  const ProcessResult run = child.Finish();
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, Banner(build) + Progress({static_cast<long long>(ReadFileBytes(log).size())}));
  ASSERT_TRUE(FileExists(dir.File("report.txt")));
  const std::string report = ReadFileBytes(dir.File("report.txt"));
  EXPECT_TRUE(StartsWith(report, ReportHead(log)));
  EXPECT_TRUE(EndsWith(report, ReportTail(build)));
}

}  // namespace
}  // namespace kolv::test
