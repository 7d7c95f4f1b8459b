// Where the log reader reports how far it has read. The reader only hands
// the position over; what a person sees of it is the receiver's business
// (the run shows it on standard output).
#pragma once

#include <cstdint>

namespace kolv {

class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  // A block has been read: bytesRead is how many bytes the log source has
  // delivered so far.
  virtual void BlockRead(uint64_t bytesRead) = 0;
};

}  // namespace kolv
