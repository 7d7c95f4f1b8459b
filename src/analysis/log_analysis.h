// The scan of the log: outgoing calls, files sent and files received become
// per-node figures and bytes per hour of day. No output besides the reader's.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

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

enum class WalkKind : uint8_t { Call, Sent, Received };

// What one walk over a line found: the outgoing call or the file transfer it
// counts for the addressed node.
struct Walk {
  WalkKind kind;
  int32_t hour;  // transfers only
  int64_t size;
  Real6 speed;
  NodeAddress address;
  int64_t key;
};

// The walks of one line, in the order they count (a line holds at most one
// call and two transfers). A run error met on the way (a speed that cannot
// be stored) ends the line: it is raised once the walks before it counted.
struct LineWalks {
  Walk walk[3];
  size_t count = 0;
  int stopError = 0;
};

// The reading of a line, which depends on nothing but the line, and the
// counting of what it found, which is done in the order of the lines. The
// line is at most kMaxLineLength characters long and followed in memory by
// at least kLineSlack readable bytes.
void ReadLineWalks(std::string_view line, LineWalks& walks);
// Throws RunStop where the reading met a run error, or a count fails.
void CountLineWalks(const LineWalks& walks, TrafficFigures& figures);
void CountWalk(const Walk& walk, TrafficFigures& figures);

// The place for a filter on the day of a line; it accepts every line.
bool AcceptLine(std::string_view dayAndTime, std::string_view upperParameters);

// One line as the log reader hands it out: a longer text is cut to
// kMaxLineLength characters, as the reader cuts it.
void AnalyseLine(std::string_view line, TrafficFigures& figures);
void AnalyseLog(LogReader& reader, TrafficFigures& figures, std::string_view upperParameters);

}  // namespace kolv
