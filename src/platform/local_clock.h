// The system's clock read on the local wall clock, for the day a report
// covers.
#pragma once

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

// Now, as the system's time zone shows it: on POSIX systems the zone of TZ
// or of /etc/localtime, on Windows the zone the system is set to.
LocalTime CurrentLocalTime();

}  // namespace kolv
