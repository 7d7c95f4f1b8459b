// The scan of the log: outgoing calls, files sent and files received become
// per-node figures and bytes per hour of day. No output besides the reader's.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "analysis/day_window.h"
#include "analysis/node_table.h"
#include "log/log_reader.h"

namespace kolv {

using HourlyTraffic = std::array<int64_t, 24>;

struct TrafficFigures {
  TrafficFigures(int32_t slotCount, bool narrowParts) : nodes(slotCount, narrowParts) {}
  NodeTable nodes;
  HourlyTraffic hourly{};
  // Walks that met a new address when every slot of the table was taken.
  int64_t walksLostToFullTable = 0;
};

// Whether a line is analysed, from the 15 characters that follow its third
// (fewer on a shorter line): every line without a window, with one the
// lines whose day and time fall in it.
bool AcceptLine(std::string_view dayAndTime, DayWindow* lastDay);

// One line as the log reader hands it out: a longer text is cut to
// kMaxLineLength characters, as the reader cuts it.
void AnalyseLine(std::string_view line, TrafficFigures& figures);
// lastDay: the window of a "-LASTDAY" run, nullptr for the whole log.
void AnalyseLog(LogReader& reader, TrafficFigures& figures, DayWindow* lastDay);

}  // namespace kolv
