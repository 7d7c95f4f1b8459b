// The last 24 hours before the run's start: the lines a "-LASTDAY" run
// analyses. A binkd line carries its day, month and time of day on the local
// wall clock and no year; the window reads them through a time zone's
// conversion, given as a function so that any zone's rules can stand in for
// the system's.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/local_clock.h"

namespace kolv {

using LocalTimeOf = LocalTime (*)(int64_t moment);

// The moment a wall-clock time stands for: the earlier one when the time
// occurs twice (summer time ends), none when it does not occur (summer time
// begins, or a date such as 31 Apr).
std::optional<int64_t> MomentOf(const LocalTime& local, LocalTimeOf localTimeOf);

class DayWindow {
 public:
  static constexpr int64_t kLength = 86400;

  DayWindow(int64_t start, LocalTimeOf localTimeOf);

  // True when the text is "DD Mon HH:MM:SS" (ReadLineDate) of a moment m
  // with start - 24 h < m <= start. The year is the start's, or the year
  // before when the start's would put m after the start.
  bool Contains(std::string_view dayAndTime);

 private:
  // MomentOf, from a memo of the minute last asked for: lines come in the
  // order of time, many to a minute.
  std::optional<int64_t> MinuteMemoMomentOf(const LocalTime& local);

  int64_t start_;
  LocalTimeOf localTimeOf_;
  int startYear_;
  int64_t startDay_;  // days since 1970-01-01 of the start's local date

  struct MinuteMemo {
    LocalTime minute{};  // second 0
    bool valid = false;
    // The minute's 60 seconds are the 60 moments from firstMoment on, or
    // none of them occurs; otherwise a zone changes its offset within it.
    bool uniform = false;
    std::optional<int64_t> firstMoment;
  } memo_;
};

}  // namespace kolv
