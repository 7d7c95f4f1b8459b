// Recognising binkd's log lines by their first characters.
#include "log/binkd_line.h"

#include <algorithm>
#include <array>

namespace kolv {
namespace {

// Parses the date at the head of a log line in two ways. ReadLineDate takes characters from fixed
// places and returns values, while IsBinkdLogLine walks a Cursor along the line and answers only
// yes or no. Both rely on MonthNumber and ReadClockTime, so they accept the same months and times.
// HoldsBinkdLogLine repeats the line test at successive line starts.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Needs two characters already known to be digits; it checks neither length nor content.
int TwoDigits(std::string_view text) { return (text[0] - '0') * 10 + (text[1] - '0'); }

// A reading position in a line; every Take moves past what it took.
struct Cursor {
  std::string_view text;
  size_t at = 0;

  bool Take(std::string_view expected) {
    // A failed match leaves the position alone, and at never passes the text's end, so substr
    // cannot throw.
    if (text.substr(at, expected.size()) != expected) return false;
    at += expected.size();
    return true;
  }
  // Digits stay consumed even when there are too few of them.
  bool TakeDigits(size_t least, size_t most) {
    size_t count = 0;
    while (at < text.size() && count < most && IsDigit(text[at])) ++at, ++count;
    return count >= least;
  }
  bool TakeMonth() {
    if (MonthNumber(text.substr(at, 3)) == 0) return false;
    at += 3;
    return true;
  }
  bool TakeClockTime() {
    if (!ReadClockTime(text.substr(at, 8))) return false;
    at += 8;
    return true;
  }
};

}  // namespace

int MonthNumber(std::string_view name) {
  static constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (size_t i = 0; i < kMonths.size(); ++i) {
    if (name == kMonths[i]) return static_cast<int>(i) + 1;
  }
  return 0;
}

std::optional<ClockTime> ReadClockTime(std::string_view text) {
  if (text.size() != 8 || text[2] != ':' || text[5] != ':') return std::nullopt;
  static constexpr size_t kDigitPlaces[] = {0, 1, 3, 4, 6, 7};
  for (const size_t i : kDigitPlaces) {
    if (!IsDigit(text[i])) return std::nullopt;
  }
  const ClockTime time{TwoDigits(text.substr(0, 2)), TwoDigits(text.substr(3, 2)), TwoDigits(text.substr(6, 2))};
  if (time.hours > 23 || time.minutes > 59 || time.seconds > 59) return std::nullopt;
  return time;
}

std::optional<LineDate> ReadLineDate(std::string_view dayAndTime) {
  if (dayAndTime.size() != 15 || dayAndTime[2] != ' ' || dayAndTime[6] != ' ') return std::nullopt;
  const char tens = dayAndTime[0];
  if ((tens != ' ' && !IsDigit(tens)) || !IsDigit(dayAndTime[1])) return std::nullopt;
  const int month = MonthNumber(dayAndTime.substr(3, 3));
  const std::optional<ClockTime> time = ReadClockTime(dayAndTime.substr(7, 8));
  if (month == 0 || !time) return std::nullopt;
  // A blank counts as no tens: " 4" gives 4 and "14" gives 10 + 4, while "00" and "39" fail the
  // range check below.
  const int day = (tens == ' ' ? 0 : (tens - '0') * 10) + (dayAndTime[1] - '0');
  if (day < 1 || day > 31) return std::nullopt;
  return LineDate{day, month, *time};
}

bool IsBinkdLogLine(std::string_view line) {
  if (line.size() < 2 || line[0] == '\r' || line[0] == '\n' || line[1] != ' ') return false;
  Cursor cursor{line, 2};
  // The result is ignored because the second blank is optional.
  cursor.Take(" ");
  // The day's value is not checked here, so "99" passes.
  return cursor.TakeDigits(1, 2) && cursor.Take(" ") && cursor.TakeMonth() && cursor.Take(" ") &&
         cursor.TakeClockTime() && cursor.Take(" [") && cursor.TakeDigits(1, 20) && cursor.Take("]");
}

bool HoldsBinkdLogLine(std::string_view bytes, size_t window) {
  const size_t end = std::min(bytes.size(), window);
  for (size_t start = 0; start < end;) {
    if (IsBinkdLogLine(bytes.substr(start))) return true;
    const size_t lineEnd = bytes.find_first_of("\r\n", start);
    if (lineEnd == std::string_view::npos) break;
    // After CR LF the next start is the LF, which IsBinkdLogLine rejects, and the search moves on
    // by one byte.
    start = lineEnd + 1;
  }
  return false;
}

}  // namespace kolv
