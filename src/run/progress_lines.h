// The reader's progress as the run shows it on standard output: after every
// block read, "N bytes analyzed..." and a carriage return, so that on a
// terminal each line takes the place of the one before, and is shown at once.
#pragma once

#include <cstdint>

#include "log/progress_sink.h"
#include "platform/output_stream.h"

namespace kolv {

class ProgressLines final : public ProgressSink {
 public:
  explicit ProgressLines(OutputStream& out) : out_(out) {}
  void BlockRead(uint64_t bytesRead) override;

 private:
  OutputStream& out_;
};

}  // namespace kolv
