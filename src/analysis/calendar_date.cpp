// The Gregorian calendar, as far as the day before a date needs it: the
// lengths of the months and the leap years; and a day's text.
#include "analysis/calendar_date.h"

namespace kolv {
namespace {

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

std::string TwoDigits(int value) {
  return std::string{static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

}  // namespace

CalendarDate DayBefore(const CalendarDate& date) {
  if (date.day > 1) return {date.year, date.month, date.day - 1};
  if (date.month > 1) return {date.year, date.month - 1, DaysInMonth(date.year, date.month - 1)};
  return {date.year - 1, 12, 31};
}

std::string DayText(const CalendarDate& date) {
  return TwoDigits(date.day) + "." + TwoDigits(date.month) + "." + TwoDigits(date.year / 100) + TwoDigits(date.year);
}

}  // namespace kolv
