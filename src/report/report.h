// The traffic report: greeting, the log's name, one line per node sorted by
// address, totals, mean effective speed, the hourly chart and the signature.
// Code page 866 texts, CR LF line ends. Reads the figures, changes nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "analysis/calendar_date.h"
#include "analysis/traffic_figures.h"
#include "platform/output_stream.h"
#include "text/number_text.h"

namespace kolv {

struct ReportStyle {
  std::string signature;  // "  Kolvenath/BINKD " and the program's label
  TieRule chartTies;
};

// day: the day the figures cover, named after the log's name; nullptr for
// the whole log.
void WriteReport(OutputStream& out, const TrafficFigures& figures, std::string_view logName,
                 const ReportStyle& style, const CalendarDate* day = nullptr);
void WriteTrafficChart(OutputStream& out, const HourlyTraffic& hourly, TieRule ties);

}  // namespace kolv
