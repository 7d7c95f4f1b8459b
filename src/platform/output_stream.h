// Buffered byte output to a file (or into memory, for tests:
// output_stream_testing.h).
// Keeps the first write error and drops every later write, so that a report
// on a full disk ends where the disk filled and the run can say so.
// The buffer can be flushed from a signal handler: bytes already accepted
// reach the target exactly once.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kolv {

class OutputStream {
 public:
  OutputStream() = default;  // closed: every write does nothing
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;
  ~OutputStream();

  // Write to a system handle (a file descriptor, or a Windows handle),
  // which stays its owner's to close. interactive: flush at every
  // FlushIfInteractive(), so a terminal shows each progress line at once.
  void Open(intptr_t handle, bool interactive);

  void Write(std::string_view bytes);
  // On an interactive stream (a terminal), a line that a carriage return
  // left open is ended with a line feed, so that what comes next on the
  // terminal (the report, a message, the shell's prompt) begins below that
  // line instead of over it. Does nothing anywhere else.
  void EndOpenTerminalLine();
  void FlushIfInteractive();
  void Flush();
  // Flush and stop writing; false when any write failed.
  bool Close();

  bool IsOpen() const { return state_.load(std::memory_order_relaxed) != State::Closed; }
  bool Failed() const { return failed_; }
  int ErrorNumber() const { return errorNumber_; }

  // For the interrupt handler: push out what was accepted and stop writing,
  // using only calls fit for a signal handler.
  void EmergencyClose() noexcept;

 private:
  friend struct OutputStreamTesting;
  enum class State { Closed, Open };
  void WriteOut(const char* data, size_t size);
  // On a terminal, the last byte accepted is a carriage return: `used`
  // bytes in the buffer, or none and the last one written.
  bool TerminalLineOpen(size_t used) const {
    return interactive_ && (used > 0 ? buffer_[used - 1] : lastWritten_) == '\r';
  }

  static constexpr size_t kCapacity = 1 << 16;
  char buffer_[kCapacity];
  std::atomic<size_t> used_{0};
  std::atomic<State> state_{State::Closed};
  intptr_t handle_ = -1;
  bool interactive_ = false;
  char lastWritten_ = 0;  // the last byte handed to the system
  bool failed_ = false;
  int errorNumber_ = 0;
  std::string* capture_ = nullptr;
};

}  // namespace kolv
