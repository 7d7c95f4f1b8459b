// A progress sink that keeps every position the log reader reports, for
// tests that check when the reader reads its blocks.
#pragma once

#include <cstdint>
#include <vector>

#include "log/progress_sink.h"

namespace kolv::test {

struct RecordedProgress final : ProgressSink {
  void BlockRead(uint64_t bytesRead) override { positions.push_back(static_cast<long long>(bytesRead)); }
  std::vector<long long> positions;
};

}  // namespace kolv::test
