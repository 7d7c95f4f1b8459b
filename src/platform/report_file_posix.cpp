// The report target on a POSIX system: a new file under an unpredictable
// name beside the target, created exclusively, synced and renamed over the
// target when the report is complete; the target itself where a rename
// would lose a link, an owner's rights or is not possible.
#include "platform/report_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/process_internal.h"

namespace kolv {
namespace {

// The first bytes of a regular file; empty when it cannot be read.
std::string HeadOf(const std::string& name, size_t size) {
  const int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  std::string head(size, '\0');
  size_t got = 0;
  while (got < head.size()) {
    const ssize_t n = read(fd, head.data() + got, head.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  head.resize(got);
  return head;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A rename in a sticky folder of another user over a file of another user
// is refused by the system, and would take the file from its owner.
bool InOthersStickyFolder(const std::string& folder, const struct stat& target) {
  struct stat status;
  if (stat(folder.c_str(), &status) != 0) return false;
  const uid_t self = geteuid();
  return (status.st_mode & S_ISVTX) != 0 && status.st_uid != self && target.st_uid != self;
}

// A name no one can guess in advance: ".kolv-" and 16 hexadecimal digits
// from the system's random source.
std::string UnpredictableName() {
  unsigned char bytes[8] = {};
  size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string name = ".kolv-";
  for (unsigned char b : bytes) {
    name += kDigits[b >> 4];
    name += kDigits[b & 15];
  }
  return name;
}

// Errors of creating a file that mean the folder takes no new file, while
// the target itself may still be written.
bool FolderRefusesNewFiles(int error) { return error == EACCES || error == EPERM || error == EROFS; }

void SyncFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

std::optional<ExistingTarget> InspectExistingTarget(const std::string& reportName, const std::string& logName,
                                                    size_t headSize) {
  struct stat target;
  if (reportName.empty() || stat(reportName.c_str(), &target) != 0 || !S_ISREG(target.st_mode)) return std::nullopt;
  struct stat log;
  const int logStatus = logName.empty() ? fstat(0, &log) : stat(logName.c_str(), &log);
  return ExistingTarget{logStatus == 0 && SameFile(target, log), HeadOf(reportName, headSize)};
}

bool ReportFile::Open(const std::string& name) {
  struct stat target;
  if (stat(name.c_str(), &target) != 0) {
    const int error = errno;
    struct stat link;
    const bool danglingLink = lstat(name.c_str(), &link) == 0;
    if (error != ENOENT || danglingLink || name.ends_with('/')) return OpenInPlace(name);
    finalPath_ = name;
    handle_ = CreateReplacement(FolderOf(name), false);
  } else {
    if (!S_ISREG(target.st_mode) || target.st_nlink != 1) return OpenInPlace(name);
    // The rename must not get around the target's own permissions.
    const int probe = open(name.c_str(), O_WRONLY | O_CLOEXEC);
    if (probe < 0) return Refused(errno);
    close(probe);
    char resolved[PATH_MAX];
    if (realpath(name.c_str(), resolved) == nullptr) return OpenInPlace(name);
    finalPath_ = resolved;
    if (InOthersStickyFolder(FolderOf(finalPath_), target)) return OpenInPlace(name);
    mode_ = target.st_mode & 07777;
    owner_ = target.st_uid;
    group_ = target.st_gid;
    handle_ = CreateReplacement(FolderOf(finalPath_), true);
  }
  if (handle_ >= 0) return true;
  if (FolderRefusesNewFiles(errno)) return OpenInPlace(name);
  return Refused(errno);
}

bool ReportFile::OpenInPlace(const std::string& name) {
  finalPath_.clear();
  handle_ = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (handle_ < 0) return Refused(errno);
  return true;
}

intptr_t ReportFile::CreateReplacement(const std::string& folder, bool replacing) {
  // A new target gets the permissions a newly created file gets; a
  // replacement stays private until it has the target's.
  const mode_t createMode = replacing ? 0600 : 0666;
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string path = folder + "/" + UnpredictableName();
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, createMode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    temporaryPath_ = path;
    folder_ = folder;
    keepAttributes_ = replacing;
    RemoveFileOnInterrupt(temporaryPath_);
    return fd;
  }
  errno = EEXIST;
  return -1;
}

bool ReportFile::Commit() {
  if (handle_ < 0) return true;
  const int fd = static_cast<int>(handle_);
  handle_ = -1;
  if (temporaryPath_.empty()) {
    if (close(fd) == 0) return true;
    errorNumber_ = errno;
    return false;
  }
  int error = 0;
  if (fsync(fd) != 0) error = errno;
  if (error == 0 && keepAttributes_) {
    // The owner can be kept only by a privileged process; the group also
    // by an owner who belongs to it. The mode last: a change of owner may
    // clear its set-id bits.
    const auto owner = static_cast<uid_t>(owner_);
    const auto group = static_cast<gid_t>(group_);
    if (fchown(fd, owner, group) != 0 && fchown(fd, static_cast<uid_t>(-1), group) != 0) {
      // Neither may be set: the replacement stays the writer's.
    }
    if (fchmod(fd, static_cast<mode_t>(mode_)) != 0) error = errno;
  }
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && rename(temporaryPath_.c_str(), finalPath_.c_str()) != 0) error = errno;
  if (error != 0) {
    unlink(temporaryPath_.c_str());
    KeepFileOnInterrupt();
    temporaryPath_.clear();
    errorNumber_ = error;
    return false;
  }
  KeepFileOnInterrupt();
  temporaryPath_.clear();
  SyncFolder(folder_);
  return true;
}

void ReportFile::Abandon() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
  handle_ = -1;
  if (temporaryPath_.empty()) return;
  unlink(temporaryPath_.c_str());
  KeepFileOnInterrupt();
  temporaryPath_.clear();
}

}  // namespace kolv
