// The chart for counters that no small fixture log reaches: scales far
// past 2^28 bytes, where the row labels need more than 32 bits, and heights
// far below -2^31.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "platform/output_stream.h"
#include "platform/output_stream_testing.h"
#include "report/report.h"

namespace kolv {
namespace {

std::string ChartOf(const HourlyTraffic& hourly, TieRule ties) {
  std::string text;
  OutputStream out;
  OutputStreamTesting::OpenCapture(out, &text);
  WriteTrafficChart(out, hourly, ties);
  out.Close();
  return text;
}

// Row r (1 = top) of a chart whose only bar stands in one hour.
std::string Row(const std::string& label, int row, int barHour, int barHeight) {
  std::string line = std::string(label.size() < 8 ? 8 - label.size() : 0, ' ') + label + " \xB3";
  for (int hour = 0; hour < 24; ++hour) line.append(2, hour == barHour && barHeight >= 11 - row ? '\xB1' : '.');
  return line + "\r\n";
}

// The ten row lines of the chart text (lines 2 to 11).
std::string RowLines(const std::string& chart) {
  size_t start = chart.find("\r\n") + 2;
  size_t end = start;
  for (int i = 0; i < 10; ++i) end = chart.find("\r\n", end) + 2;
  return chart.substr(start, end - start);
}

struct WideScaleCase {
  const char* name;
  int64_t counter;      // in hour 5, all other hours 0
  int64_t kbPerRow;     // scale / 1024, worked out by hand
  int height;           // rows of the bar in hour 5
};

TEST(TrafficChart, LabelsStayExactForScalesFarBeyond32Bits) {
  const WideScaleCase cases[] = {
      // 2^62 / 10 = 4.6e17: 2^58 = 2.9e17 is too small, 2^59 = 5.8e17 fits; 2^62/2^59 = 8.
      {"2^62", int64_t{1} << 62, int64_t{1} << 49, 8},
      // (2^63 - 1) / 10 = 9.2e17: scale 2^60; the quotient 7.999.. rounds to 8.
      {"largest counter", std::numeric_limits<int64_t>::max(), int64_t{1} << 50, 8},
      // 10 x 2^28 + 1 bytes: just past a scale of 2^28, so 2^29 and a height of
      // 5.0000000019 -> 5.
      {"10 x 2^28 + 1", 10 * (int64_t{1} << 28) + 1, int64_t{1} << 19, 5},
  };
  for (const auto& c : cases) {
    HourlyTraffic hourly{};
    hourly[5] = c.counter;
    std::string expected;
    for (int row = 1; row <= 10; ++row) expected += Row(std::to_string((11 - row) * c.kbPerRow), row, 5, c.height);
    for (TieRule ties : {TieRule::HalfEven, TieRule::HalfAwayFromZero})
      EXPECT_EQ(RowLines(ChartOf(hourly, ties)), expected) << c.name;
  }
}

TEST(TrafficChart, HeightsFarBelowTheThirtyTwoBitRangeLeaveTheColumnEmpty) {
  // -3 x 2^41 / 1024 = -3 x 2^31, beyond a signed 32-bit height; the other
  // hours are 0, so the maximum is 0 and the scale 1024.
  HourlyTraffic hourly{};
  hourly[3] = -3 * (int64_t{1} << 41);
  hourly[4] = std::numeric_limits<int64_t>::min();
  std::string expected;
  for (int row = 1; row <= 10; ++row) expected += Row(std::to_string(11 - row), row, -1, 0);
  for (TieRule ties : {TieRule::HalfEven, TieRule::HalfAwayFromZero}) EXPECT_EQ(RowLines(ChartOf(hourly, ties)), expected);
}

}  // namespace
}  // namespace kolv
