// The day before a date, across the ends of months and years and the leap
// years of the Gregorian calendar.
#include "analysis/calendar_date.h"

#include <gtest/gtest.h>

namespace kolv {
namespace {

TEST(CalendarDate, DayBeforeFollowsTheCalendar) {
  struct Case {
    CalendarDate date;
    CalendarDate before;
  };
  const Case cases[] = {
      {{2026, 12, 18}, {2026, 12, 17}},
      // The first of every month of a common year and of a leap year.
      {{2026, 1, 1}, {2025, 12, 31}},
      {{2026, 2, 1}, {2026, 1, 31}},
      {{2026, 3, 1}, {2026, 2, 28}},
      {{2026, 4, 1}, {2026, 3, 31}},
      {{2026, 5, 1}, {2026, 4, 30}},
      {{2026, 6, 1}, {2026, 5, 31}},
      {{2026, 7, 1}, {2026, 6, 30}},
      {{2026, 8, 1}, {2026, 7, 31}},
      {{2026, 9, 1}, {2026, 8, 31}},
      {{2026, 10, 1}, {2026, 9, 30}},
      {{2026, 11, 1}, {2026, 10, 31}},
      {{2026, 12, 1}, {2026, 11, 30}},
      {{2028, 1, 1}, {2027, 12, 31}},
      {{2028, 2, 1}, {2028, 1, 31}},
      {{2028, 3, 1}, {2028, 2, 29}},
      {{2028, 4, 1}, {2028, 3, 31}},
      {{2028, 5, 1}, {2028, 4, 30}},
      {{2028, 6, 1}, {2028, 5, 31}},
      {{2028, 7, 1}, {2028, 6, 30}},
      {{2028, 8, 1}, {2028, 7, 31}},
      {{2028, 9, 1}, {2028, 8, 31}},
      {{2028, 10, 1}, {2028, 9, 30}},
      {{2028, 11, 1}, {2028, 10, 31}},
      {{2028, 12, 1}, {2028, 11, 30}},
      // Centuries: leap only every fourth.
      {{2000, 3, 1}, {2000, 2, 29}},
      {{2100, 3, 1}, {2100, 2, 28}},
  };
  for (const Case& c : cases) {
    const CalendarDate got = DayBefore(c.date);
    EXPECT_EQ(got, c.before) << c.date.year << "-" << c.date.month << "-" << c.date.day << " gave " << got.year << "-"
                             << got.month << "-" << got.day;
  }
}

}  // namespace
}  // namespace kolv
