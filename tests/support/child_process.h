// A built program started as a child process that the test steers while it
// runs: standard input is a pipe the test feeds piece by piece and may keep
// open (or any descriptor the test hands over), output is collected as it
// arrives, and the test can wait for a state of the child and signal it.
// RunProcess covers runs that need none of this.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/process_runner.h"

namespace kolv::test {

struct ChildOptions {
  // Handed to the child as its standard input when not negative; otherwise
  // standard input is a pipe written with Feed() and closed with CloseInput().
  // Descriptors the test keeps for itself should be opened with O_CLOEXEC,
  // or the program holds them too (a pipe's write end then never ends).
  int stdinFd = -1;
  // Handed to the child as its standard output when not negative (the test
  // reads the other end itself); otherwise output is collected in out().
  int stdoutFd = -1;
  std::string workDir;
  // When the test runs as root, the child gives up root for the user 65534
  // and the group `group` (65534 unless the test says otherwise), in no
  // other group, before it starts the program; otherwise it keeps the
  // caller's.
  bool unprivileged = false;
  unsigned group = 65534;
};

// While it lives, the programs the test starts may use one processor
// alone (they inherit the starting thread's processors), so that they read
// every log as one reader, as on a machine of one processor; with `one`
// false, nothing changes.
class OnOneProcessor {
 public:
  explicit OnOneProcessor(bool one) : pinned_(one && sched_getaffinity(0, sizeof saved_, &saved_) == 0) {
    if (!pinned_) return;
    cpu_set_t first;
    CPU_ZERO(&first);
    for (size_t cpu = 0; cpu < static_cast<size_t>(CPU_SETSIZE); ++cpu) {
      if (CPU_ISSET(cpu, &saved_)) {
        CPU_SET(cpu, &first);
        break;
      }
    }
    if (sched_setaffinity(0, sizeof first, &first) != 0) ADD_FAILURE() << "cannot pin the test to one processor";
  }
  ~OnOneProcessor() {
    if (pinned_) sched_setaffinity(0, sizeof saved_, &saved_);
  }
  OnOneProcessor(const OnOneProcessor&) = delete;
  OnOneProcessor& operator=(const OnOneProcessor&) = delete;

 private:
  cpu_set_t saved_{};
  bool pinned_;
};

inline ChildOptions Unprivileged() {
  ChildOptions options;
  options.unprivileged = true;
  return options;
}
inline ChildOptions StdinDescriptor(int fd) {
  ChildOptions options;
  options.stdinFd = fd;
  return options;
}

// A copy of the program that another user can run: the build may lie under
// a folder that only its owner may enter (a clone in /root, mode 0700).
inline std::string CopyForOtherUsers(const std::string& program, const ScratchDir& dir) {
  namespace fs = std::filesystem;
  fs::permissions(dir.path(), fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::add);
  const std::string copy = dir.File(fs::path(program).filename().string());
  fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
  fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  return copy;
}

class ChildProcess {
 public:
  ChildProcess(const std::string& program, const std::vector<std::string>& args, const ChildOptions& options = {}) {
    int inPipe[2] = {-1, -1}, outPipe[2], errPipe[2], statusPipe[2];
    // Every descriptor made here is closed on exec; the child's standard
    // descriptors are copies without that mark.
    if (options.stdinFd < 0 && pipe2(inPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0 || pipe2(statusPipe, O_CLOEXEC) != 0) {
      throw std::runtime_error("pipe");
    }
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      close(statusPipe[0]);
      auto fail = [&](int step) {
        const int report[2] = {step, errno};
        ssize_t ignored = write(statusPipe[1], report, sizeof report);
        (void)ignored;
        _exit(127);
      };
      // Copies above the standard descriptors first, so that none of them
      // is overwritten before it is copied (the test may run with a
      // standard descriptor closed, and a pipe then takes its number).
      const int in = fcntl(options.stdinFd >= 0 ? options.stdinFd : inPipe[0], F_DUPFD_CLOEXEC, 10);
      const int out = fcntl(options.stdoutFd >= 0 ? options.stdoutFd : outPipe[1], F_DUPFD_CLOEXEC, 10);
      const int err = fcntl(errPipe[1], F_DUPFD_CLOEXEC, 10);
      if (in < 0 || out < 0 || err < 0) fail(1);
      if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) fail(1);
      if (!options.workDir.empty() && chdir(options.workDir.c_str()) != 0) fail(2);
      if (options.unprivileged && geteuid() == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(options.group) != 0 || setuid(65534) != 0) fail(3);
      }
      if (access(program.c_str(), X_OK) != 0) fail(4);
      ExecProgram(program, args);
      fail(5);
    }
    close(statusPipe[1]);
    close(outPipe[1]);
    close(errPipe[1]);
    if (inPipe[0] >= 0) close(inPipe[0]);
    inFd_ = inPipe[1];
    outFd_ = outPipe[0];
    if (options.stdoutFd >= 0) {
      close(outFd_);
      outFd_ = -1;
    }
    errFd_ = errPipe[0];
    if (inFd_ >= 0) fcntl(inFd_, F_SETFL, O_NONBLOCK);
    int report[2] = {0, 0};
    ssize_t got;
    while ((got = read(statusPipe[0], report, sizeof report)) < 0 && errno == EINTR) {
    }
    close(statusPipe[0]);
    if (got > 0) {
      startError_ = "child could not start the program (step " + std::to_string(report[0]) +
                    "): " + std::strerror(report[1]);
      Finish();
    }
  }

  ~ChildProcess() {
    if (!finished_) {
      kill(pid_, SIGKILL);
      Finish();
    }
    for (auto& drain : drains_) close(drain.fd);
  }

  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Empty when the program was started; otherwise why it was not.
  const std::string& startError() const { return startError_; }
  pid_t pid() const { return pid_; }
  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }

  // Collects what arrives on fd into sink alongside standard output, until
  // the writer closes it. The object closes fd when it goes.
  void Drain(int fd, std::string* sink) {
    fcntl(fd, F_SETFL, O_NONBLOCK);
    drains_.push_back({fd, sink, true});
  }

  // Writes all bytes into the standard input pipe, collecting output meanwhile.
  void Feed(std::string_view bytes) {
    pending_.append(bytes);
    if (!PumpUntil([this] { return pending_.empty(); }, std::chrono::seconds(30))) {
      throw std::runtime_error("the program took no input for 30 s");
    }
  }

  void CloseInput() {
    if (inFd_ >= 0) close(inFd_);
    inFd_ = -1;
    pending_.clear();
  }

  // Collects output until done() holds or the time is up; false on time-out.
  bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      if (!PumpOnce(static_cast<int>(std::min<long long>(left.count(), 50)))) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    return true;
  }

  // The writing end of the standard input pipe the test feeds; -1 once closed.
  int inputFd() const { return inFd_; }
  void Signal(int signalNumber) { kill(pid_, signalNumber); }

  // Closes standard input, collects all output up to its end and waits for
  // the process to end.
  ProcessResult Finish() {
    if (finished_) return result_;
    CloseInput();
    while (outFd_ >= 0 || errFd_ >= 0 || AnyDrainOpen()) PumpOnce(-1);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    finished_ = true;
    result_.out = out_;
    result_.err = err_;
    if (WIFEXITED(status)) result_.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result_.signal = WTERMSIG(status);
    return result_;
  }

 private:
  struct DrainFd {
    int fd;
    std::string* sink;
    bool open;
  };

  bool AnyDrainOpen() const {
    for (const auto& drain : drains_) {
      if (drain.open) return true;
    }
    return false;
  }

  // One poll over every open descriptor; false when none was open.
  bool PumpOnce(int timeoutMs) {
    std::vector<pollfd> fds;
    std::vector<std::string*> sinks;
    if (outFd_ >= 0) fds.push_back({outFd_, POLLIN, 0}), sinks.push_back(&out_);
    if (errFd_ >= 0) fds.push_back({errFd_, POLLIN, 0}), sinks.push_back(&err_);
    for (auto& drain : drains_) {
      if (drain.open) fds.push_back({drain.fd, POLLIN, 0}), sinks.push_back(drain.sink);
    }
    const bool feeding = inFd_ >= 0 && !pending_.empty();
    if (feeding) fds.push_back({inFd_, POLLOUT, 0}), sinks.push_back(nullptr);
    if (fds.empty()) return false;
    const int ready = poll(fds.data(), fds.size(), timeoutMs);
    if (ready <= 0) return true;
    for (size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      const int fd = fds[i].fd;
      if (sinks[i] == nullptr) {
        const ssize_t written = write(fd, pending_.data(), pending_.size());
        if (written > 0) pending_.erase(0, static_cast<size_t>(written));
        if (written < 0 && errno != EAGAIN && errno != EINTR) CloseInput();
        continue;
      }
      char buffer[65536];
      const ssize_t got = read(fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(got));
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        Closed(fd);
      }
    }
    return true;
  }

  void Closed(int fd) {
    if (fd == outFd_) {
      close(outFd_);
      outFd_ = -1;
    } else if (fd == errFd_) {
      close(errFd_);
      errFd_ = -1;
    } else {
      for (auto& drain : drains_) {
        if (drain.fd == fd) drain.open = false;
      }
    }
  }

  pid_t pid_ = -1;
  int inFd_ = -1, outFd_ = -1, errFd_ = -1;
  std::vector<DrainFd> drains_;
  std::string pending_;
  std::string out_, err_;
  std::string startError_;
  bool finished_ = false;
  ProcessResult result_;
};

// Whether /proc shows system calls under this processor's numbers: under a
// user-mode emulator (a cross build's tests) it shows the host's calls, and
// the emulator's, whose numbers mean other calls here. Read while this very
// thread is in a read call, the file must name that call.
inline bool SystemCallNumbersAreOurOwn() {
  const int fd = open("/proc/self/syscall", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[64] = {};
  const long got = syscall(SYS_read, fd, text, sizeof text - 1);
  close(fd);
  return got > 0 && std::strtol(text, nullptr, 10) == SYS_read;
}

// Why /proc/<pid>/syscall cannot tell what the process waits for; empty
// when it can.
inline std::string WhySystemCallsAreHidden(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  std::string first;
  if (!(in >> first) || first.empty()) return "the system does not show what the program waits for";
  if (!SystemCallNumbersAreOurOwn()) {
    return "the programs run under an emulator: /proc shows the host's system calls, not the program's";
  }
  return {};
}

// Waits until the process sleeps in the given system call with the given
// first argument (a descriptor; -1 for any above standard error), as
// /proc/<pid>/syscall tells. Gives false on time-out and also where the
// system does not tell it.
inline bool WaitUntilBlockedIn(pid_t pid, long syscallNumber, long firstArgument,
                               std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  const std::string path = "/proc/" + std::to_string(pid) + "/syscall";
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(path);
    if (!in) return false;
    std::string number, argument;
    in >> number >> argument;
    if (number == std::to_string(syscallNumber) && argument.rfind("0x", 0) == 0) {
      const long value = std::stol(argument.substr(2), nullptr, 16);
      if (value == firstArgument || (firstArgument == -1 && value > 2)) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// Whether some thread of the process is blocked in the system call with this
// number and first argument, as /proc/<pid>/task/<tid>/syscall tells;
// mainThreadCall, when not negative, is the call the main thread must be
// blocked in at the same time. The answer must hold for several looks in a
// row, so that threads passing through the calls do not count. Gives false
// on time-out and also where the system does not tell it.
inline bool WaitUntilThreadsBlockedIn(pid_t pid, long syscallNumber, long firstArgument, long mainThreadCall,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  auto callOf = [](const std::string& path, long& number, long& argument) {
    std::ifstream in(path);
    std::string numberText, argumentText;
    if (!(in >> numberText >> argumentText) || argumentText.rfind("0x", 0) != 0) return false;
    if (numberText.empty() || numberText.find_first_not_of("0123456789") != std::string::npos) return false;
    number = std::stol(numberText);
    argument = std::stol(argumentText.substr(2), nullptr, 16);
    return true;
  };
  auto holds = [&] {
    const std::string task = "/proc/" + std::to_string(pid) + "/task";
    long number = 0, argument = 0;
    if (mainThreadCall >= 0 &&
        !(callOf(task + "/" + std::to_string(pid) + "/syscall", number, argument) && number == mainThreadCall)) {
      return false;
    }
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(task, error)) {
      if (callOf(entry.path().string() + "/syscall", number, argument) && number == syscallNumber &&
          argument == firstArgument) {
        return true;
      }
    }
    return false;
  };
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int looksInARow = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    looksInARow = holds() ? looksInARow + 1 : 0;
    if (looksInARow == 5) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// Whether every thread of the process sleeps (waits for a lock, a read or
// a condition), and has done so at five looks in a row: the program has
// done all it could with what it was given. False on time-out.
inline bool WaitUntilEveryThreadSleeps(pid_t pid, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  auto allSleep = [&] {
    std::error_code error;
    bool any = false;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
      std::ifstream in(entry.path().string() + "/stat");
      std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      const size_t name = stat.rfind(')');
      if (name == std::string::npos || name + 2 >= stat.size() || stat[name + 2] != 'S') return false;
      any = true;
    }
    return any;
  };
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (int looksInARow = 0; std::chrono::steady_clock::now() < deadline;) {
    looksInARow = allSleep() ? looksInARow + 1 : 0;
    if (looksInARow == 5) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// Whether the program has taken every byte of the pipe whose writing end is
// writeEnd and now waits for more, blocked reading standard input, with
// nothing else left to do: on one processor of a busy machine, the thread
// that analyses what was read may not have had its turn yet.
inline bool PipeDrainedAndReaderWaiting(int writeEnd, pid_t pid) {
  int unread = -1;
  return ioctl(writeEnd, FIONREAD, &unread) == 0 && unread == 0 &&
         WaitUntilThreadsBlockedIn(pid, SYS_read, 0, -1, std::chrono::milliseconds(20)) &&
         WaitUntilEveryThreadSleeps(pid, std::chrono::milliseconds(20));
}

// A run interrupted while it waits for more of a log in a pipe, or why
// that wait cannot be seen here.
struct InterruptedRun {
  std::string skipped;  // not empty: the test skips for this reason
  ProcessResult run;
};

// Starts the program with standard input from a pipe that holds `bytes`
// before it starts and stays open, and interrupts it (SIGINT) once it has
// taken every byte and waits for more.
inline void InterruptOnceThePipeIsDrained(const std::string& program, const std::vector<std::string>& args,
                                          std::string_view bytes, InterruptedRun& result) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  const int readEnd = fds[0];
  const int writeEnd = fds[1];
  ASSERT_EQ(write(writeEnd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ChildProcess child(program, args, StdinDescriptor(readEnd));
  close(readEnd);
  struct CloseAtEnd {
    int fd;
    ~CloseAtEnd() { close(fd); }
  } closeWriteEnd{writeEnd};
  ASSERT_EQ(child.startError(), "");
  result.skipped = WhySystemCallsAreHidden(child.pid());
  if (!result.skipped.empty()) return;
  ASSERT_TRUE(
      child.PumpUntil([&] { return PipeDrainedAndReaderWaiting(writeEnd, child.pid()); }, std::chrono::seconds(10)));
  child.Signal(SIGINT);
  result.run = child.Finish();
}

// Feeds bytes and waits until the program has taken them all and waits in
// read(0) for more, so that it surely meets an empty pipe before the log
// ends. Where /proc cannot tell what the program waits for (an emulator),
// only the emptied pipe is waited for. False on time-out.
inline bool FeedUntilTheProgramWaits(ChildProcess& child, std::string_view bytes) {
  child.Feed(bytes);
  const bool waitsShow = WhySystemCallsAreHidden(child.pid()).empty();
  return child.PumpUntil(
      [&] {
        if (waitsShow) return PipeDrainedAndReaderWaiting(child.inputFd(), child.pid());
        int unread = -1;
        return ioctl(child.inputFd(), FIONREAD, &unread) == 0 && unread == 0;
      },
      std::chrono::seconds(10));
}

inline bool InCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

// Why strace cannot hold the program at its system calls here, for the test
// to skip; empty when it can. Under an emulator strace and /proc see the
// emulator's calls. CI installs strace: there a missing one fails the test.
// The program run under strace needs ASAN_OPTIONS=detect_leaks=0 in a
// sanitizer build: the leak check cannot run beside a tracer.
inline std::string WhyStraceCannotHoldTheProgram(const std::string& program, const char* strace) {
  if (ProgramCommand(program).size() > 1) {
    return "the programs run under an emulator: strace and /proc see the emulator's system calls, not the program's";
  }
  if (access(strace, X_OK) != 0) {
    if (InCi()) ADD_FAILURE() << "strace is needed";
    return "strace is not installed";
  }
  return {};
}

}  // namespace kolv::test
