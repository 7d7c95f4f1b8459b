// Why the system would not open a log, as far as it tells: a directory
// named where a file was meant, or a permission refused, and then who else
// may read the file. One implementation per system (log_access_posix.cpp,
// log_access_windows.cpp); the feed words the message.
#pragma once

#include <cstdint>
#include <string>

namespace kolv::sysio {

struct OpenRefusal {
  enum class Cause : uint8_t { Other, Directory, Permission };
  int error = 0;  // the system's error number, as OpenLog gave it
  Cause cause = Cause::Other;
  // For a permission refused: the group whose members may read the file and
  // search every folder on the way to it, as far as the system shows them
  // (empty when no such group can be named, or when it is root's own); the
  // user the program runs as; and whether that user belongs to the group
  // already, from the next login on, though not in this one.
  std::string readerGroup;
  std::string user;
  bool memberFromNextLogin = false;
};

// What the system says of the named log (empty: standard input) that
// OpenLog could not open with `error`.
OpenRefusal WhyNotOpened(const std::string& name, int error);

}  // namespace kolv::sysio
