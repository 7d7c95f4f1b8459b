// What the interrupt handler of either system needs, copied into fixed
// storage once, before the handler is installed, so that the handler reads
// it without allocating or locking.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/output_stream.h"
#include "platform/process.h"

namespace kolv {

struct InterruptState {
  OutputStream* standardOutput = nullptr;
  OutputStream* reportOutput = nullptr;
  char message[128] = {};
  size_t messageLength = 0;
  int exitCode = 0;

  void Remember(OutputStream& standardOutputStream, OutputStream& reportOutputStream,
                const InterruptReaction& reaction) {
    standardOutput = &standardOutputStream;
    reportOutput = &reportOutputStream;
    messageLength = std::min(reaction.message.size(), sizeof message);
    std::memcpy(message, reaction.message.data(), messageLength);
    exitCode = reaction.exitCode;
  }
};

}  // namespace kolv
