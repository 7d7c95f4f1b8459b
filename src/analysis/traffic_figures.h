// The figures the analysis gathers and the report is made of: per node, and
// bytes per hour of day.
#pragma once

#include <array>
#include <cstdint>

#include "analysis/node_table.h"

namespace kolv {

using HourlyTraffic = std::array<int64_t, 24>;

struct TrafficFigures {
  TrafficFigures(int32_t slotCount, bool narrowParts) : nodes(slotCount, narrowParts) {}
  NodeTable nodes;
  HourlyTraffic hourly{};
  // Walks that met a new address when every slot of the table was taken.
  int64_t walksLostToFullTable = 0;

  // Back to the figures of a log without counted lines.
  void Clear() {
    nodes.Clear();
    hourly = {};
    walksLostToFullTable = 0;
  }
};

}  // namespace kolv
