// The day a "-LASTDAY" run reports: yesterday, by the calendar of the run's
// start on the local clock. binkd stamps its lines with day, month and time
// of day but no year, so the lines analysed are the last stretch of lines
// of yesterday's date in the log, and only when that stretch is of this
// year.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "analysis/calendar_date.h"
#include "failure/run_ends.h"
#include "platform/local_clock.h"

namespace kolv {

class YesterdayStretch {
 public:
  // start: the run's start on the local clock, taken once.
  explicit YesterdayStretch(const LocalTime& start);

  // The day reported.
  const CalendarDate& Day() const { return yesterday_; }

  enum class LineRole : uint8_t {
    Passed,          // not analysed
    Analysed,        // analysed into the stretch gathered so far
    AnalysedAfresh,  // analysed after the figures gathered so far are dropped
  };
  // What becomes of the next line of the log, given the 15 characters that
  // follow its second (fewer on a shorter line). Every line is taken, in the
  // order of the log.
  LineRole Take(std::string_view dayAndTime);

  // Whether a line, given its first characters (at least 17 where it is
  // that long), is dated with none of the day before yesterday, yesterday
  // and today. Such a line ends every stretch in front of it: the lines
  // that stand all come behind the last of them.
  bool IsLineOfAnotherDay(std::string_view lineHead) const;

  // A run-time error met in a line of the stretch gathered so far: held
  // back until the stretch is known to stand, and forgotten when it is
  // dropped. The stretch's later lines need no analysis meanwhile.
  void HoldBack(RunError error) { heldBack_ = error; }
  bool HoldsBackAnError() const { return heldBack_.has_value(); }
  // Once the whole log has been taken: the error that ends the run, held
  // back from a stretch that stands.
  std::optional<RunError> ErrorOfTheDay() const { return Stands() ? heldBack_ : std::nullopt; }

  // Once the whole log has been taken: whether the figures gathered are
  // yesterday's. They are not when the stretch is stale, or when the log
  // ends on a line of today stamped more than an hour after the start,
  // which makes the whole log an earlier year's.
  bool Stands() const { return !stale_ && !endsLateToday_; }
  // Once the whole log has been taken: whether a line of yesterday stands,
  // counted or not. Without one, the day is missing from the log.
  bool HoldsTheDay() const { return gathered_ && Stands(); }

 private:
  enum class DayKind : uint8_t { Yesterday, DayBeforeYesterday, Today, Other };
  DayKind KindOf(int day, int month) const;

  CalendarDate today_;
  CalendarDate yesterday_;
  CalendarDate dayBeforeYesterday_;
  int startSecond_;        // of the day
  bool gathered_ = false;  // lines have been analysed into the stretch
  // A line of another day than yesterday and its neighbours came after the
  // stretch: the stretch is an earlier year's.
  bool stale_ = false;
  bool endsLateToday_ = false;  // so far the last dated line
  std::optional<RunError> heldBack_;
};

}  // namespace kolv
