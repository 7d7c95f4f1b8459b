// The scan of the log: outgoing calls, files sent and files received become
// per-node figures and bytes per hour of day. No output besides the reader's.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "analysis/node_table.h"
#include "analysis/yesterday_block.h"
#include "log/log_reader.h"

namespace kolv {

using HourlyTraffic = std::array<int64_t, 24>;

struct TrafficFigures {
  TrafficFigures(int32_t slotCount, bool narrowParts) : nodes(slotCount, narrowParts) {}
  NodeTable nodes;
  HourlyTraffic hourly{};
  // Walks that met a new address when every slot of the table was taken.
  int64_t walksLostToFullTable = 0;

  // Back to the figures of a log without counted lines.
  void Clear();
};

// One line as the log reader hands it out: a longer text is cut to
// kMaxLineLength characters, as the reader cuts it.
void AnalyseLine(std::string_view line, TrafficFigures& figures);
// yesterday: the day of a "-LASTDAY" run, which takes every line; nullptr
// for the whole log.
void AnalyseLog(LogReader& reader, TrafficFigures& figures, YesterdayBlock* yesterday);

}  // namespace kolv
