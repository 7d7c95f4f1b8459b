// The line end of the programs' own messages on the system the tests run
// on: as that system's own tools end their lines, LF on POSIX systems and
// CR LF on Windows.
#pragma once

#include <string>

namespace kolv::test {

#if defined(_WIN32)
inline const std::string kMessageLineEnd = "\r\n";
#else
inline const std::string kMessageLineEnd = "\n";
#endif

}  // namespace kolv::test
