// Whole reports, byte for byte: each fixture log of tests/data/report is run
// through both programs and the report they write must equal, to the last
// byte, the expected file of that build (code page 866, CR LF). The expected
// files come from tests/data/report/make_expected.py, where every figure is
// written out by hand for its case.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "support/process_runner.h"
#include "support/text_lines.h"

namespace kolv::test {
namespace {

struct Build {
  const char* tag;    // expected file suffix and test name part
  const char* label;  // build label in the banner
  bool dos;
};

const Build kBuilds[] = {
    {"dos", KOLV_DOS_LABEL, true},
    {"os2", KOLV_OS2_LABEL, false},
};

const char* ProgramOf(const Build& build) { return build.dos ? kDosProgram : kOs2Program; }

// Fixture logs by what they show; each has expected/<name>.dos.txt and .os2.txt.
const char* const kReportCases[] = {
    "empty",                    // no node, totals and mean 0, chart with no bar
    "chart_all_zero",           // only lines that miss the marking texts
    "single_node",              // one node, no separator; CR LF log
    "net_and_zone_separators",  // sorting by address, separators on zone and net change
    "calls_only_node",          // ">" marker, a node of calls lowers the mean
    "mean_1000_2001",           // running mean per node, mean speed 1500.50
    "bytes_1023_1024_2047",     // Kb truncation, totals summed before dividing
    "cps_column_rounding",      // CPS column rounds halves up in both builds
    "node_line_2_5020_52",      // the example node line, all columns
    "long_address",             // 13 and 14 character addresses
    "wide_cps",                 // a number wider than its field moves the line
    "node_above_32767",         // 16-bit parts in the DOS build; order by key
    "totals_past_4_gib",        // 64-bit byte totals past 2^32, wider than their columns
    "sizes_past_32_bits",       // sizes 2^31, 2^63 - 1 and 2^63; $FFFFFFFF is still -1
    "negative_node_bytes",      // negative byte counts and totals: Kb toward zero
    "chart_scale_2_29",         // an hour past 2^32 bytes: scale 2^29, labels of 7 digits
    "chart_hour7_5000",         // a bar of 5 rows in column 8
    "chart_exactly_10k",        // 10 x 1024 keeps the scale, full bar
    "chart_10k_plus_one",       // one byte more doubles the scale
    "chart_100000",             // scale 16384, labels 160 .. 16
    "chart_busiest_hour23",     // the maximum in the last hour
    "chart_tie_512",            // half a row: none in DOS, one in OS/2
    "chart_tie_2560",           // 2.5 and 4.5 rows: ties differ by build
    "block_4096_crlf",          // a log of exactly one block
};

std::string Escaped(const std::string& bytes) {
  std::string text;
  for (const char byte : bytes) {
    const auto c = static_cast<unsigned char>(byte);
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      text += static_cast<char>(c);
    } else {
      static const char kHex[] = "0123456789abcdef";
      text += "\\x";
      text += kHex[c >> 4];
      text += kHex[c & 15];
    }
  }
  return text;
}

// The line (1-based number, text with its line end) around byte offset at.
std::string LineAt(const std::string& bytes, size_t at, size_t* number) {
  size_t begin = bytes.rfind('\n', at == 0 ? 0 : at - 1);
  begin = (begin == std::string::npos || at == 0) ? 0 : begin + 1;
  size_t end = bytes.find('\n', begin);
  end = end == std::string::npos ? bytes.size() : end + 1;
  *number = 1;
  for (size_t i = 0; i < begin; ++i) *number += bytes[i] == '\n' ? 1u : 0u;
  return bytes.substr(begin, end - begin);
}

// Empty when equal; otherwise where the two first part and both lines there.
std::string Difference(const std::string& expected, const std::string& actual) {
  if (expected == actual) return {};
  size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  size_t expectedLine = 0, actualLine = 0;
  std::string expectedText = LineAt(expected, at, &expectedLine);
  std::string actualText = LineAt(actual, at, &actualLine);
  std::ostringstream message;
  message << "first difference at byte " << at << " (expected " << expected.size() << " bytes, got "
          << actual.size() << ")\n"
          << "  expected line " << expectedLine << ": \"" << Escaped(expectedText) << "\"\n"
          << "  actual   line " << actualLine << ": \"" << Escaped(actualText) << "\"";
  return message.str();
}

std::string ExpectedReport(const std::string& name, const Build& build) {
  return ReadFileBytes(DataFile("report/expected/" + name + "." + build.tag + ".txt"));
}

std::string ReportOf(const std::string& name, const Build& build) {
  ScratchDir scratch;
  const std::string target = scratch.File("out.txt");
  // The DOS program uses at most 79 characters of the report's name.
  EXPECT_LT(target.size(), 79u) << "temporary directory name too long for the DOS program";
  ProcessOptions options;
  options.workDir = DataFile("report");
  ProcessResult run = RunProcess(ProgramOf(build), {name + ".log", target}, options);
  EXPECT_EQ(run.exitCode, 0) << ProgramOf(build) << " " << name << ".log";
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out.rfind(std::string("Kolvenath/BINKD ") + build.label + " started...\r\n", 0), 0u)
      << Escaped(run.out);
  if (!FileExists(target)) {
    ADD_FAILURE() << "no report file written";
    return {};
  }
  return ReadFileBytes(target);
}

using ReportParam = std::tuple<const char*, Build>;

class ReportFileTest : public ::testing::TestWithParam<ReportParam> {};

TEST_P(ReportFileTest, WrittenReportEqualsExpectedFile) {
  const std::string name = std::get<0>(GetParam());
  const Build& build = std::get<1>(GetParam());
  const std::string expected = ExpectedReport(name, build);
  const std::string actual = ReportOf(name, build);
  EXPECT_EQ(Difference(expected, actual), "") << name << ".log, " << build.tag << " build";
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ReportFileTest,
                         ::testing::Combine(::testing::ValuesIn(kReportCases), ::testing::ValuesIn(kBuilds)),
                         [](const ::testing::TestParamInfo<ReportParam>& instance) {
                           return std::string(std::get<0>(instance.param)) + "_" + std::get<1>(instance.param).tag;
                         });

// Without a report name the report follows the banner and the progress lines
// on standard output. A progress line ends in CR alone; a log of exactly one
// block that ends in CR LF is read once more at its end, a second progress line
// with the same count.
struct StdoutCase {
  const char* name;
  uintmax_t logSize;
  const char* progress;
};

const StdoutCase kStdoutCases[] = {
    {"empty", 0, ""},
    {"single_node", 302, "302 bytes analyzed...\r"},
    {"block_4096_crlf", 4096, "4096 bytes analyzed...\r4096 bytes analyzed...\r"},
};

using StdoutParam = std::tuple<StdoutCase, Build>;

class ReportOnStdoutTest : public ::testing::TestWithParam<StdoutParam> {};

TEST_P(ReportOnStdoutTest, BannerProgressThenReport) {
  const StdoutCase& c = std::get<0>(GetParam());
  const Build& build = std::get<1>(GetParam());
  ASSERT_EQ(std::filesystem::file_size(DataFile(std::string("report/") + c.name + ".log")), c.logSize)
      << "fixture changed: the progress lines below count its bytes";
  ProcessOptions options;
  options.workDir = DataFile("report");
  ProcessResult run = RunProcess(ProgramOf(build), {std::string(c.name) + ".log"}, options);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  const std::string expected = std::string("Kolvenath/BINKD ") + build.label + " started...\r\n" + c.progress +
                               ExpectedReport(c.name, build);
  EXPECT_EQ(Difference(expected, run.out), "") << c.name << ".log, " << build.tag << " build";
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ReportOnStdoutTest,
                         ::testing::Combine(::testing::ValuesIn(kStdoutCases), ::testing::ValuesIn(kBuilds)),
                         [](const ::testing::TestParamInfo<StdoutParam>& instance) {
                           return std::string(std::get<0>(instance.param).name) + "_" + std::get<1>(instance.param).tag;
                         });

// The code page 866 bytes of the fixed texts, spelled out so that a wrong
// encoding, or a Cyrillic er in place of the Latin p (0x70), shows here both in
// the programs and in the expected files. single_node.log: one node line, a
// bar of 3 rows at hour 14.
TEST(ReportBytes, FixedTextsAreCodePage866) {
  const std::string rule(58, '\xc4');
  const std::string title = "\x92\x70\xa0\xe4\xe4\xa8\xaa (\x8a\xa1/\xe7\xa0\xe1)";
  // Appended, not added: GCC 12 warns wrongly (-Wrestrict) of a literal + a temporary.
  std::string emptyRow = "\xb3";
  emptyRow.append(48, '.');
  std::string barRow = "\xb3";
  barRow.append(28, '.').append("\xb1\xb1").append(18, '.');
  const std::vector<std::string> wanted = {
      "Hello All!",
      "",
      "\x80\xad\xa0\xab\xa8\xa7 \xe4\xa0\xa9\xab\xa0 single_node.log",
      rule,
      " \x80\xa4\x70\xa5\xe1          \x8f\xa5\x70\xa5\xa4\xa0\xad\xae   \x8f\x70\xa8\xad\xef\xe2\xae  "
      "\x94\xa0\xa9\xab\xae\xa2      CPS  Calls",
      rule,
      " 2:5020/52.0         0Kb       2Kb       1     1500      1",
      rule,
      "\x8f\xa5\x70\xa5\xa4\xa0\xad\xae...................... " "     0Kb",
      "\x8f\x70\xa8\xad\xef\xe2\xae....................... " "     2Kb",
      "\x91\x70\xa5\xa4\xad\xef\xef \xed\xe4\xe4\xa5\xaa\xe2\xa8\xa2\xad\xa0\xef \xe1\xaa\xae\x70\xae\xe1\xe2\xec.. "
      " 1500.00 CPS",
      "",
      title,
      "      10 " + emptyRow,
      "       9 " + emptyRow,
      "       8 " + emptyRow,
      "       7 " + emptyRow,
      "       6 " + emptyRow,
      "       5 " + emptyRow,
      "       4 " + emptyRow,
      "       3 " + barRow,
      "       2 " + barRow,
      "       1 " + barRow,
      "       0 \xc0" + std::string(48, '\xc4') + " ",
      "                              1                   2          ",
      "    \x97\xa0\xe1\xeb: 0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1 2 3    ",
      "",
      " with *.*,",
      "",
  };
  for (const Build& build : kBuilds) {
    std::vector<std::string> lines = wanted;
    lines.push_back(std::string("  Kolvenath/BINKD ") + build.label);
    const std::vector<std::string> sources[] = {CrLfLines(ExpectedReport("single_node", build)),
                                                CrLfLines(ReportOf("single_node", build))};
    const char* const sourceNames[] = {"expected file", "program"};
    for (int s = 0; s < 2; ++s) {
      const std::vector<std::string>& got = sources[s];
      ASSERT_EQ(got.size(), lines.size()) << sourceNames[s] << ", " << build.tag << " build";
      for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(Escaped(got[i]), Escaped(lines[i]))
            << sourceNames[s] << ", " << build.tag << " build, line " << i + 1;
      }
    }
  }
}

}  // namespace
}  // namespace kolv::test
