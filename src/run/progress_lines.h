// The reader's progress as the run shows it on standard output: after every
// block read, "N bytes analyzed..." and a carriage return, so that on a
// terminal each line takes the place of the one before, and is shown at once.
// When the reading ends, however it ends, a terminal's cursor goes below the
// last line, which then stays readable; a file or a pipe gets the lines
// alone, as the classic programs wrote them.
#pragma once

#include <cstdint>

#include "log/progress_sink.h"
#include "platform/output_stream.h"

namespace kolv {

class ProgressLines final : public ProgressSink {
 public:
  explicit ProgressLines(OutputStream& out) : out_(out) {}
  ~ProgressLines() override;
  ProgressLines(const ProgressLines&) = delete;
  ProgressLines& operator=(const ProgressLines&) = delete;
  void BlockRead(uint64_t bytesRead) override;

 private:
  OutputStream& out_;
};

}  // namespace kolv
