// What the two programs write around the report, built from the texts the
// programs are defined to write, and logs of a chosen size and shape for the
// tests that run the built programs.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/message_line_end.h"
#include "support/process_runner.h"
#include "support/text_lines.h"

namespace kolv::test {

struct Build {
  std::string name;     // the program's own name, as in its messages
  std::string program;  // path of the built program
  std::string label;    // build label of the banner and the signature
  size_t nodeSlots;
  size_t reportNameLimit;  // characters of the report name that are used
};

inline std::vector<Build> AllBuilds() {
  return {{"kolvdos", kDosProgram, KOLV_DOS_LABEL, 2048, 79}, {"kolvos2", kOs2Program, KOLV_OS2_LABEL, 32768, 255}};
}

inline std::string BuildName(const Build& build) { return build.name; }
inline void PrintTo(const Build& build, std::ostream* out) { *out << build.name; }

inline std::string Banner(const Build& build) { return "Kolvenath/BINKD " + build.label + " started...\r\n"; }

// The progress lines for the given read positions, in order.
inline std::string Progress(const std::vector<long long>& positions) {
  std::string text;
  for (long long p : positions) text += std::to_string(p) + " bytes analyzed...\r";
  return text;
}
inline std::string Progress(std::initializer_list<long long> positions) {
  return Progress(std::vector<long long>(positions));
}

// The read positions of the progress lines for a log of `size` bytes that
// ends in CR LF: one per block; when the LF is the last byte of a block, the
// byte asked for behind it takes one more read, at the end of the file.
inline std::vector<long long> ProgressOfCrLfLog(long long size) {
  std::vector<long long> positions;
  if (size == 0) return positions;
  for (long long p = 4096; p < size; p += 4096) positions.push_back(p);
  positions.push_back(size);
  if (size % 4096 == 0) positions.push_back(size);
  return positions;
}

// "Анализ файла " in code page 866.
inline const std::string kAnalysisOf = "\x80\xAD\xA0\xAB\xA8\xA7 \xE4\xA0\xA9\xAB\xA0 ";
inline const std::string kRule = std::string(58, '\xC4');
// "Пеpедано" and "Пpинято" with the Latin p, dotted to 31 characters.
inline const std::string kSentTotal = "\x8F\xA5p\xA5\xA4\xA0\xAD\xAE" + std::string(22, '.') + " ";
inline const std::string kReceivedTotal = "\x8Fp\xA8\xAD\xEF\xE2\xAE" + std::string(23, '.') + " ";
// "Сpедняя эффективная скоpость.. ", 31 characters.
inline const std::string kMeanSpeed =
    "\x91p\xA5\xA4\xAD\xEF\xEF \xED\xE4\xE4\xA5\xAA\xE2\xA8\xA2\xAD\xA0\xEF \xE1\xAA\xAEp\xAE\xE1\xE2\xEC.. ";

// The first four lines of every report: greeting, empty line, the log's name, rule.
inline std::string ReportHead(const std::string& logName) {
  return "Hello All!\r\n\r\n" + kAnalysisOf + logName + "\r\n" + kRule + "\r\n";
}

// The last lines of every report: after the chart an empty line, the
// closing words, an empty line and the signature.
inline std::string ReportTail(const Build& build) {
  return "\r\n with *.*,\r\n\r\n  Kolvenath/BINKD " + build.label + "\r\n";
}

// The help as a user reads it, line by line: the help words and the
// manual's place are the system's, the node table's size and the
// interrupt's exit status the program's own.
struct HelpSystem {
  std::string helpWords;  // "--help", or "--help, /?" on Windows
  std::string manual;     // where "See ..." points
  std::string lineEnd;
  std::string readable;   // the forms of log the build reads: "plain or gzip"
};
inline std::string HelpText(const Build& build, const HelpSystem& system) {
  const bool dos = build.name == "kolvdos";
  const std::string helpColumn =
      system.helpWords + std::string(system.helpWords.size() < 8 ? 8 - system.helpWords.size() : 0, ' ');
  const std::vector<std::string> lines = {
      "usage: " + build.name + " [-LASTDAY] [LOG [REPORT]]",
      "       " + build.name + " --help | --version",
      "Reads the binkd log LOG and writes a traffic report to REPORT: per node",
      "the kilobytes sent and received, the files, the mean speed and the calls,",
      "the totals and a chart by hour; code page 866 text with CR LF line ends.",
      "  LOG       the binkd log: " + system.readable + ";",
      "            \"\" or none: standard input",
      "  REPORT    the report file, replaced only when the report is complete;",
      "            \"\" or none: standard output, after the progress lines",
      "  -LASTDAY  report only yesterday; a named log's rotated LOG.1 is read",
      "            first; any letter case, in any position",
      "  " + helpColumn + "  this text; --version: the version",
      "Exit status:",
      "    0  the report is complete",
      std::string("    1  complete, but the node table (") + (dos ? "2048" : "32768") + " nodes) was full",
      "    3  -LASTDAY: no line of yesterday in the log; the report is empty",
      "   65  the log is compressed data that cannot be read",
      "   66  the log cannot be opened",
      "   73  the report target is refused or cannot be created",
      "   74  reading the log or writing the report failed",
      "  203  run-time error: no memory for a node",
      "  205  run-time error: a speed too large to keep",
      std::string(dos ? "  255" : "  217") + "  interrupted (Ctrl-C)",
      "See " + system.manual + ".",
  };
  std::string text;
  for (const std::string& line : lines) text += line + system.lineEnd;
  return text;
}

// Options of RunProcess for one thing each.
inline ProcessOptions StdinFile(const std::string& path) {
  ProcessOptions options;
  options.stdinPath = path;
  return options;
}
inline ProcessOptions StdinBytes(const std::string& bytes) {
  ProcessOptions options;
  options.stdinData = bytes;
  return options;
}
inline ProcessOptions StdoutFile(const std::string& path) {
  ProcessOptions options;
  options.stdoutPath = path;
  return options;
}
inline ProcessOptions InDirectory(const std::string& path) {
  ProcessOptions options;
  options.workDir = path;
  return options;
}

inline bool StartsWith(const std::string& text, const std::string& head) { return text.rfind(head, 0) == 0; }
inline bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A log of exactly `size` bytes that ends in `ending`: the pattern lines in
// turn (each with CR LF) while they fit, then lines of x, then the ending.
// Every line is far below 255 characters.
inline std::string LogOfSize(size_t size, const std::string& ending, const std::vector<std::string>& pattern = {}) {
  std::string log;
  for (size_t i = 0;; ++i) {
    const size_t remaining = size - ending.size() - log.size();
    const std::string next = pattern.empty() ? std::string() : pattern[i % pattern.size()] + "\r\n";
    if (!pattern.empty() && remaining >= next.size() + 73) {
      log += next;
    } else if (remaining >= 73) {
      log += std::string(70, 'x') + "\r\n";
    } else {
      log.append(remaining, 'x');
      break;
    }
  }
  return log + ending;
}

// A message of the program: one line on standard error, ended as the
// system ends lines, that starts with the program's name and holds each of
// the given texts.
inline void ExpectOneMessageLine(const std::string& err, const Build& build, const std::vector<std::string>& texts) {
  EXPECT_TRUE(StartsWith(err, build.name + ": ")) << err;
  ASSERT_TRUE(EndsWith(err, kMessageLineEnd)) << err;
  EXPECT_EQ(err.substr(0, err.size() - kMessageLineEnd.size()).find_first_of("\r\n"), std::string::npos)
      << "more than one line, or a stray carriage return: " << err;
  for (const auto& text : texts) EXPECT_NE(err.find(text), std::string::npos) << "no \"" << text << "\" in " << err;
}

// A report target refused before anything is read: exit code 73, nothing
// on standard output, and one message that names the target and the reason.
inline void ExpectRefused(const Build& build, const ProcessResult& run, const std::string& targetName,
                          const std::string& reason) {
  EXPECT_EQ(run.exitCode, 73);
  EXPECT_EQ(run.out, "") << "nothing is read or announced";
  ExpectOneMessageLine(run.err, build, {"'" + targetName + "'", reason});
}

// The line that points a user to the usage and to manual, where the system
// keeps the program's manual ("kolvos2(1)", "kolvos2.txt").
inline std::string UsageMessage(const Build& build, const std::string& manual) {
  return build.name + ": usage: " + build.name + " [-LASTDAY] [LOG [REPORT]]; see " + manual + kMessageLineEnd;
}

// A report target refused because it looks like a log: the names were most
// likely given the other way round, so the message also says that the log
// comes first, and a second line gives the usage. Nothing is read or
// announced.
inline void ExpectRefusedAsALog(const Build& build, const ProcessResult& run, const std::string& targetName,
                                const std::string& reason, const std::string& manual) {
  EXPECT_EQ(run.exitCode, 73);
  EXPECT_EQ(run.out, "") << "nothing is read or announced";
  EXPECT_EQ(run.err, build.name + ": report target '" + targetName + "' is not replaced: " + reason +
                         "; the log comes first, then the report" + kMessageLineEnd + UsageMessage(build, manual));
}

// Call lines for the nodes 1:1/first to 1:1/last: a report of about 60
// bytes per node.
inline std::string CallLines(int first, int last) {
  std::string log;
  for (int node = first; node <= last; ++node) {
    log += "+ 15 Mar 10:00:00 [" + std::to_string(node) + "] call to 1:1/" + std::to_string(node) + "@fidonet\r\n";
  }
  return log;
}

// binkd lines of the three counted kinds and one that counts for nothing.
inline const std::vector<std::string> kTrafficLines = {
    "+ 15 Mar 07:01:02 [77] call to 2:5020/52@fidonet",
    "+ 15 Mar 07:01:09 [77] sent: a.pkt (5000, 1000.00 CPS, 2:5020/52@fidonet)",
    "+ 15 Mar 08:11:22 [81] rcvd: b.pkt (1200, 600.00 CPS, 2:5030/1.4@fidonet)",
    "- 15 Mar 08:11:23 [81] done (from 2:5030/1.4@fidonet, OK, S/R: 0/1 (0/1200 bytes))",
};

}  // namespace kolv::test
