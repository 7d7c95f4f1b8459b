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

// The help as a Windows user reads it, with both help words; the Windows
// build has zlib alone.
std::string HelpText(const Build& build) {
  return test::HelpText(build, {"--help, /?", build.name + ".txt", "\r\n", "plain or gzip"});
}

TEST_P(WindowsUsage, SlashQuestionMarkHelpAndVersionAnswerAndTouchNothingElse) {
  const Build& build = GetParam();
  ScratchDir dir;
  WriteFileBytes(dir.File("binkd.log"), ReadFileBytes(DataFile("run/calls_and_transfers.log")));
  WriteFileBytes(dir.File("report.txt"), "an older report\r\n");
  const std::string version = build.name + " (Kolvenath/BINKD) " KOLV_RELEASE "\r\n";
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

// Windows has no zcat or xzcat: the hint decompresses with 7-Zip, by the
// full path its installer gives it (it is not on the PATH), into a plain
// file and names that file for the program, in cmd's quotes.
TEST_P(WindowsUsage, AnUnreadableCompressedLogPointsTo7Zip) {
  const Build& build = GetParam();
  ScratchDir dir;
  WriteFileBytes(dir.File("binkd.log.xz"), std::string("\xFD"
                                                       "7zXZ\x00\x00\x04junk",
                                                       12));
  const ProcessResult run = RunProcess(build.program, {"binkd.log.xz", "report.txt"}, InDirectory(dir.path()));
  EXPECT_EQ(run.exitCode, 65);
  EXPECT_TRUE(EndsWith(run.err, "decompress it first: \"C:\\Program Files\\7-Zip\\7z.exe\" x -so \"binkd.log.xz\" > "
                                "\"binkd.log.xz.plain\" && " +
                                    build.name + " \"binkd.log.xz.plain\" REPORT\r\n"))
      << run.err;
  EXPECT_FALSE(FileExists(dir.File("report.txt")));
}

}  // namespace
}  // namespace kolv::test
