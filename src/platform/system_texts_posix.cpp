// The system's words on POSIX systems: a name is shown and cut as the bytes
// it is, the C library words each error, and the manual is a manual page.
#include "platform/system_texts.h"

#include <cstring>

namespace kolv {

std::string DisplayName(const std::string& name) { return name; }

std::string CutFileName(const std::string& name, size_t limit) { return name.substr(0, limit); }

std::string SystemErrorText(int errorNumber) { return std::strerror(errorNumber); }

std::string ManualReference(std::string_view programName) { return std::string(programName) + "(1)"; }

}  // namespace kolv
