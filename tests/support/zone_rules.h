// Time zones written out for the tests, to stand in for the system's zone
// on every platform: UTC, and Europe/Berlin as it has been since 1996.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/local_clock.h"

namespace kolv::test {

// The moment of a date and time of day in UTC.
inline int64_t Utc(int year, int month, int day, int hour, int minute, int second) {
  const std::chrono::sys_days date{std::chrono::year_month_day{std::chrono::year{year},
                                                               std::chrono::month{static_cast<unsigned>(month)},
                                                               std::chrono::day{static_cast<unsigned>(day)}}};
  return date.time_since_epoch().count() * 86400 + hour * 3600 + minute * 60 + second;
}

// The date and time of day of a count of seconds read as UTC.
inline LocalTime WallClock(int64_t secondsOnTheClock) {
  using namespace std::chrono;
  const sys_seconds wall{seconds{secondsOnTheClock}};
  const sys_days day = floor<days>(wall);
  const year_month_day date{day};
  const hh_mm_ss clock{wall - day};
  return {static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
          static_cast<int>(static_cast<unsigned>(date.day())), static_cast<int>(clock.hours().count()),
          static_cast<int>(clock.minutes().count()), static_cast<int>(clock.seconds().count())};
}

inline LocalTime UtcTime(int64_t moment) { return WallClock(moment); }

// Europe/Berlin: CET (UTC+1), and CEST (UTC+2) from the last Sunday of March
// 01:00 UTC to the last Sunday of October 01:00 UTC.
inline LocalTime BerlinTime(int64_t moment) {
  using namespace std::chrono;
  const sys_seconds utc{seconds{moment}};
  const std::chrono::year year = year_month_day{floor<days>(utc)}.year();
  const auto lastSundayAtOne = [year](std::chrono::month month) {
    return sys_seconds{sys_days{year / month / Sunday[last]}} + hours{1};
  };
  const bool summer = utc >= lastSundayAtOne(March) && utc < lastSundayAtOne(October);
  return WallClock(moment + (summer ? 7200 : 3600));
}

}  // namespace kolv::test
