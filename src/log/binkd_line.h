// What the start of a binkd log line looks like: a marker character, a
// blank, the day, the month, the time of day and the process id, as in
// "+ 14 Dec 00:00:02 [4711] BEGIN". The month names and the reading of the
// time of day are kept here once, for every reader of a line's date.
#pragma once

#include <optional>
#include <string_view>

#include "feed/log_block.h"

namespace kolv {

// 1 for "Jan" to 12 for "Dec", as binkd writes them; 0 for any other text.
int MonthNumber(std::string_view name);

struct ClockTime {
  int hours;
  int minutes;
  int seconds;
};

// "HH:MM:SS": hours 00 to 23, minutes and seconds 00 to 59.
std::optional<ClockTime> ReadClockTime(std::string_view text);

// A line's date without its year. The day is as written, 1 to 31: whether
// that day exists in its month depends on the year, which the line does not
// give.
struct LineDate {
  int day;
  int month;
  ClockTime time;
};

// Exactly the 15 characters "DD Mon HH:MM:SS" that follow a binkd line's
// marker and blank, the day as two digits or as a blank and a digit, from 1
// to 31. Unlike IsBinkdLogLine this reads fixed places and nothing else.
std::optional<LineDate> ReadLineDate(std::string_view dayAndTime);

// The 15 characters of a line that ReadLineDate reads, those behind its
// marker and blank (fewer on a shorter line).
inline std::string_view DayAndTimeOf(std::string_view line) {
  return line.size() > 2 ? line.substr(2, 15) : std::string_view{};
}
static_assert(kLineHeadSize == 2 + 15, "a line's head holds its marker, its blank and its day and time");

// True when the text begins as a binkd log line. The day may have one or two
// digits, after one blank or two: the test errs toward taking a line for
// binkd's.
bool IsBinkdLogLine(std::string_view line);

// True when a line that starts within the first `window` bytes (at byte 0 or
// after a CR or an LF) is a binkd log line. The bytes may run past the window
// so that a line starting near its end can still be recognised.
bool HoldsBinkdLogLine(std::string_view bytes, size_t window);

}  // namespace kolv
