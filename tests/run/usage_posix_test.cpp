// What the programs say of their own use: "--help" and "--version" answer
// and touch nothing else, a file so named is reached through its path, and
// a run that waits for a log typed at a terminal says how to end it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "compression/decompression.h"
#include "support/child_process.h"
#include "support/process_runner.h"
#include "support/pseudo_terminal.h"
#include "support/run_texts.h"

namespace kolv::test {
namespace {

class Usage : public ::testing::TestWithParam<Build> {};

INSTANTIATE_TEST_SUITE_P(Builds, Usage, ::testing::ValuesIn(AllBuilds()),
                         [](const auto& instance) { return BuildName(instance.param); });

// The forms of log this build reads: gzip always (zlib), the others where
// the build found their libraries.
std::string ReadableForms() {
  std::vector<std::string> forms = {"plain", "gzip"};
  const std::pair<CompressionFormat, const char*> optional[] = {
      {CompressionFormat::Xz, "xz"}, {CompressionFormat::Bzip2, "bzip2"}, {CompressionFormat::Zstd, "zstd"}};
  for (const auto& [format, name] : optional) {
    if (CanDecompress(format)) forms.push_back(name);
  }
  std::string text = forms[0];
  for (size_t i = 1; i < forms.size(); ++i) text += (i + 1 < forms.size() ? ", " : " or ") + forms[i];
  return text;
}

// The help as a user on a POSIX system reads it.
std::string HelpText(const Build& build) {
  return test::HelpText(build, {"--help", build.name + "(1)", "\n", ReadableForms()});
}

std::set<std::string> NamesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

// The words in any position, the first of the two counting; each answer is
// the whole of standard output. The log named beside them is not opened,
// the report file beside them keeps its bytes and its time, standard input
// keeps every byte it was given, and no file appears.
TEST_P(Usage, HelpAndVersionAnswerAndTouchNothingElse) {
  const Build& build = GetParam();
  ScratchDir dir;
  const std::string log = ReadFileBytes(DataFile("run/calls_and_transfers.log"));
  WriteFileBytes(dir.File("binkd.log"), log);
  WriteFileBytes(dir.File("report.txt"), "an older report\r\n");
  const timespec longAgo[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, dir.File("report.txt").c_str(), longAgo, 0), 0);
  const std::string version = build.name + " (Kolvenath/BINKD) " KOLV_RELEASE "\n";
  struct Case {
    std::vector<std::string> words;
    std::string out;
  };
  const std::vector<Case> cases = {
      {{"--help"}, HelpText(build)},
      {{"--version"}, version},
      {{"binkd.log", "report.txt", "--help"}, HelpText(build)},
      {{"binkd.log", "--version", "report.txt"}, version},
      {{"-LASTDAY", "--help", "binkd.log", "report.txt"}, HelpText(build)},
      {{"", "report.txt", "--version"}, version},
      {{"--version", "--help"}, version},
      {{"--help", "--version"}, HelpText(build)},
      {{"-h", "--help"}, HelpText(build)},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& word : c.words) shown += "[" + word + "]";
    SCOPED_TRACE(shown);
    int input[2];
    ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
    ASSERT_EQ(write(input[1], log.data(), log.size()), static_cast<ssize_t>(log.size()));
    close(input[1]);
    ChildOptions options;
    options.stdinFd = input[0];
    options.workDir = dir.path();
    ChildProcess child(build.program, c.words, options);
    ASSERT_EQ(child.startError(), "");
    const ProcessResult run = child.Finish();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "");
    std::string unread(log.size() + 1, '\0');
    EXPECT_EQ(read(input[0], unread.data(), unread.size()), static_cast<ssize_t>(log.size()));
    close(input[0]);
    EXPECT_EQ(ReadFileBytes(dir.File("report.txt")), "an older report\r\n");
    struct stat status {};
    ASSERT_EQ(stat(dir.File("report.txt").c_str(), &status), 0);
    EXPECT_EQ(status.st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(NamesIn(dir.path()), (std::set<std::string>{"binkd.log", "report.txt"}));
  }
}

// An answer that cannot be written fails the run, as a report would.
TEST_P(Usage, AnAnswerThatCannotBeWrittenEndsWith74) {
  const Build& build = GetParam();
  for (const char* word : {"--help", "--version"}) {
    SCOPED_TRACE(word);
    const ProcessResult run = RunProcess(build.program, {word}, StdoutFile("/dev/full"));
    EXPECT_EQ(run.exitCode, 74);
  }
}

// Only the exact words answer: a log or a report really so named is given
// through its path, and every other spelling, "/?" included (the Windows
// programs' help word), is a file name like any other.
TEST_P(Usage, FilesNamedLikeTheWordsAreReachedThroughTheirPaths) {
  const Build& build = GetParam();
  ScratchDir dir;
  const std::string log = ReadFileBytes(DataFile("run/calls_and_transfers.log"));
  WriteFileBytes(dir.File("--help"), log);
  const ProcessResult named = RunProcess(build.program, {"./--help", "./--version"}, InDirectory(dir.path()));
  EXPECT_EQ(named.exitCode, 0) << named.err;
  EXPECT_TRUE(StartsWith(named.out, Banner(build)));
  EXPECT_TRUE(StartsWith(ReadFileBytes(dir.File("--version")), ReportHead("./--help")));

  for (const std::string word : {"/?", "--HELP", "--Version", "--help=yes", "-help"}) {
    SCOPED_TRACE(word);
    const ProcessResult run = RunProcess(build.program, {word, "report.txt"}, InDirectory(dir.path()));
    EXPECT_EQ(run.exitCode, 66);
    EXPECT_EQ(run.out, Banner(build));
    EXPECT_TRUE(StartsWith(run.err, build.name + ": cannot open log '" + word + "': ")) << run.err;
  }
}

// With standard input a terminal and no log name, one line on standard
// error says where the log is read from and that Ctrl-D ends it; the
// program then reads the terminal until Ctrl-D. From a pipe, no such line.
// The line typed is of 14 Dec, which a day's report on the real clock
// does not hold (but on 15 Dec): it ends with its own line and status.
TEST_P(Usage, OnATerminalWithoutALogNameOneLineSaysHowToEndTheInput) {
  const Build& build = GetParam();
  ScratchDir dir;
  const PseudoTerminal pty = OpenPseudoTerminal();
  if (pty.master < 0) GTEST_SKIP() << "no pseudo-terminal";
  ASSERT_GE(pty.terminal, 0);
  const std::string hint = build.name + ": reading the log from standard input; Ctrl-D ends it, Ctrl-C interrupts" + kMessageLineEnd;
  for (const std::vector<std::string>& words : {std::vector<std::string>{}, std::vector<std::string>{"", "report.txt"},
                                                std::vector<std::string>{"-LASTDAY", "", "report.txt"}}) {
    SCOPED_TRACE(words.size());
    const int terminal = dup(pty.terminal);
    ASSERT_GE(terminal, 0);
    ChildOptions options;
    options.stdinFd = terminal;
    options.workDir = dir.path();
    ChildProcess child(build.program, words, options);
    close(terminal);
    ASSERT_EQ(child.startError(), "");
    // A line of the log, then the terminal's end-of-input character at the
    // start of the next line.
    const std::string typed = "+ 14 Dec 07:00:00 [4731] call to 2:463/68@fidonet\n\x04";
    ASSERT_EQ(write(pty.master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    const ProcessResult run = child.Finish();
    EXPECT_TRUE(StartsWith(run.out, Banner(build)));
    const bool dayReport = !words.empty() && words[0] == "-LASTDAY";
    if (!dayReport || (run.exitCode == 0 && run.err == hint)) {
      EXPECT_EQ(run.exitCode, 0);
      EXPECT_EQ(run.err, hint);
      continue;
    }
    EXPECT_EQ(run.exitCode, 3);
    ASSERT_TRUE(StartsWith(run.err, hint)) << run.err;
    ExpectOneMessageLine(run.err.substr(hint.size()), build, {": no line of ", " in log standard input: "});
  }
  close(pty.terminal);
  close(pty.master);

  ProcessOptions fromPipe;
  fromPipe.stdinData = "+ 14 Dec 07:00:00 [4731] call to 2:463/68@fidonet\r\n";
  const ProcessResult piped = RunProcess(build.program, {"", dir.File("r.txt")}, fromPipe);
  EXPECT_EQ(piped.exitCode, 0);
  EXPECT_EQ(piped.err, "");
}

}  // namespace
}  // namespace kolv::test
