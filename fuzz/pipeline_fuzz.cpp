// The whole run on arbitrary log bytes, in both builds: the exit code, the
// banner and the progress lines on standard output, the shape of the report,
// what the two builds must have in common, and at last the whole outcome
// against a plain model of the run (tests/support/reference_run.h), for the
// whole log and for a day's run, and the whole log cut in pieces against
// the one reader. Any broken rule aborts with a message that names it.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run/build_profile.h"
#include "run/program_run_testing.h"
#include "support/reference_run.h"

namespace {

constexpr std::string_view kLogName = "fuzz.log";
constexpr size_t kBlockSize = 4096;

// "Анализ файла " in code page 866.
constexpr std::string_view kAnalysisOf = "\x80\xAD\xA0\xAB\xA8\xA7 \xE4\xA0\xA9\xAB\xA0 ";
constexpr std::string_view kSeparator = "                           ---";
const std::string kRule(58, '\xC4');

std::string_view g_input;

[[noreturn]] void Fail(std::string_view build, const std::string& what) {
  std::fprintf(stderr, "\n*** pipeline invariant broken (%.*s, %zu input bytes): %s\n",
               static_cast<int>(build.size()), build.data(), g_input.size(), what.c_str());
  std::abort();
}

std::string Shown(std::string_view text) {
  std::string shown;
  for (unsigned char c : text.substr(0, 200)) {
    if (c >= 0x20 && c < 0x7F) {
      shown += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      shown += hex;
    }
  }
  return "\"" + shown + (text.size() > 200 ? "\"..." : "\"");
}

// The read positions at which the log reader writes its progress lines,
// found by walking the bytes exactly as the reader takes them: a block of
// 4096 is read whenever a byte is asked for behind the current one, the
// bytes behind the data read as zero, and the scan stops once every byte of
// the log has been consumed.
std::vector<uint64_t> ExpectedProgress(std::string_view log) {
  std::vector<uint64_t> positions;
  const size_t size = log.size();
  size_t blockStart = 0;   // log offset of the block's first byte
  size_t blockPos = kBlockSize + 1;  // 1-based, 4097: used up
  size_t blockFill = 0;
  size_t readPosition = 0;
  auto readByte = [&]() -> unsigned char {
    if (blockPos > kBlockSize) {
      blockStart = readPosition;
      blockFill = std::min(kBlockSize, size - readPosition);
      readPosition += blockFill;
      positions.push_back(readPosition);
      blockPos = 1;
    }
    const size_t at = blockPos++;
    return at <= blockFill ? static_cast<unsigned char>(log[blockStart + at - 1]) : 0;
  };
  auto atEnd = [&] { return readPosition >= size && blockPos > blockFill; };
  while (!atEnd()) {
    unsigned char c = readByte();
    while (c == '\r' || c == '\n') c = readByte();
    while (c >= 0x20) c = readByte();
  }
  return positions;
}

std::string ProgressText(const std::vector<uint64_t>& positions) {
  std::string text;
  for (uint64_t p : positions) text += std::to_string(p) + " bytes analyzed...\r";
  return text;
}

// The report cut at its CR LF pairs; a CR or LF anywhere else is a fault.
std::vector<std::string_view> ReportLines(std::string_view build, std::string_view report) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < report.size(); ++i) {
    if (report[i] == '\r') {
      if (i + 1 >= report.size() || report[i + 1] != '\n')
        Fail(build, "report holds a CR without LF at byte " + std::to_string(i));
      lines.push_back(report.substr(start, i - start));
      start = i + 2;
      ++i;
    } else if (report[i] == '\n') {
      Fail(build, "report holds a lone LF at byte " + std::to_string(i));
    }
  }
  if (start != report.size()) Fail(build, "report does not end with CR LF: last bytes " + Shown(report.substr(start)));
  return lines;
}

struct NodeAddress {
  int64_t parts[4];
};

std::optional<int64_t> TakeNumber(std::string_view text, size_t& i) {
  const size_t begin = i;
  if (i < text.size() && text[i] == '-') ++i;
  const size_t digits = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  if (i == digits || i - digits > 10) return std::nullopt;
  return std::strtoll(std::string(text.substr(begin, i - begin)).c_str(), nullptr, 10);
}

// A node line: the marker, the address text zone:net/node.point padded with
// blanks to 13 characters, and behind it the figures.
struct NodeLine {
  char marker;
  NodeAddress address;
  std::string_view figures;
};

std::optional<NodeLine> ParseNodeLine(std::string_view line) {
  if (line.empty() || (line[0] != ' ' && line[0] != '>')) return std::nullopt;
  NodeLine parsed{line[0], {}, {}};
  size_t i = 1;
  constexpr char kSeparators[] = {':', '/', '.'};
  for (int part = 0; part < 4; ++part) {
    const std::optional<int64_t> value = TakeNumber(line, i);
    if (!value || *value < INT32_MIN || *value > INT32_MAX) return std::nullopt;
    parsed.address.parts[part] = *value;
    if (part < 3) {
      if (i >= line.size() || line[i] != kSeparators[part]) return std::nullopt;
      ++i;
    }
  }
  for (; i < 14; ++i) {
    if (i >= line.size() || line[i] != ' ') return std::nullopt;
  }
  parsed.figures = line.substr(i);
  return parsed;
}

std::string AddressText(const NodeAddress& a) {
  std::string text = std::to_string(a.parts[0]) + ":" + std::to_string(a.parts[1]) + "/" + std::to_string(a.parts[2]) +
                     "." + std::to_string(a.parts[3]);
  if (text.size() < 13) text.append(13 - text.size(), ' ');
  return text;
}

NodeAddress Narrowed(const NodeAddress& a) {
  NodeAddress n;
  for (int p = 0; p < 4; ++p) n.parts[p] = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(a.parts[p])));
  return n;
}

// The node section as it must read for the given addresses: the node lines
// in order, a separator wherever the zone or the net changes.
std::vector<std::string> NodeSection(const std::vector<NodeLine>& nodes, bool narrow) {
  std::vector<std::string> lines;
  for (size_t k = 0; k < nodes.size(); ++k) {
    const NodeAddress a = narrow ? Narrowed(nodes[k].address) : nodes[k].address;
    if (k > 0) {
      const NodeAddress b = narrow ? Narrowed(nodes[k - 1].address) : nodes[k - 1].address;
      if (a.parts[0] != b.parts[0] || a.parts[1] != b.parts[1]) lines.emplace_back(kSeparator);
    }
    lines.push_back(std::string(1, nodes[k].marker) + AddressText(a) + std::string(nodes[k].figures));
  }
  return lines;
}

struct Report {
  std::vector<std::string_view> lines;
  size_t nodeEnd = 0;  // index of the rule behind the node lines
  std::vector<NodeLine> nodes;
  // An address text of 13 characters or more runs straight into a sent
  // figure wider than its 8 columns (64-bit totals): where the point ends
  // cannot be told from the line alone. Such a report is held against the
  // model byte for byte only.
  bool addressesFused = false;
};

// A node line whose address runs into its first figure: the marker, then no
// blank before the first "Kb". It may still read as an address, its point
// taking the figure's digits, so it is told apart before the address is read.
bool IsFusedNodeLine(std::string_view line) {
  if (line.empty() || (line[0] != ' ' && line[0] != '>')) return false;
  const size_t kb = line.find("Kb");
  return kb != std::string_view::npos && line.substr(1, kb).find(' ') == std::string_view::npos;
}

// A chart row: the row label right-aligned in at least 8 characters (a
// label too wide for 8 is written whole), " │", and 24 cells written twice.
bool IsRowLine(std::string_view line) {
  if (line.size() < 58) return false;
  const size_t label = line.size() - 50;
  if (line.substr(label, 2) != " \xB3") return false;
  for (size_t c = label + 2; c < line.size(); c += 2) {
    if (line[c] != line[c + 1] || (line[c] != '.' && line[c] != '\xB1')) return false;
  }
  return true;
}

// The cell of hour h in a chart row.
char Cell(std::string_view row, size_t hour) { return row[row.size() - 48 + 2 * hour]; }

// Structure of a complete report, line by line.
Report CheckReport(std::string_view build, std::string_view label, std::string_view text) {
  Report report;
  report.lines = ReportLines(build, text);
  const std::vector<std::string_view>& lines = report.lines;
  auto expectLine = [&](size_t index, std::string_view want, const char* what) {
    if (index >= lines.size() || lines[index] != want)
      Fail(build, std::string(what) + ": line " + std::to_string(index + 1) + " is " +
                      (index < lines.size() ? Shown(lines[index]) : std::string("missing")) + ", want " + Shown(want));
  };
  expectLine(0, "Hello All!", "greeting");
  expectLine(1, "", "empty line after the greeting");
  expectLine(2, std::string(kAnalysisOf) + std::string(kLogName), "log name");
  expectLine(3, kRule, "rule above the header");
  if (lines.size() < 5 || lines[4].size() != 58 || !lines[4].ends_with("CPS  Calls"))
    Fail(build, "column header missing");
  expectLine(5, kRule, "rule below the header");
  size_t k = 6;
  while (k < lines.size() && lines[k] != kRule) ++k;
  if (k == lines.size()) Fail(build, "no rule closes the node lines");
  report.nodeEnd = k;
  for (size_t i = 6; i < k; ++i) {
    if (lines[i] == kSeparator) continue;
    if (IsFusedNodeLine(lines[i])) {
      report.addressesFused = true;
      continue;
    }
    const std::optional<NodeLine> node = ParseNodeLine(lines[i]);
    if (!node) Fail(build, "line " + std::to_string(i + 1) + " is neither a node line nor a separator: " + Shown(lines[i]));
    if (node->figures.size() < 44) Fail(build, "node line too short: " + Shown(lines[i]));
    report.nodes.push_back(*node);
  }
  // The separators stand exactly where the zone or the net changes.
  // (With fused addresses, through the model only.)
  const std::vector<std::string> section = NodeSection(report.nodes, false);
  if (!report.addressesFused) {
    if (section.size() != k - 6) Fail(build, "separator lines do not match the nets of the node lines");
    for (size_t i = 0; i < section.size(); ++i) {
      if (section[i] != lines[6 + i])
        Fail(build, "node section line " + std::to_string(7 + i) + " is " + Shown(lines[6 + i]) + ", want " + Shown(section[i]));
    }
  }
  if (lines.size() != k + 23)
    Fail(build, "report has " + std::to_string(lines.size()) + " lines, want " + std::to_string(k + 23) +
                    " for the node section that ends at line " + std::to_string(k + 1));
  auto expectPrefixSuffix = [&](size_t index, std::string_view prefix, std::string_view suffix, const char* what) {
    const std::string_view line = lines[index];
    if (!line.starts_with(prefix) || !line.ends_with(suffix) || line.size() < prefix.size() + suffix.size() + 6)
      Fail(build, std::string(what) + " malformed: " + Shown(line));
  };
  expectPrefixSuffix(k + 1, "\x8F\xA5p\xA5\xA4\xA0\xAD\xAE...................... ", "Kb", "sent total");
  expectPrefixSuffix(k + 2, "\x8Fp\xA8\xAD\xEF\xE2\xAE....................... ", "Kb", "received total");
  const std::string_view meanPrefix =
      "\x91p\xA5\xA4\xAD\xEF\xEF \xED\xE4\xE4\xA5\xAA\xE2\xA8\xA2\xAD\xA0\xEF \xE1\xAA\xAEp\xAE\xE1\xE2\xEC.. ";
  expectPrefixSuffix(k + 3, meanPrefix, " CPS", "mean effective speed");
  if (report.nodes.empty() && !report.addressesFused) expectLine(k + 3, std::string(meanPrefix) + "     0 CPS", "mean speed without nodes");
  expectLine(k + 4, "", "empty line before the chart");
  expectLine(k + 5, "\x92p\xA0\xE4\xE4\xA8\xAA (\x8A\xA1/\xE7\xA0\xE1)", "chart title");
  for (size_t r = 1; r <= 10; ++r) {
    const std::string_view row = lines[k + 5 + r];
    if (!IsRowLine(row)) Fail(build, "chart row " + std::to_string(r) + " malformed: " + Shown(row));
    if (r < 10) {
      // A bar stands on the bottom row and reaches up without a gap.
      const std::string_view below = lines[k + 6 + r];
      for (size_t h = 0; h < 24; ++h) {
        if (Cell(row, h) == '\xB1' && Cell(below, h) != '\xB1') Fail(build, "chart bar with a gap in row " + std::to_string(r));
      }
    }
  }
  // Row labels: (11 - r) times the bottom label, which is the scale in Kb.
  const long long bottom = std::atoll(std::string(lines[k + 15].substr(0, lines[k + 15].size() - 50)).c_str());
  if (bottom < 1 || (bottom & (bottom - 1)) != 0) Fail(build, "bottom chart label is not a power of two: " + Shown(lines[k + 15]));
  if (bottom <= (1 << 17)) {
    for (size_t r = 1; r <= 10; ++r) {
      std::string want = std::to_string(static_cast<long long>(11 - r) * bottom);
      want.insert(0, want.size() < 8 ? 8 - want.size() : 0, ' ');
      if (lines[k + 5 + r].substr(0, lines[k + 5 + r].size() - 50) != want) Fail(build, "chart row label of row " + std::to_string(r) + " wrong");
    }
  }
  expectLine(k + 16, "       0 \xC0" + std::string(48, '\xC4') + " ", "chart base line");
  expectLine(k + 17, "                              1                   2          ", "chart tens of hours");
  expectLine(k + 18, "    \x97\xA0\xE1\xEB: 0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1 2 3    ", "chart hours");
  expectLine(k + 19, "", "empty line after the chart");
  expectLine(k + 20, " with *.*,", "closing words");
  expectLine(k + 21, "", "empty line before the signature");
  expectLine(k + 22, "  Kolvenath/BINKD " + std::string(label), "signature");
  return report;
}

struct Outcome {
  int exitCode = 0;
  std::string standardOutput;
  std::string report;
  std::string standardError;
  std::optional<Report> parsed;
};

Outcome RunBuild(const kolv::BuildProfile& profile, std::string_view log) {
  Outcome outcome;
  kolv::CapturedRun run;
  outcome.exitCode = kolv::RunOnMemory(profile, log, kLogName, run);
  outcome.standardOutput = std::move(run.standardOutput);
  outcome.report = std::move(run.report);
  outcome.standardError = std::move(run.standardError);
  const std::string_view build = profile.programName;
  if (outcome.exitCode != 0 && outcome.exitCode != 1 && outcome.exitCode != 205)
    Fail(build, "exit code " + std::to_string(outcome.exitCode));

  const std::string banner = "Kolvenath/BINKD " + std::string(profile.label) + " started...\r\n";
  if (!outcome.standardOutput.starts_with(banner)) Fail(build, "standard output does not start with the banner");
  std::string_view progress = std::string_view(outcome.standardOutput).substr(banner.size());
  const std::string expected = ProgressText(ExpectedProgress(log));
  if (outcome.exitCode == 205) {
    // DOS ends standard output with the run-time error line.
    const std::string_view dosErrorLine = "Runtime error 205 at 0001:1C52.\r\n";
    if (profile.errorLine == kolv::ErrorLineStyle::Dos) {
      if (!progress.ends_with(dosErrorLine)) Fail(build, "no run-time error line on standard output");
      progress.remove_suffix(dosErrorLine.size());
    }
    // The run stopped; the progress lines written so far are a prefix.
    if (!std::string_view(expected).starts_with(progress) ||
        (!progress.empty() && !progress.ends_with(" bytes analyzed...\r")))
      Fail(build, "progress lines " + Shown(progress) + " are no prefix of " + Shown(expected));
    // A stop in the report leaves the lines written before it, each complete.
    if (!outcome.report.empty()) {
      ReportLines(build, outcome.report);
      if (outcome.report.find(" with *.*,") != std::string::npos) Fail(build, "run stopped after a complete report");
    }
    return outcome;
  }
  if (progress != expected) Fail(build, "progress lines " + Shown(progress) + ", want " + Shown(expected));
  outcome.parsed = CheckReport(build, profile.label, outcome.report);
  return outcome;
}

// The program's run against the plain model of it: exit code, standard
// output and report, byte for byte.
void CompareWithModel(const kolv::BuildProfile& profile, std::string_view log, const Outcome& got) {
  const std::string_view build = profile.programName;
  const reference::Outcome want = reference::Run(profile, log, kLogName).Go();
  if (got.exitCode != want.exitCode)
    Fail(build, "exit code " + std::to_string(got.exitCode) + ", the model ends with " + std::to_string(want.exitCode));
  if (got.standardOutput != want.standardOutput)
    Fail(build, "standard output " + Shown(got.standardOutput) + ", the model writes " + Shown(want.standardOutput));
  if (got.standardError != want.standardError)
    Fail(build, "standard error " + Shown(got.standardError) + ", the model writes " + Shown(want.standardError));
  if (got.report == want.report) return;
  size_t line = 1;
  size_t at = 0;
  while (at < got.report.size() && at < want.report.size() && got.report[at] == want.report[at]) {
    if (got.report[at] == '\n') ++line;
    ++at;
  }
  const size_t lineStart = got.report.rfind('\n', at == 0 ? 0 : at - 1);
  const size_t from = lineStart == std::string::npos ? 0 : lineStart + 1;
  auto lineAt = [from](const std::string& text) {
    if (from >= text.size()) return std::string_view("(end of report)");
    const size_t end = text.find("\r\n", from);
    return std::string_view(text).substr(from, end == std::string::npos ? std::string::npos : end - from);
  };
  Fail(build, "report line " + std::to_string(line) + " is " + Shown(lineAt(got.report)) + ", the model writes " +
                  Shown(lineAt(want.report)));
}

// The two builds analyse alike; their reports differ only in the 16-bit
// address parts of the DOS records (and hence its separators between nets),
// the rounding of exact halves in the chart's bars, and the signature.
void CompareBuilds(const Outcome& dos, const Outcome& os2) {
  const Report& d = *dos.parsed;
  const Report& o = *os2.parsed;
  const std::vector<std::string> wantDos = NodeSection(o.nodes, true);
  const std::vector<std::string_view> dosSection(d.lines.begin() + 6, d.lines.begin() + static_cast<ptrdiff_t>(d.nodeEnd));
  if (dosSection.size() != wantDos.size())
    Fail("both", "DOS node section has " + std::to_string(dosSection.size()) + " lines, want " +
                     std::to_string(wantDos.size()) + " from the OS/2 node lines");
  for (size_t i = 0; i < wantDos.size(); ++i) {
    if (dosSection[i] != wantDos[i])
      Fail("both", "DOS node section line " + std::to_string(i + 7) + " is " + Shown(dosSection[i]) + ", want " +
                       Shown(wantDos[i]));
  }
  const size_t dk = d.nodeEnd;
  const size_t ok = o.nodeEnd;
  for (size_t i = 1; i <= 22; ++i) {
    const std::string_view a = d.lines[dk + i];
    const std::string_view b = o.lines[ok + i];
    if (i >= 6 && i <= 15) {
      // Chart rows: same labels; a DOS bar is as high as the OS/2 bar or one row lower.
      if (a.substr(0, a.size() - 48) != b.substr(0, b.size() - 48))
        Fail("both", "chart labels differ: " + Shown(a) + " / " + Shown(b));
      for (size_t h = 0; h < 24; ++h) {
        const bool dosBar = Cell(a, h) == '\xB1';
        const bool os2Bar = Cell(b, h) == '\xB1';
        const bool os2BarAbove = i > 6 && Cell(o.lines[ok + i - 1], h) == '\xB1';
        if (dosBar && !os2Bar) Fail("both", "DOS bar higher than OS/2 bar for hour " + std::to_string(h));
        if (!dosBar && os2BarAbove) Fail("both", "OS/2 bar more than one row higher than DOS bar for hour " + std::to_string(h));
      }
    } else if (i != 22 && a != b) {
      Fail("both", "report line " + std::to_string(i) + " after the node section differs: " + Shown(a) + " / " + Shown(b));
    }
  }
}

// A start for a "-LASTDAY" run that makes the log's last dated line one of
// yesterday, at an hour taken from the input's size, so that the day's
// report has lines to gather; a fixed start when no line is dated.
kolv::LocalTime DayStartFor(std::string_view log) {
  static constexpr std::string_view kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
  kolv::LocalTime start{2027, 3, 16, 0, 5, 0};
  for (size_t lineStart = 0; lineStart + 17 <= log.size();) {
    const std::string_view date = log.substr(lineStart + 2, 6);
    const size_t month = kMonths.find(date.substr(3, 3));
    const bool digits = (date[0] == ' ' || (date[0] >= '0' && date[0] <= '3')) && date[1] >= '0' && date[1] <= '9';
    if (digits && date[2] == ' ' && month != std::string_view::npos && month % 3 == 0) {
      const int day = (date[0] == ' ' ? 0 : date[0] - '0') * 10 + (date[1] - '0');
      // The day after; a day past the month's end stands for its first.
      if (day >= 1 && day <= 31) {
        start.month = static_cast<int>(month / 3) + 1;
        start.day = day + 1;
        if (start.day > 28) {
          start.day = 1;
          start.month = start.month % 12 + 1;
        }
      }
    }
    const size_t end = log.find_first_of("\r\n", lineStart);
    if (end == std::string_view::npos) break;
    lineStart = end + 1;
  }
  start.hour = static_cast<int>(log.size() % 24);
  return start;
}

// The day's run against the model of it, byte for byte, both ways: read
// from the first byte, as a pipe is, and from the end, as a plain file is
// (in pieces of a size taken from the input, and of the program's own).
void CompareDayWithModel(const kolv::BuildProfile& profile, std::string_view log) {
  const std::string_view build = profile.programName;
  const reference::LastDay lastDay{DayStartFor(log)};
  const reference::Outcome want = reference::Run(profile, log, kLogName, &lastDay).Go();
  const auto compare = [&](const std::string& way, int exitCode, const kolv::CapturedRun& got) {
    if (exitCode != want.exitCode)
      Fail(build, "-LASTDAY " + way + ": exit code " + std::to_string(exitCode) + ", the model ends with " +
                      std::to_string(want.exitCode));
    if (got.standardOutput != want.standardOutput)
      Fail(build, "-LASTDAY " + way + ": standard output " + Shown(got.standardOutput) + ", the model writes " +
                      Shown(want.standardOutput));
    if (got.standardError != want.standardError)
      Fail(build, "-LASTDAY " + way + ": standard error differs from the model's");
    if (got.report != want.report)
      Fail(build, "-LASTDAY " + way + ": report " + Shown(got.report) + ", the model writes " + Shown(want.report));
  };
  kolv::CapturedRun forwards;
  compare("from the first byte", kolv::RunOnMemory(profile, log, kLogName, forwards, &lastDay.start), forwards);
  for (const size_t pieceSize : {size_t{1} + log.size() % 97, kolv::kLogPieceSize}) {
    kolv::CapturedRun fromTheEnd;
    compare("from the end",
            kolv::RunDayOnMemoryFromTheEnd(profile, log, kLogName, fromTheEnd, lastDay.start, pieceSize), fromTheEnd);
  }
}

// The same log cut in pieces by threads side by side gives every byte the
// one reader gives: pieces of a size the input picks (from one byte to a few
// blocks), cut by one thread or by two.
void ComparePiecesWithOneReader(const kolv::BuildProfile& profile, std::string_view log, const Outcome& oneReader) {
  const std::string_view build = profile.programName;
  const size_t pieceSize = log.empty() ? 1 : 1 + static_cast<unsigned char>(log[0]) * log.size() % 9000;
  const int threads = 1 + static_cast<int>(log.size() % 2);
  kolv::CapturedRun got;
  const int exitCode = kolv::RunOnMemoryInPieces(profile, log, kLogName, pieceSize, threads, got);
  const std::string how = "in pieces of " + std::to_string(pieceSize) + " by " + std::to_string(threads) + ": ";
  if (exitCode != oneReader.exitCode) Fail(build, how + "exit code " + std::to_string(exitCode));
  if (got.standardOutput != oneReader.standardOutput) Fail(build, how + "standard output " + Shown(got.standardOutput));
  if (got.standardError != oneReader.standardError) Fail(build, how + "standard error differs");
  if (got.report != oneReader.report) Fail(build, how + "report differs");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view log(reinterpret_cast<const char*>(data), size);
  g_input = log;
  const Outcome dos = RunBuild(kolv::kDosProfile, log);
  const Outcome os2 = RunBuild(kolv::kOs2Profile, log);

  // Both builds read the same bytes the same way.
  std::string_view dosProgress = std::string_view(dos.standardOutput).substr(dos.standardOutput.find('\n') + 1);
  if (dos.exitCode == 205) dosProgress = dosProgress.substr(0, dosProgress.rfind("Runtime error"));
  const std::string_view os2Progress = std::string_view(os2.standardOutput).substr(os2.standardOutput.find('\n') + 1);
  if (dos.exitCode != 1 && os2.exitCode != 1) {
    if (dos.exitCode != os2.exitCode)
      Fail("both", "exit codes differ: DOS " + std::to_string(dos.exitCode) + ", OS/2 " + std::to_string(os2.exitCode));
    if (dosProgress != os2Progress) Fail("both", "progress lines differ");
  }
  if (os2.exitCode == 1 && dos.exitCode == 0) Fail("both", "OS/2 table full but DOS table not");
  if (dos.exitCode == 0 && os2.exitCode == 0 && !dos.parsed->addressesFused && !os2.parsed->addressesFused)
    CompareBuilds(dos, os2);
  CompareWithModel(kolv::kDosProfile, log, dos);
  CompareWithModel(kolv::kOs2Profile, log, os2);
  ComparePiecesWithOneReader(kolv::kDosProfile, log, dos);
  ComparePiecesWithOneReader(kolv::kOs2Profile, log, os2);
  CompareDayWithModel(kolv::kDosProfile, log);
  CompareDayWithModel(kolv::kOs2Profile, log);
  return 0;
}
