// The judgement on an existing report target, made from what the system
// says of it: the same file as the log, binkd lines near its start, or the
// signature of a compressed format, read by the rule the log reader uses.
#include "run/report_target.h"

#include "log/binkd_line.h"
#include "compression/decompression.h"
#include "platform/report_file.h"

namespace kolv {
namespace {

// Lines starting within this many bytes are looked at: a log can begin with
// blank lines, or with half a line that a rotation cut.
constexpr size_t kInspectedBytes = 4096;
// Enough past them to see the whole start of a line that begins near the end.
constexpr size_t kLongestLineStart = 64;

}  // namespace

std::optional<Refusal> WhyNotReplaceable(const std::string& reportName, const std::string& logName) {
  const auto target = InspectExistingTarget(reportName, logName, kInspectedBytes + kLongestLineStart);
  if (!target) return std::nullopt;
  if (target->isTheLog) return Refusal{"it is the log to be analysed", false};
  if (HoldsBinkdLogLine(target->head, kInspectedBytes)) return Refusal{"it holds binkd log lines", true};
  bool undecided = false;
  const auto* bytes = reinterpret_cast<const unsigned char*>(target->head.data());
  const CompressionFormat format = DetectCompression(bytes, target->head.size(), undecided);
  if (format != CompressionFormat::None) {
    return Refusal{"it holds " + std::string(FormatName(format)) + " compressed data", true};
  }
  return std::nullopt;
}

}  // namespace kolv
