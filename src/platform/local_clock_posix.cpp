// The clock and the time zone through the C library.
#include "platform/local_clock.h"

#include <ctime>

namespace kolv {

int64_t CurrentMoment() { return static_cast<int64_t>(std::time(nullptr)); }

LocalTime SystemLocalTime(int64_t moment) {
  // localtime_r need not read TZ by itself.
  static const bool zoneRead = (tzset(), true);
  (void)zoneRead;
  const auto time = static_cast<std::time_t>(moment);
  std::tm fields{};
  localtime_r(&time, &fields);
  return {fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec};
}

}  // namespace kolv
