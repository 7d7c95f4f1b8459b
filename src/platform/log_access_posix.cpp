// Why a log was not opened, on POSIX systems: a directory, or a permission
// refused on the file or on a folder on the way to it. For the latter, the
// mode bits of each step that the system lets the program see tell which
// group would be let through.
#include "platform/log_access.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>
#include <vector>

namespace kolv::sysio {
namespace {

// One step of the way to a file: a folder to search, then the file to read.
struct Step {
  std::string path;
  int need;  // X_OK or R_OK
  bool refused = false;
  std::optional<struct stat> status;  // none where a refused folder before it hides it
};

// "/var/log/binkd/binkd": "/", "/var", "/var/log", "/var/log/binkd", then
// the file. A relative name starts in the working folder, ".".
std::vector<Step> StepsTo(const std::string& name) {
  std::vector<Step> steps;
  auto add = [&steps](std::string path, int need) { steps.push_back({std::move(path), need, false, std::nullopt}); };
  add(name.front() == '/' ? "/" : ".", X_OK);
  for (size_t slash = name.find('/', 1); slash != std::string::npos; slash = name.find('/', slash + 1)) {
    if (name[slash - 1] != '/') add(name.substr(0, slash), X_OK);
  }
  add(name, R_OK);
  return steps;
}

std::vector<gid_t> ProcessGroups() {
  std::vector<gid_t> groups(static_cast<size_t>(std::max(getgroups(0, nullptr), 0)));
  const int count = getgroups(static_cast<int>(groups.size()), groups.data());
  groups.resize(static_cast<size_t>(std::max(count, 0)));
  groups.push_back(getegid());
  return groups;
}

// The groups the user's next login gets: the group database's word.
std::vector<gid_t> GroupsOfUser(const passwd& user) {
  int count = 64;
  std::vector<gid_t> groups;
  for (int attempt = 0; attempt < 4; ++attempt) {
    groups.resize(static_cast<size_t>(count));
    if (getgrouplist(user.pw_name, user.pw_gid, groups.data(), &count) >= 0) {
      groups.resize(static_cast<size_t>(count));
      return groups;
    }
  }
  return {user.pw_gid};
}

bool Contains(const std::vector<gid_t>& groups, gid_t group) {
  return std::find(groups.begin(), groups.end(), group) != groups.end();
}

// The mode bits that decide for a process of that user and those groups:
// the owner's, else the group's, else everyone else's.
bool ModeLetsThrough(const struct stat& status, int need, uid_t user, const std::vector<gid_t>& groups) {
  const mode_t bit = need == R_OK ? S_IROTH : S_IXOTH;
  if (status.st_uid == user) return (status.st_mode & (bit << 6)) != 0;
  if (Contains(groups, status.st_gid)) return (status.st_mode & (bit << 3)) != 0;
  return (status.st_mode & bit) != 0;
}

// The group that would let the process through every step it can see,
// where a refused step names one: none for root's group, which no user
// should join to read a log.
std::optional<gid_t> ReaderGroup(const std::vector<Step>& steps) {
  const auto refused = std::find_if(steps.begin(), steps.end(), [](const Step& step) { return step.refused; });
  if (refused == steps.end() || !refused->status || refused->status->st_gid == 0) return std::nullopt;
  const gid_t candidate = refused->status->st_gid;
  std::vector<gid_t> groups = ProcessGroups();
  groups.push_back(candidate);
  const uid_t user = geteuid();
  for (const Step& step : steps) {
    // Joining the group changes only the steps that refused and those of
    // that group; the system's word on the others stands (an access list
    // may let the user through where the mode bits would not).
    const bool changes = step.refused || (step.status && step.status->st_gid == candidate);
    if (changes && step.status && !ModeLetsThrough(*step.status, step.need, user, groups)) return std::nullopt;
  }
  return candidate;
}

void NameReaderGroup(const std::string& name, OpenRefusal& refusal) {
  std::vector<Step> steps = StepsTo(name);
  bool hidden = false;
  for (Step& step : steps) {
    if (hidden) break;
    struct stat status;
    if (stat(step.path.c_str(), &status) == 0) step.status = status;
    if (faccessat(AT_FDCWD, step.path.c_str(), step.need, AT_EACCESS) == 0) continue;
    if (errno != EACCES) return;
    step.refused = true;
    hidden = step.need == X_OK;
  }
  const std::optional<gid_t> reader = ReaderGroup(steps);
  const struct group* entry = reader ? getgrgid(*reader) : nullptr;
  if (entry == nullptr) return;
  refusal.readerGroup = entry->gr_name;
  const passwd* user = getpwuid(geteuid());
  refusal.user = user != nullptr ? user->pw_name : "USER";
  refusal.memberFromNextLogin = user != nullptr && Contains(GroupsOfUser(*user), *reader);
}

}  // namespace

OpenRefusal WhyNotOpened(const std::string& name, int error) {
  OpenRefusal refusal;
  refusal.error = error;
  struct stat status;
  const bool directory = !name.empty() && stat(name.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
  if (error == EISDIR || (error == EACCES && directory)) {
    refusal.cause = OpenRefusal::Cause::Directory;
  } else if (error == EACCES) {
    refusal.cause = OpenRefusal::Cause::Permission;
    if (!name.empty()) NameReaderGroup(name, refusal);
  }
  return refusal;
}

}  // namespace kolv::sysio
