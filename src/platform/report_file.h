// The report file named on the command line. Before the run: whether an
// existing file may be replaced by a report at all. After the analysis: the
// report is written beside the target and takes its place only when it is
// complete, so that a failed or interrupted run keeps the previous report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace kolv {

// An existing regular file named as the report target, as found before the
// run; what makes it unfit to be replaced is judged above this layer.
struct ExistingTarget {
  bool isTheLog = false;  // the same file as the log (no name: standard input)
  std::string head;       // its first bytes, up to the number asked for
};

// Nothing when reportName is empty, names nothing, or names no regular file.
// logName empty: the log is standard input.
std::optional<ExistingTarget> InspectExistingTarget(const std::string& reportName, const std::string& logName,
                                                    size_t headSize);

// The target of one run. A regular file with one link, or a name that does
// not exist yet, is replaced by rename; any other target (a device, a pipe,
// a file with more links, one in another user's sticky folder, one whose
// folder takes no new file) is written in place, truncated when opened.
class ReportFile {
 public:
  ReportFile() = default;
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;
  ~ReportFile() { Abandon(); }

  // Opens the target for writing; false, with ErrorNumber() telling why,
  // when it cannot be written.
  bool Open(const std::string& name);
  // The system handle (a file descriptor, or a Windows handle) to write the
  // report to, while open. The report file closes it itself.
  intptr_t Handle() const { return handle_; }
  // Makes what was written the target's content: a replacement is synced,
  // given the target's permissions and renamed over it. False, with
  // ErrorNumber() telling why, when that fails; the replacement is then
  // removed.
  bool Commit();
  // Drops what was written: a replacement is removed, the target is left
  // as it was. Does nothing once committed.
  void Abandon();

  // The system's error number of the last Open or Commit that failed.
  int ErrorNumber() const { return errorNumber_; }

 private:
  bool OpenInPlace(const std::string& name);
  bool Refused(int error) {
    errorNumber_ = error;
    return false;
  }
  // -1 with the system's error set when no file can be created in the
  // folder. replacing: an existing target, whose attributes are kept.
  intptr_t CreateReplacement(const std::string& folder, bool replacing);

  intptr_t handle_ = -1;
  int errorNumber_ = 0;
  std::string finalPath_;      // what the replacement is renamed to
  std::string temporaryPath_;  // empty when writing in place
  std::string folder_;
  // What a replacement takes over from the target it replaces.
  bool keepAttributes_ = false;
  uint32_t mode_ = 0;  // permission bits
  uint32_t owner_ = 0;
  uint32_t group_ = 0;
};

}  // namespace kolv
