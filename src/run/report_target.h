// Whether an existing file may be replaced by a report: never the log being
// analysed, another binkd log or compressed data, so that a swapped command
// line cannot destroy a log.
#pragma once

#include <optional>
#include <string>

namespace kolv {

struct Refusal {
  std::string reason;  // words for a message
  // The file looks like a log (binkd lines, compressed data): most likely
  // the log and the report were named the other way round.
  bool looksLikeALog;
};

// Why the file reportName must not be replaced by a report on the log
// logName (empty: standard input); nothing when it may be replaced or does
// not exist.
std::optional<Refusal> WhyNotReplaceable(const std::string& reportName, const std::string& logName);

}  // namespace kolv
