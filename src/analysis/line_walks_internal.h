// The two halves of a line's analysis (log_analysis.cpp), which the
// analysis's files share:
// reading the walks of a line, which depends on nothing but the line, and
// counting them, which is done in the order of the log's lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "analysis/real6.h"
#include "analysis/traffic_figures.h"
#include "log/log_reader.h"
#include "log/node_address.h"
#include "numeric/extended.h"

namespace kolv {

enum class WalkKind : uint8_t { Call, Sent, Received };

// What one walk over a line found: the outgoing call or the file transfer
// it counts for the addressed node.
struct Walk {
  WalkKind kind;
  int32_t hour;  // transfers only
  int64_t size;
  Extended speed;
  NodeAddress address;
  int64_t key;
};

// The walks of one line, in the order they count (a line holds at most one
// call and two transfers).
struct LineWalks {
  Walk walk[3];
  size_t count = 0;
};

// The line is at most kMaxLineLength characters long and followed in memory
// by at least kScanSlack readable bytes.
void ReadLineWalks(std::string_view line, LineWalks& walks);

// A walk as it counts: a transfer's speed stored into its 6-byte real, or
// the mark that it cannot be, which stops the run where the walk counts.
struct CountedWalk {
  WalkKind kind;
  bool speedTooLarge;
  int32_t hour;
  int64_t size;
  Real6 speed;
  NodeAddress address;
  int64_t key;
};

CountedWalk StoreSpeed(const Walk& walk);

// Throws RunStop when the speed cannot be stored (before its node is looked
// up, as the line is read) or a count fails.
void CountWalk(const CountedWalk& walk, TrafficFigures& figures);

// The whole log's scan by one reader, from wherever the reader stands: the
// rest of a log whose pieces have ended.
void AnalyseRestOfLog(LogReader& reader, TrafficFigures& figures);

}  // namespace kolv
