// The system's clock and its time zone, for the date filter of a run.
#pragma once

#include <cstdint>

namespace kolv {

// A date and time of day on a wall clock; month 1 to 12, day 1 to 31.
struct LocalTime {
  int year;
  int month;
  int day;
  int hour;
  int minute;
  int second;
  bool operator==(const LocalTime&) const = default;
};

// Now, in whole seconds since 1970-01-01 00:00:00 UTC (leap seconds not counted).
int64_t CurrentMoment();

// What the system's time zone shows at a moment: on POSIX systems the zone
// of TZ or of /etc/localtime, on Windows the zone the system is set to.
LocalTime SystemLocalTime(int64_t moment);

}  // namespace kolv
