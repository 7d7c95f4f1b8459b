// What the platform layer's own files share of the system services: the
// standard handles, the writes that the interrupt handler may make too, and
// the guard that keeps it from seeing a write half done. No other layer
// includes this (the layer check holds them to that).
#pragma once

#include <cstddef>

#include "platform/system_io.h"

namespace kolv::sysio {

// 0 standard input, 1 standard output, 2 standard error.
Handle StandardHandle(int number);

// Every byte, or false with error set. Fit for the interrupt path.
bool WriteAll(Handle handle, const char* data, size_t size, int& error);

// While a guard lives, the interrupt handler waits: it never sees a write
// half done, so no byte is written twice or out of order.
class OutputGuard {
 public:
  OutputGuard();
  ~OutputGuard();
  OutputGuard(const OutputGuard&) = delete;
  OutputGuard& operator=(const OutputGuard&) = delete;

 private:
  alignas(16) unsigned char saved_[256];
};

}  // namespace kolv::sysio
