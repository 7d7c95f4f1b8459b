// What the Windows programs say of their own use: "/?" is "--help", the
// answers end their lines in CR LF and touch nothing else, and the hint for
// a compressed log the program cannot read names what Windows can run.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/process_runner.h"
#include "support/run_texts.h"

namespace kolv::test {
namespace {

class WindowsUsage : public ::testing::TestWithParam<Build> {};

INSTANTIATE_TEST_SUITE_P(Builds, WindowsUsage, ::testing::ValuesIn(AllBuilds()),
                         [](const auto& instance) { return BuildName(instance.param); });

// The help as a Windows user reads it, line by line, with both help words.
std::string HelpText(const Build& build) {
  const bool dos = build.name == "kolvdos";
  const std::vector<std::string> lines = {
      "usage: " + build.name + " [-LASTDAY] [LOG [REPORT]]",
      "       " + build.name + " --help | --version",
      "Reads the binkd log LOG and writes a traffic report to REPORT: per node",
      "the kilobytes sent and received, the files, the mean speed and the calls,",
      "the totals and a chart by hour; code page 866 text with CR LF line ends.",
      "  LOG       the binkd log, plain or compressed; \"\" or none: standard input",
      "  REPORT    the report file, replaced only when the report is complete;",
      "            \"\" or none: standard output, after the progress lines",
      "  -LASTDAY  report only yesterday; a named log's rotated LOG.1 is read",
      "            first; any letter case, in any position",
      "  --help, /?  this text; --version: the version",
      "Exit status:",
      "    0  the report is complete",
      std::string("    1  complete, but the node table (") + (dos ? "2048" : "32768") + " nodes) was full",
      "   65  the log is compressed data that cannot be read",
      "   66  the log cannot be opened",
      "   73  the report target is refused or cannot be created",
      "   74  reading the log or writing the report failed",
      "  203  run-time error: no memory for a node",
      "  205  run-time error: a speed too large to keep",
      std::string(dos ? "  255" : "  217") + "  interrupted (Ctrl-C)",
      "See README-Windows.txt.",
  };
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

TEST_P(WindowsUsage, SlashQuestionMarkHelpAndVersionAnswerAndTouchNothingElse) {
  const Build& build = GetParam();
  ScratchDir dir;
  WriteFileBytes(dir.File("binkd.log"), ReadFileBytes(DataFile("run/calls_and_transfers.log")));
  WriteFileBytes(dir.File("report.txt"), "an older report\r\n");
  const std::string version = build.name + " (Kolvenath/BINKD) 0.60a\r\n";
  struct Case {
    std::vector<std::string> words;
    std::string out;
  };
  const std::vector<Case> cases = {
      {{"/?"}, HelpText(build)},
      {{"--help"}, HelpText(build)},
      {{"--version"}, version},
      {{"binkd.log", "report.txt", "/?"}, HelpText(build)},
      {{"-LASTDAY", "binkd.log", "--version", "report.txt"}, version},
      {{"/?", "--version"}, HelpText(build)},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& word : c.words) shown += "[" + word + "]";
    SCOPED_TRACE(shown);
    const ProcessResult run = RunProcess(build.program, c.words, InDirectory(dir.path()));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadFileBytes(dir.File("report.txt")), "an older report\r\n");
  }
  // Any other spelling is a file name.
  const ProcessResult other = RunProcess(build.program, {"/h", "report2.txt"}, InDirectory(dir.path()));
  EXPECT_EQ(other.exitCode, 66);
  EXPECT_EQ(other.out, Banner(build));
}

// Windows has no zcat or xzcat: the hint decompresses with 7-Zip into a
// plain file and names that file for the program, in cmd's quotes.
TEST_P(WindowsUsage, AnUnreadableCompressedLogPointsTo7Zip) {
  const Build& build = GetParam();
  ScratchDir dir;
  WriteFileBytes(dir.File("binkd.log.xz"), std::string("\xFD" "7zXZ\x00\x00\x04junk", 12));
  const ProcessResult run = RunProcess(build.program, {"binkd.log.xz", "report.txt"}, InDirectory(dir.path()));
  EXPECT_EQ(run.exitCode, 65);
  EXPECT_TRUE(EndsWith(run.err, "decompress it first: 7z x -so \"binkd.log.xz\" > \"binkd.log.xz.plain\" && " +
                                    build.name + " \"binkd.log.xz.plain\" REPORT\r\n"))
      << run.err;
  EXPECT_FALSE(FileExists(dir.File("report.txt")));
}

}  // namespace
}  // namespace kolv::test
