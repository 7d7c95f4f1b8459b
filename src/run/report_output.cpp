// The report's output: a file written beside its target and renamed over it
// once complete, or standard output; every message names the file actually
// opened.
#include "run/report_output.h"

#include "platform/system_texts.h"

namespace kolv {

ReportOutput::ReportOutput(std::string fileName) : fileName_(std::move(fileName)), displayName_(QuotedName(fileName_)) {}

ReportOutput::ReportOutput(OutputStream& standardOutput) : displayName_("standard output"), stream_(&standardOutput) {}

void ReportOutput::Open() {
  if (!IsFile()) return;
  if (!file_.Open(fileName_)) {
    throw IoFailure{kExitCannotCreateReport,
                    "cannot create report " + displayName_ + ": " + SystemErrorText(file_.ErrorNumber())};
  }
  own_.Open(file_.Handle(), false);
}

std::optional<IoFailure> ReportOutput::Commit() {
  OutputStream& stream = *stream_;
  stream.Flush();
  bool written = !stream.Failed();
  int error = stream.ErrorNumber();
  if (stream_ == &own_) own_.Close();
  if (IsFile()) {
    if (!written) {
      file_.Abandon();
    } else if (!file_.Commit()) {
      written = false;
      error = file_.ErrorNumber();
    }
  }
  if (written) return std::nullopt;
  return IoFailure{kExitIoError, "cannot write report to " + displayName_ + ": " + SystemErrorText(error)};
}

void ReportOutput::Abandon() {
  if (stream_ == &own_) own_.Close();
  file_.Abandon();
}

}  // namespace kolv
