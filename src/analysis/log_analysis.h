// The scan of the log: outgoing calls, files sent and files received become
// per-node figures and bytes per hour of day. No output besides the reader's.
#pragma once

#include <string_view>

#include "analysis/traffic_figures.h"
#include "analysis/yesterday_stretch.h"
#include "log/log_reader.h"

namespace kolv {

// One line as the log reader hands it out: a longer text is cut to
// kMaxLineLength characters, as the reader cuts it.
void AnalyseLine(std::string_view line, TrafficFigures& figures);
// yesterday: the day of a "-LASTDAY" run, which takes every line; nullptr
// for the whole log.
void AnalyseLog(LogReader& reader, TrafficFigures& figures, YesterdayStretch* yesterday);

}  // namespace kolv
