// Buffered output. Flushes run under a guard that keeps the interrupt
// handler waiting, so that it never sees a half-finished write and never
// writes a byte twice.
#include "platform/output_stream.h"

#include <cstring>

#include "platform/output_stream_testing.h"
#include "platform/system_io_internal.h"

namespace kolv {

OutputStream::~OutputStream() {
  if (IsOpen()) Close();
}

void OutputStream::Open(intptr_t handle, bool interactive) {
  handle_ = handle;
  interactive_ = interactive;
  failed_ = false;
  errorNumber_ = 0;
  capture_ = nullptr;
  lastWritten_ = 0;
  used_.store(0, std::memory_order_relaxed);
  state_.store(State::Open, std::memory_order_release);
}

void OutputStreamTesting::OpenCapture(OutputStream& stream, std::string* capture) {
  stream.Open(sysio::kNoHandle, false);
  stream.capture_ = capture;
}

void OutputStream::WriteOut(const char* data, size_t size) {
  if (failed_ || size == 0) return;
  if (capture_ != nullptr) {
    capture_->append(data, size);
    return;
  }
  if (!sysio::WriteAll(handle_, data, size, errorNumber_)) failed_ = true;
  lastWritten_ = data[size - 1];
}

void OutputStream::Write(std::string_view bytes) {
  if (!IsOpen() || failed_) return;
  size_t used = used_.load(std::memory_order_relaxed);
  if (used + bytes.size() > kCapacity) {
    Flush();
    used = 0;
    if (bytes.size() > kCapacity) {
      const sysio::OutputGuard guard;
      WriteOut(bytes.data(), bytes.size());
      return;
    }
  }
  std::memcpy(buffer_ + used, bytes.data(), bytes.size());
  // Publish the bytes only once they are in the buffer (to a signal handler,
  // or to a handler on another thread, as on Windows).
  used_.store(used + bytes.size(), std::memory_order_release);
}

void OutputStream::EndOpenTerminalLine() {
  // After a carriage return the cursor stands at the line's start: a line
  // feed alone moves it below the line, on every terminal and console.
  if (IsOpen() && TerminalLineOpen(used_.load(std::memory_order_relaxed))) Write("\n");
}

void OutputStream::FlushIfInteractive() {
  if (interactive_) Flush();
}

void OutputStream::Flush() {
  if (!IsOpen()) return;
  const sysio::OutputGuard guard;
  WriteOut(buffer_, used_.load(std::memory_order_relaxed));
  used_.store(0, std::memory_order_relaxed);
}

bool OutputStream::Close() {
  if (!IsOpen()) return !failed_;
  Flush();
  const sysio::OutputGuard guard;
  state_.store(State::Closed, std::memory_order_release);
  handle_ = sysio::kNoHandle;
  return !failed_;
}

void OutputStream::EmergencyClose() noexcept {
  if (state_.load(std::memory_order_acquire) != State::Open) return;
  int ignored = 0;
  const size_t used = used_.load(std::memory_order_acquire);
  const bool lineOpen = TerminalLineOpen(used);
  if (!failed_ && handle_ != sysio::kNoHandle) {
    sysio::WriteAll(handle_, buffer_, used, ignored);
    // The interrupt ends the run: its last progress line stays above what follows.
    if (lineOpen) sysio::WriteAll(handle_, "\n", 1, ignored);
  }
  used_.store(0, std::memory_order_relaxed);
  state_.store(State::Closed, std::memory_order_release);
}

}  // namespace kolv
