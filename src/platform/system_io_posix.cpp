// System services on POSIX systems: file descriptors, and the interrupt key
// as SIGINT, blocked while a write is under way.
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/system_io_internal.h"

namespace kolv::sysio {
namespace {

// Wraps the system calls on one descriptor: OpenLog yields it, the read functions and FileSize use
// it, and CloseHandle ends it. A failing call hands its errno value back in error, which success
// leaves untouched. Reads and writes start again after EINTR, so a signal caught in the middle is
// not taken for a failure. Signal masks link the last two parts: StartThread gives a new thread a
// fully blocked mask, and OutputGuard holds SIGINT back in the thread that creates it.
constexpr int kPipeSize = 1 << 20;

int Fd(Handle handle) { return static_cast<int>(handle); }

}  // namespace

Handle StandardHandle(int number) { return number; }

ptrdiff_t ReadSome(Handle handle, void* data, size_t size, int& error) {
  for (;;) {
    const ssize_t got = read(Fd(handle), data, size);
    if (got >= 0) return got;
    if (errno != EINTR) {
      error = errno;
      return -1;
    }
  }
}

ptrdiff_t ReadAt(Handle handle, void* data, size_t size, uint64_t offset, int& error) {
  for (;;) {
    const ssize_t got = pread(Fd(handle), data, size, static_cast<off_t>(offset));
    if (got >= 0) return got;
    if (errno != EINTR) {
      error = errno;
      return -1;
    }
  }
}

// pread neither uses nor moves the descriptor's position, so the same call serves several threads
// at once.
ptrdiff_t ReadPieceAt(Handle handle, void* data, size_t size, uint64_t offset, int& error) {
  return ReadAt(handle, data, size, offset, error);
}

bool WriteAll(Handle handle, const char* data, size_t size, int& error) {
  while (size > 0) {
    const ssize_t written = write(Fd(handle), data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    // write may take only a part: if 4 of 10 bytes went out, the next pass starts 4 bytes on with
    // 6 left.
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

bool CloseHandle(Handle handle, int& error) {
  // Not repeated after EINTR: on Linux the descriptor is already released by then, and a second
  // close could hit one that another thread has just opened.
  if (close(Fd(handle)) == 0) return true;
  error = errno;
  return false;
}

bool OpenLog(const std::string& name, OpenedLog& log, int& error) {
  const bool standardInput = name.empty();
  const int fd = standardInput ? 0 : open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return false;
  }
  // The reason comes by value, so errno is copied before close can change it. Standard input stays
  // open, as it was not opened here.
  auto refuse = [&](int reason) {
    if (!standardInput) close(fd);
    error = reason;
    return false;
  };
  struct stat status;
  if (fstat(fd, &status) != 0) return refuse(errno);
  // Opening a directory read-only succeeds, so without this test the failure would show only at
  // the first read.
  if (S_ISDIR(status.st_mode)) return refuse(EISDIR);
#if defined(F_SETPIPE_SZ)
  // A larger pipe lets the writer run ahead in bigger pieces: fewer switches
  // between it and this process. Refused sizes leave the pipe as it was.
  if (S_ISFIFO(status.st_mode)) fcntl(fd, F_SETPIPE_SZ, kPipeSize);
#endif
  log.handle = fd;
  log.own = !standardInput;
  log.regular = S_ISREG(status.st_mode);
  // Other character devices, such as /dev/null, pass the first test; isatty tells them from a
  // terminal.
  log.terminal = S_ISCHR(status.st_mode) && isatty(fd) == 1;
  log.start = 0;
  // A redirected file may have been partly read already: at position 100, start becomes 100. A
  // failed lseek gives -1 and leaves 0.
  if (log.regular && standardInput) {
    const off_t offset = lseek(fd, 0, SEEK_CUR);
    if (offset > 0) log.start = static_cast<uint64_t>(offset);
  }
  return true;
}

bool NoSuchFile(int error) { return error == ENOENT; }

bool SameFile(Handle a, Handle b) {
  struct stat first;
  struct stat second;
  // Inode numbers repeat across file systems, so the device must match too. If either fstat fails,
  // the files count as different.
  return fstat(Fd(a), &first) == 0 && fstat(Fd(b), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

bool FileSize(Handle handle, uint64_t& size, int& error) {
  struct stat status;
  if (fstat(Fd(handle), &status) != 0) {
    error = errno;
    return false;
  }
  size = static_cast<uint64_t>(status.st_size);
  return true;
}

std::vector<std::string> NameEndingsBeside(const std::string& path) {
  const size_t slash = path.rfind('/');
  // "binkd" gives ".", "/binkd" gives "/" and "/var/log/binkd" gives "/var/log". The root needs
  // its own case, since cutting before its slash would leave nothing.
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string fileName = slash == std::string::npos ? path : path.substr(slash + 1);
  std::vector<std::string> endings;
  // A path ending in a slash has no file name, and an empty one would match every entry.
  if (fileName.empty()) return endings;
  DIR* listing = opendir(folder.c_str());
  if (listing == nullptr) return endings;
  while (const dirent* entry = readdir(listing)) {
    const std::string_view entryName = entry->d_name;
    // Strictly longer, so the file itself is left out and no ending is empty.
    if (entryName.size() > fileName.size() && entryName.starts_with(fileName)) {
      endings.emplace_back(entryName.substr(fileName.size()));
    }
  }
  closedir(listing);
  return endings;
}

int UsableProcessors() {
#if defined(__linux__)
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) return std::max(CPU_COUNT(&allowed), 1);
#endif
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  // Reached when the affinity call fails or does not exist; a sysconf failure (-1) counts as one
  // processor.
  return online > 0 ? static_cast<int>(std::min(online, 1024L)) : 1;
}

bool StartThread(std::function<void()> work) {
  // The interrupt key is for the main thread alone: the new thread starts
  // with every signal blocked, as it inherits the mask set here.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  bool started = false;
  try {
    // Once detached, the thread cannot be joined: whatever work refers to must outlive it, and its
    // end has to be signalled by work itself.
    std::thread(std::move(work)).detach();
    started = true;
  } catch (const std::system_error&) {
  }
  // Reached after a failed start too; otherwise the calling thread would stay deaf to the
  // interrupt key.
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return started;
}

static_assert(sizeof(sigset_t) <= 256 && alignof(sigset_t) <= 16);

OutputGuard::OutputGuard() {
  sigset_t interrupt;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  // The earlier mask is kept in saved_ and put back later, instead of simply unblocking SIGINT, so
  // an inner guard's end leaves an outer one in force. A SIGINT sent to this thread meanwhile
  // stays pending until the mask allows it.
  sigprocmask(SIG_BLOCK, &interrupt, new (saved_) sigset_t);
}

OutputGuard::~OutputGuard() { sigprocmask(SIG_SETMASK, std::launder(reinterpret_cast<sigset_t*>(saved_)), nullptr); }

}  // namespace kolv::sysio
