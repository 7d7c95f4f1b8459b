// Which lines a "-LASTDAY" run analyses. The only clock read is the start's
// local date and time; a line's date is compared by day and month alone, so
// a day of 23 or 25 hours is taken whole, whatever the clock did within it.
//
// What follows the stretch of yesterday's lines in a log tells its year. In
// the year of the run, only the day before yesterday (a process that
// stamped its line a moment before midnight and wrote it a moment after),
// yesterday and today come after it; after the stretch of an earlier year
// come that year's later days.
#include "analysis/yesterday_stretch.h"

#include <optional>

#include "log/binkd_line.h"

namespace kolv {
namespace {

constexpr int kSecondsPerHour = 3600;

int SecondOfDay(int hours, int minutes, int seconds) { return (hours * 60 + minutes) * 60 + seconds; }

}  // namespace

YesterdayStretch::YesterdayStretch(const LocalTime& start)
    : today_{start.year, start.month, start.day},
      yesterday_(DayBefore(today_)),
      dayBeforeYesterday_(DayBefore(yesterday_)),
      startSecond_(SecondOfDay(start.hour, start.minute, start.second)) {}

YesterdayStretch::DayKind YesterdayStretch::KindOf(int day, int month) const {
  auto is = [day, month](const CalendarDate& date) { return date.day == day && date.month == month; };
  if (is(yesterday_)) return DayKind::Yesterday;
  if (is(today_)) return DayKind::Today;
  if (is(dayBeforeYesterday_)) return DayKind::DayBeforeYesterday;
  return DayKind::Other;
}

// Behind such a line the outcome depends on the lines behind it alone:
// whatever came in front, the next line of yesterday starts the stretch
// afresh (the figures, and an error held back, go), without one the day
// has no line that stands, and the line itself, being no line of today,
// leaves the check of a late last line to the dated lines behind it. So a
// reading that starts right behind it gives the same report.
bool YesterdayStretch::IsLineOfAnotherDay(std::string_view lineHead) const {
  const std::optional<LineDate> date = ReadLineDate(DayAndTimeOf(lineHead));
  return date && KindOf(date->day, date->month) == DayKind::Other;
}

YesterdayStretch::LineRole YesterdayStretch::Take(std::string_view dayAndTime) {
  const std::optional<LineDate> date = ReadLineDate(dayAndTime);
  if (!date) return LineRole::Passed;
  const DayKind kind = KindOf(date->day, date->month);
  // binkd goes on writing while the log is read; and when summer time ends,
  // the hour after the start may already have been stamped once.
  endsLateToday_ = kind == DayKind::Today && SecondOfDay(date->time.hours, date->time.minutes, date->time.seconds) >
                                                 startSecond_ + kSecondsPerHour;
  switch (kind) {
    case DayKind::Yesterday: {
      const bool afresh = stale_;
      if (afresh) heldBack_.reset();
      stale_ = false;
      gathered_ = true;
      return afresh ? LineRole::AnalysedAfresh : LineRole::Analysed;
    }
    case DayKind::Other:
      if (gathered_) stale_ = true;
      return LineRole::Passed;
    case DayKind::DayBeforeYesterday:
    case DayKind::Today: return LineRole::Passed;
  }
  return LineRole::Passed;
}

}  // namespace kolv
