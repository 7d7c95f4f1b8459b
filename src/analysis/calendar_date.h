// A date of the Gregorian calendar: the day a "-LASTDAY" report covers.
#pragma once

#include <string>

namespace kolv {

// Month 1 to 12, day 1 to 31.
struct CalendarDate {
  int year;
  int month;
  int day;
  bool operator==(const CalendarDate&) const = default;
};

// The day before a date.
CalendarDate DayBefore(const CalendarDate& date);

// "DD.MM.YYYY", as the report and the messages name a day.
std::string DayText(const CalendarDate& date);

}  // namespace kolv
