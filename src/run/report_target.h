// Whether an existing file may be replaced by a report: never the log being
// analysed, another binkd log or compressed data, so that a swapped command
// line cannot destroy a log.
#pragma once

#include <optional>
#include <string>

namespace kolv {

// Why the file reportName must not be replaced by a report on the log
// logName (empty: standard input), as words for a message; nothing when it
// may be replaced or does not exist.
std::optional<std::string> WhyNotReplaceable(const std::string& reportName, const std::string& logName);

}  // namespace kolv
