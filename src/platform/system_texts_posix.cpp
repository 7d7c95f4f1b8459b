// The system's words on POSIX systems: a name is shown and cut as the bytes
// it is, the C library words each error, and the manual is a manual page.
#include "platform/system_texts.h"

#include <cstring>

namespace kolv {

std::string DisplayName(const std::string& name) { return name; }

std::string CutFileName(const std::string& name, size_t limit) { return name.substr(0, limit); }

std::string SystemErrorText(int errorNumber) { return std::strerror(errorNumber); }

std::string ManualReference(std::string_view programName) { return std::string(programName) + "(1)"; }

std::string_view TextLineEnd() { return "\n"; }

std::string_view SystemHelpWord() { return {}; }

std::string_view Administrator() { return "root"; }

std::string_view EndOfTerminalInput() { return "Ctrl-D ends it"; }

std::string DecompressThenAnalyse(std::string_view command, const std::string& logName,
                                  std::string_view programName) {
  const std::string pipeline =
      logName.empty() ? "... | " + std::string(command) : std::string(command) + " " + QuotedName(logName);
  return pipeline + " | " + std::string(programName) + " \"\" REPORT";
}

}  // namespace kolv
