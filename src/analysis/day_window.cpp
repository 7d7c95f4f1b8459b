// Which lines fall in the last 24 hours. Wall-clock time maps to moments only
// through the zone's own conversion, never by adding hours: a summer-time
// change makes the day 23 or 25 hours of wall clock long.
#include "analysis/day_window.h"

#include <chrono>

#include "log/binkd_line.h"

namespace kolv {
namespace {

constexpr int64_t kSecondsPerDay = 86400;

// Offsets from UTC lie between -12 and +14 hours, so the local date of a
// moment within a day before the start is at most 3 days from the start's
// local date. Dates farther away are out of the window without a conversion.
constexpr int64_t kDaysReach = 3;

// Days since 1970-01-01; a day past the month's end runs into the next month.
int64_t DayNumber(int year, int month, int day) {
  const std::chrono::sys_days first{std::chrono::year_month_day{
      std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)}, std::chrono::day{1}}};
  return first.time_since_epoch().count() + day - 1;
}

bool DateExists(int year, int month, int day) {
  if (day < 1 || day > 31) return false;
  return std::chrono::year_month_day{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                        std::chrono::day{static_cast<unsigned>(day)}}
      .ok();
}

// The wall clock read as if it were UTC.
int64_t SecondsOnTheClock(const LocalTime& local) {
  return DayNumber(local.year, local.month, local.day) * kSecondsPerDay + local.hour * 3600 + local.minute * 60 +
         local.second;
}

}  // namespace

std::optional<int64_t> MomentOf(const LocalTime& local, LocalTimeOf localTimeOf) {
  if (!DateExists(local.year, local.month, local.day)) return std::nullopt;
  const int64_t onTheClock = SecondsOnTheClock(local);
  // The moment lies within 14 hours of the clock's reading (offsets lie
  // between -12 and +14 hours); the offsets in force there are those seen
  // 26 hours before, at and 26 hours after it (a zone changes its offset at
  // most once within two days). Each offset gives a candidate, which counts
  // when the zone shows exactly this wall clock at it.
  constexpr int64_t kReach = 26 * 3600;
  std::optional<int64_t> earliest;
  for (const int64_t probe : {onTheClock - kReach, onTheClock, onTheClock + kReach}) {
    const int64_t offset = SecondsOnTheClock(localTimeOf(probe)) - probe;
    const int64_t candidate = onTheClock - offset;
    if (localTimeOf(candidate) == local && (!earliest || candidate < *earliest)) earliest = candidate;
  }
  return earliest;
}

DayWindow::DayWindow(int64_t start, LocalTimeOf localTimeOf) : start_(start), localTimeOf_(localTimeOf) {
  const LocalTime startLocal = localTimeOf(start);
  startYear_ = startLocal.year;
  startDay_ = DayNumber(startLocal.year, startLocal.month, startLocal.day);
}

bool DayWindow::Contains(std::string_view dayAndTime) {
  const std::optional<LineDate> date = ReadLineDate(dayAndTime);
  if (!date) return false;
  LocalTime local{startYear_, date->month, date->day, date->time.hours, date->time.minutes, date->time.seconds};
  // A date days after the start's would be after the start in the start's
  // year: it is of the year before.
  if (DayNumber(local.year, local.month, local.day) > startDay_ + kDaysReach) --local.year;
  if (!DateExists(local.year, local.month, local.day)) return false;
  const int64_t day = DayNumber(local.year, local.month, local.day);
  if (day < startDay_ - kDaysReach || day > startDay_ + kDaysReach) return false;
  const std::optional<int64_t> moment = MinuteMemoMomentOf(local);
  // A moment after the start in the start's year is of the year before, and
  // then a year too early.
  return moment && *moment <= start_ && *moment > start_ - kLength;
}

std::optional<int64_t> DayWindow::MinuteMemoMomentOf(const LocalTime& local) {
  LocalTime minute = local;
  minute.second = 0;
  if (!memo_.valid || !(memo_.minute == minute)) {
    LocalTime lastSecond = minute;
    lastSecond.second = 59;
    const std::optional<int64_t> first = MomentOf(minute, localTimeOf_);
    const std::optional<int64_t> last = MomentOf(lastSecond, localTimeOf_);
    memo_ = {minute, true, (!first && !last) || (first && last && *last == *first + 59), first};
  }
  if (!memo_.uniform) return MomentOf(local, localTimeOf_);
  if (!memo_.firstMoment) return std::nullopt;
  return *memo_.firstMoment + local.second;
}

}  // namespace kolv
