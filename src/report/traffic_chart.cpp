// The hourly traffic chart: ten rows, a scale of 1024 * 2^k bytes per row
// that doubles until the busiest hour fits, one double-width column per hour.
// Scale, labels and heights are 64-bit whole numbers, so the labels stay
// exact for any counter.
#include <array>

#include "report/report.h"
#include "report/report_line.h"
#include "report/report_texts.h"

namespace kolv {
namespace {

namespace texts = report_texts;

constexpr int kRows = 10;
constexpr int64_t kFirstScale = 1024;

int64_t LargestCounter(const HourlyTraffic& hourly) {
  int64_t largest = hourly[0];
  for (size_t h = 1; h < hourly.size(); ++h) {
    if (hourly[h] > largest) largest = hourly[h];
  }
  return largest;
}

// The smallest 1024 * 2^k with largest / scale <= 10, compared in the
// working precision. It stays below 2^61, so it never overflows.
int64_t ChartScale(int64_t largest) {
  int64_t scale = kFirstScale;
  while (Divide(ToExtended(largest), ToExtended(scale)) > ToExtended(kRows)) scale *= 2;
  return scale;
}

// The quotient is exact (the scale is a power of two); only the tie rule
// of the build decides halves. Heights of 0 or less draw nothing.
std::array<int64_t, 24> BarHeights(const HourlyTraffic& hourly, int64_t scale, TieRule ties) {
  std::array<int64_t, 24> heights{};
  for (size_t h = 0; h < hourly.size(); ++h)
    heights[h] = RoundToWhole(Divide(ToExtended(hourly[h]), ToExtended(scale)), ties);
  return heights;
}

}  // namespace

void WriteTrafficChart(OutputStream& out, const HourlyTraffic& hourly, TieRule ties) {
  const int64_t scale = ChartScale(LargestCounter(hourly));
  const std::array<int64_t, 24> heights = BarHeights(hourly, scale, ties);

  std::string line(texts::kChartTitle);
  EndLine(out, line);
  for (int row = 1; row <= kRows; ++row) {
    const int64_t rowHeight = kRows + 1 - row;
    // rowHeight * scale is below 2^64 for every scale; the label below 2^54.
    const uint64_t rowBytes = static_cast<uint64_t>(rowHeight) * static_cast<uint64_t>(scale);
    WriteWhole64(line, static_cast<int64_t>(rowBytes / 1024), 8);
    line += ' ';
    line += texts::kAxisChar;
    for (const int64_t height : heights) line.append(2, height >= rowHeight ? texts::kBarChar : texts::kEmptyCell);
    EndLine(out, line);
  }
  line = "       0 ";
  line += texts::kCornerChar;
  line.append(48, texts::kRuleChar);
  line += ' ';
  EndLine(out, line);
  line = texts::kHourTens;
  EndLine(out, line);
  line = texts::kHourUnits;
  EndLine(out, line);
}

}  // namespace kolv
