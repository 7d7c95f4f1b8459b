// Buffered output. Flushes run with the interrupt key blocked, so that the
// interrupt handler never sees a half-finished write and never writes a byte
// twice.
#include "platform/output_stream.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kolv {
namespace {

class InterruptBlock {
 public:
  InterruptBlock() {
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    sigprocmask(SIG_BLOCK, &interrupt, &previous_);
  }
  ~InterruptBlock() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  InterruptBlock(const InterruptBlock&) = delete;
  InterruptBlock& operator=(const InterruptBlock&) = delete;

 private:
  sigset_t previous_;
};

// write() until done; false with errno set on failure. Async-signal-safe.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

}  // namespace

OutputStream::~OutputStream() {
  if (IsOpen()) Close();
}

void OutputStream::Open(int fd, bool ownFd, bool interactive) {
  fd_ = fd;
  ownFd_ = ownFd;
  interactive_ = interactive;
  failed_ = false;
  errorNumber_ = 0;
  capture_ = nullptr;
  used_.store(0, std::memory_order_relaxed);
  state_.store(State::Open, std::memory_order_release);
}

void OutputStream::OpenCapture(std::string* capture) {
  Open(-1, false, false);
  capture_ = capture;
}

void OutputStream::WriteOut(const char* data, size_t size) {
  if (failed_ || size == 0) return;
  if (capture_ != nullptr) {
    capture_->append(data, size);
    return;
  }
  if (!WriteAll(fd_, data, size)) {
    failed_ = true;
    errorNumber_ = errno;
  }
}

void OutputStream::Write(std::string_view bytes) {
  if (!IsOpen() || failed_) return;
  size_t used = used_.load(std::memory_order_relaxed);
  if (used + bytes.size() > kCapacity) {
    Flush();
    used = 0;
    if (bytes.size() > kCapacity) {
      InterruptBlock block;
      WriteOut(bytes.data(), bytes.size());
      return;
    }
  }
  std::memcpy(buffer_ + used, bytes.data(), bytes.size());
  // Publish the bytes only once they are in the buffer.
  std::atomic_signal_fence(std::memory_order_release);
  used_.store(used + bytes.size(), std::memory_order_relaxed);
}

void OutputStream::FlushIfInteractive() {
  if (interactive_) Flush();
}

void OutputStream::Flush() {
  if (!IsOpen()) return;
  InterruptBlock block;
  WriteOut(buffer_, used_.load(std::memory_order_relaxed));
  used_.store(0, std::memory_order_relaxed);
}

bool OutputStream::Close() {
  if (!IsOpen()) return !failed_;
  Flush();
  InterruptBlock block;
  if (ownFd_ && fd_ >= 0) {
    if (close(fd_) != 0 && !failed_) {
      failed_ = true;
      errorNumber_ = errno;
    }
  }
  state_.store(State::Closed, std::memory_order_release);
  fd_ = -1;
  return !failed_;
}

void OutputStream::EmergencyClose() noexcept {
  if (state_.load(std::memory_order_acquire) != State::Open) return;
  std::atomic_signal_fence(std::memory_order_acquire);
  if (!failed_ && fd_ >= 0) WriteAll(fd_, buffer_, used_.load(std::memory_order_relaxed));
  used_.store(0, std::memory_order_relaxed);
  if (ownFd_ && fd_ >= 0) close(fd_);
  state_.store(State::Closed, std::memory_order_release);
}

}  // namespace kolv
