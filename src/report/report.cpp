// The report body: node lines with separators between nets, the totals and
// the mean effective speed. Each line is assembled and then written whole.
#include "report/report.h"

#include "numeric/wrapping.h"
#include "report/report_line.h"
#include "report/report_texts.h"

namespace kolv {
namespace {

namespace texts = report_texts;

// Prints the report from finished tallies in one pass, from the greeting down to the signature.
// WriteReport walks the node table in slot order and gathers the byte totals and the sum of speeds
// as it prints, so the total lines can only follow that loop. The helpers each build one line and
// hand it to EndLine. Nothing here sorts: nodes of one net must already stand together, because a
// separator goes wherever two neighbours differ in zone or net.
constexpr size_t kRuleLength = 58;
constexpr size_t kAddressWidth = 13;

void WriteLine(OutputStream& out, std::string_view text) {
  std::string line(text);
  EndLine(out, line);
}

std::string FormatAddress(int32_t zone, int32_t net, int32_t node, int32_t point) {
  std::string text = WholeToText(zone) + ":" + WholeToText(net) + "/" + WholeToText(node) + "." + WholeToText(point);
  // "2:5020/1.0" has 10 characters and gets 3 spaces; an address longer than 13 is kept whole and
  // pushes its columns to the right.
  if (text.size() < kAddressWidth) text.append(kAddressWidth - text.size(), ' ');
  return text;
}

void WriteNodeLine(OutputStream& out, const NodeTally& n) {
  const int32_t files = WrappingAdd(n.receivedFiles, n.sentFiles);
  // The mark takes the place of the leading space, so the columns stay aligned for a node with no
  // files either way.
  std::string line(1, files == 0 ? '>' : ' ');
  line += FormatAddress(n.zone, n.net, n.node, n.point);
  WriteWhole64(line, DivideBy1024(n.sentBytes), 8);
  line += texts::kKilobytes;
  WriteWhole64(line, DivideBy1024(n.receivedBytes), 8);
  line += texts::kKilobytes;
  WriteWhole(line, files, 8);
  WriteFixed(line, ToExtended(n.meanCps), 9, 0);
  WriteWhole(line, n.calls, 7);
  EndLine(out, line);
}

// "Анализ файла binkd.log", and with a day "Анализ файла binkd.log за 17.12.2026";
// without a log name "Анализ файла за 17.12.2026".
std::string AnalysisLine(std::string_view logName, const CalendarDate* day) {
  std::string line = std::string(texts::kAnalysisOf) + std::string(logName);
  if (day == nullptr) return line;
  // Only a name needs this space; without one, the day follows the opening words directly.
  if (!logName.empty()) line += ' ';
  line += texts::kForDay;
  line += DayText(*day);
  return line;
}

// A null next means the last node, which gets no separator before the closing rule. The zone
// counts as well: 3:5020 after 2:5020 starts a new net.
bool StartsNewNet(const NodeTally& previous, const NodeTally* next) {
  return next != nullptr && (next->zone != previous.zone || next->net != previous.net);
}

void WriteTotal(OutputStream& out, std::string_view title, int64_t bytes) {
  std::string line(title);
  // Bytes are summed first and divided once, so the total may differ from the sum of the kilobytes
  // in the node lines: two nodes of 1536 bytes make exactly 3.
  WriteWhole64(line, DivideBy1024(bytes), 6);
  line += texts::kKilobytes;
  EndLine(out, line);
}

void WriteMeanSpeed(OutputStream& out, const Real6& speedSum, int32_t nodeCount) {
  std::string line(texts::kMeanSpeed);
  // A plain mean over nodes, not weighted by calls or bytes: speeds of 1000 and 3000 give 2000.00.
  // With no nodes the division is skipped and a whole 0 is printed.
  if (nodeCount > 0) {
    WriteFixed(line, Divide(ToExtended(speedSum), ToExtended(nodeCount)), 8, 2);
  } else {
    WriteWhole(line, 0, 6);
  }
  line += texts::kCps;
  EndLine(out, line);
}

}  // namespace

void WriteReport(OutputStream& out, const TrafficFigures& figures, std::string_view logName, const ReportStyle& style,
                 const CalendarDate* day) {
  const std::string rule(kRuleLength, texts::kRuleChar);
  WriteLine(out, texts::kGreeting);
  WriteLine(out, "");
  WriteLine(out, AnalysisLine(logName, day));
  WriteLine(out, rule);
  WriteLine(out, texts::kColumnHeader);
  WriteLine(out, rule);

  const NodeTable& table = figures.nodes;
  int64_t sentTotal = 0;
  int64_t receivedTotal = 0;
  Real6 speedSum{};
  // Slots count from 1, and a null slot ends the walk; an empty table skips the loop.
  int32_t slot = 1;
  for (const NodeTally* node = table.Slot(slot); node != nullptr;) {
    WriteNodeLine(out, *node);
    sentTotal = WrappingAdd(sentTotal, node->sentBytes);
    receivedTotal = WrappingAdd(receivedTotal, node->receivedBytes);
    // Both convert exactly; the sum rounds once in the working precision and
    // once more when stored back as a 6-byte real.
    speedSum = StoreReal6(Add(ToExtended(speedSum), ToExtended(node->meanCps)));
    // The next node is fetched while the current one is still at hand, since the separator depends
    // on both.
    const NodeTally* next = table.Slot(++slot);
    if (StartsNewNet(*node, next)) WriteLine(out, texts::kNetSeparator);
    node = next;
  }

  WriteLine(out, rule);
  WriteTotal(out, texts::kSentTotal, sentTotal);
  WriteTotal(out, texts::kReceivedTotal, receivedTotal);
  // slot stands one past the last node here: after 3 nodes it is 4, and for an empty table still
  // 1, which gives a count of 0.
  WriteMeanSpeed(out, speedSum, slot - 1);
  WriteLine(out, "");
  WriteTrafficChart(out, figures.hourly, style.chartTies);
  WriteLine(out, "");
  WriteLine(out, texts::kClosing);
  WriteLine(out, "");
  WriteLine(out, style.signature);
}

}  // namespace kolv
