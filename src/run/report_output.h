// Where the report goes, from the moment it is opened to its end: a named
// file, which takes the report's place only when the report is complete; or
// standard output, shared with the banner and the progress lines (in the
// tests' captured runs, a stream into memory of its own).
// The report output owns what it writes through; the run only opens it and
// ends it one of two ways.
#pragma once

#include <optional>
#include <string>

#include "failure/run_ends.h"
#include "platform/output_stream.h"
#include "platform/report_file.h"

namespace kolv {

class ReportOutput {
 public:
  // To the file of that name, the one opened: every message names it.
  explicit ReportOutput(std::string fileName);
  // To standard output, which the run has opened.
  explicit ReportOutput(OutputStream& standardOutput);
  ReportOutput(const ReportOutput&) = delete;
  ReportOutput& operator=(const ReportOutput&) = delete;
  ~ReportOutput() { Abandon(); }

  // Throws IoFailure (kExitCannotCreateReport) when the file cannot be written.
  void Open();
  OutputStream& Stream() { return *stream_; }
  // The stream the interrupt handler pushes out: the file's, still closed
  // until Open (and never opened for standard output).
  OutputStream& OwnStream() { return own_; }

  // What was written becomes the report: a file takes it in place of what
  // it held. Also after a run-time error, for the report as far as it got.
  // The failure to say when a byte of it was refused; the target then keeps
  // what it held.
  std::optional<IoFailure> Commit();
  // What was written is dropped; a file keeps what it held. Nothing once
  // committed.
  void Abandon();

 private:
  bool IsFile() const { return !fileName_.empty(); }

  std::string fileName_;  // empty: not a file
  std::string displayName_;
  OutputStream own_;
  OutputStream* stream_ = &own_;
  ReportFile file_;
};

}  // namespace kolv
