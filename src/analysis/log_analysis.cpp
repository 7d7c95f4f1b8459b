// The scan of the log by one reader: each line's walks are read and
// counted as the line is handed out (line_walks.cpp).
#include "analysis/log_analysis.h"

#include <string>

#include "analysis/line_walks_internal.h"

namespace kolv {
namespace {

// walks: room for what the line holds, kept from line to line.
void AnalyseReaderLine(std::string_view line, TrafficFigures& figures, LineWalks& walks) {
  ReadLineWalks(line, walks);
  for (size_t i = 0; i < walks.count; ++i) CountWalk(StoreSpeed(walks.walk[i]), figures);
}

// Every line is read: a line of any date may tell the year of the stretch
// gathered before it.
void AnalyseYesterday(LogReader& reader, TrafficFigures& figures, YesterdayStretch& yesterday) {
  LineWalks walks;
  while (!reader.LogAtEnd()) {
    const std::string_view line = reader.ReadLogLine();
    const std::string_view dayAndTime = line.size() > 2 ? line.substr(2, 15) : std::string_view{};
    switch (yesterday.Take(dayAndTime)) {
      case YesterdayStretch::LineRole::Passed: continue;
      case YesterdayStretch::LineRole::AnalysedAfresh: figures.Clear(); break;
      case YesterdayStretch::LineRole::Analysed: break;
    }
    AnalyseReaderLine(line, figures, walks);
  }
  if (!yesterday.Stands()) figures.Clear();
}

}  // namespace

void AnalyseLine(std::string_view line, TrafficFigures& figures) {
  line = line.substr(0, kMaxLineLength);
  std::string padded(line);
  padded.append(kScanSlack, '\0');
  LineWalks walks;
  AnalyseReaderLine(std::string_view(padded.data(), line.size()), figures, walks);
}

void AnalyseLog(LogReader& reader, TrafficFigures& figures, YesterdayStretch* yesterday) {
  if (yesterday != nullptr) {
    AnalyseYesterday(reader, figures, *yesterday);
    return;
  }
  LineWalks walks;
  for (;;) {
    // A line without a candidate text holds no marker (each marker holds
    // one), so no walk would count for it.
    reader.SkipLinesWithoutCandidates();
    if (reader.LogAtEnd()) break;
    AnalyseReaderLine(reader.ReadLogLine(), figures, walks);
  }
}

}  // namespace kolv
