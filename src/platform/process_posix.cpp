// Standard streams, the interrupt key and the end of the process on POSIX
// systems, where the interrupt key is the signal SIGINT.
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cerrno>
#include <cstring>

#include "platform/process_internal.h"
#include "platform/system_io_internal.h"

namespace kolv {
namespace {

InterruptState interrupt;
// The file the interrupt removes: the path is complete before the flag is
// set, and the flag is cleared before the path changes.
char fileToRemove[PATH_MAX + 1];
volatile sig_atomic_t removeFile = 0;

extern "C" void OnInterrupt(int) {
  const int savedErrno = errno;
  interrupt.standardOutput->EmergencyClose();
  interrupt.reportOutput->EmergencyClose();
  if (removeFile != 0) unlink(fileToRemove);
  // WriteAll makes no call but write: safe in a signal handler.
  int ignored = 0;
  sysio::WriteAll(2, interrupt.message, interrupt.messageLength, ignored);
  errno = savedErrno;
  _exit(interrupt.exitCode);
}

}  // namespace

void UseFullPrecisionArithmetic() {}

CommandLine::CommandLine(int argc, char** argv, size_t /*limit*/) {
  for (int i = 0; i < argc; ++i) words_.emplace_back(argv[i] != nullptr ? argv[i] : "");
  for (std::string& word : words_) pointers_.push_back(word.data());
  pointers_.push_back(nullptr);
}

void KeepStandardStreamsBound() {
  for (int fd = 1; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
}

void OpenStandardOutput(OutputStream& out) { out.Open(1, isatty(1) == 1); }

void OpenStandardError(OutputStream& out) { out.Open(2, true); }

void InstallInterruptHandler(OutputStream& standardOutput, OutputStream& reportOutput,
                             const InterruptReaction& reaction) {
  interrupt.Remember(standardOutput, reportOutput, reaction);
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(SIGINT, &action, nullptr);
}

void RemoveFileOnInterrupt(const std::string& path) {
  removeFile = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (path.size() >= sizeof fileToRemove) return;
  std::memcpy(fileToRemove, path.c_str(), path.size() + 1);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  removeFile = 1;
}

void KeepFileOnInterrupt() {
  removeFile = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

void IgnoreBrokenPipes() { signal(SIGPIPE, SIG_IGN); }

}  // namespace kolv
