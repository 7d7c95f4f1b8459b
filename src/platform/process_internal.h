// What the platform layer's own files share of the interrupt key: what its
// handler needs, copied into fixed storage once, before the handler is
// installed, so that the handler reads it without allocating or locking;
// and the file it removes, which the report file names. No other layer
// includes this (the layer check holds them to that).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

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

// From now on the interrupt key also removes the file at path (a report
// not yet complete), until KeepFileOnInterrupt.
void RemoveFileOnInterrupt(const std::string& path);
void KeepFileOnInterrupt();

}  // namespace kolv
