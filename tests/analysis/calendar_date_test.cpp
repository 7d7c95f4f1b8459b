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
      {{2026, 12, 18}, {2026, 12, 17}}, {{2027, 1, 1}, {2026, 12, 31}}, {{2026, 5, 1}, {2026, 4, 30}},
      {{2026, 3, 1}, {2026, 2, 28}},    {{2028, 3, 1}, {2028, 2, 29}},  {{2000, 3, 1}, {2000, 2, 29}},
      {{2100, 3, 1}, {2100, 2, 28}},    {{2026, 8, 1}, {2026, 7, 31}},  {{2026, 10, 1}, {2026, 9, 30}},
  };
  for (const Case& c : cases) {
    const CalendarDate got = DayBefore(c.date);
    EXPECT_EQ(got, c.before) << c.date.year << "-" << c.date.month << "-" << c.date.day << " gave " << got.year << "-"
                             << got.month << "-" << got.day;
  }
}

}  // namespace
}  // namespace kolv
