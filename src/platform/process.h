// The process around the run: standard streams, the interrupt key and the
// end of the process.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/output_stream.h"

namespace kolv {

// The arithmetic unit as the run's working precision needs it: on Windows
// the x87 unit starts at 53 bits and is set to its full 64 here; elsewhere
// it already is. Called first in main, and in every thread the run starts.
void UseFullPrecisionArithmetic();

// The program's parameters as the system hands them over, for main() to pass
// on. On Windows they are taken from the wide command line and kept as UTF-8,
// so that every file name reaches the system unchanged, each cut to at most
// `limit` bytes there, where whole characters are known; elsewhere the run
// cuts them itself.
class CommandLine {
 public:
  CommandLine(int argc, char** argv, size_t limit);
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;
  int Count() const { return static_cast<int>(pointers_.size()) - 1; }
  char** Values() { return pointers_.data(); }

 private:
  std::vector<std::string> words_;
  std::vector<char*> pointers_;  // into words_, then a null pointer
};

// A file name as the report's header and the messages show it: as it is on
// POSIX systems; in the OEM code page on Windows, where a console shows the
// report's code page 866 (on a Russian system) in that code page.
std::string DisplayName(const std::string& name);
// The same between single quotes, as messages show a name.
inline std::string QuotedName(const std::string& name) {
  // Appended piece by piece: GCC 12 warns (-Wrestrict, wrongly) of
  // "'" + DisplayName(name) + "'".
  std::string quoted(1, '\'');
  quoted += DisplayName(name);
  quoted += '\'';
  return quoted;
}

// At most `limit` bytes of a file name, never cutting a character of the
// system's encoding of names in two (UTF-8 on Windows).
std::string CutFileName(const std::string& name, size_t limit);

struct InterruptReaction {
  int exitCode;
  // The line written on the interrupt, to standard error; empty for none.
  std::string message;
};

// Standard output or standard error closed when the program starts: bind
// them to the null device, so that no file the run opens takes their place and
// receives bytes meant for them.
void KeepStandardStreamsBound();

// Standard output as the run uses it: interactive when it is a terminal.
void OpenStandardOutput(OutputStream& out);
// Standard error as the run uses it; each message is flushed as it is written.
void OpenStandardError(OutputStream& out);

// From now on the interrupt key flushes standardOutput, closes the report
// output (when open) so that what was written remains, writes the message
// and ends the process with the exit code.
void InstallInterruptHandler(OutputStream& standardOutput, OutputStream& reportOutput,
                             const InterruptReaction& reaction);

// From now on the interrupt key also removes the file at path (a report
// not yet complete), until KeepFileOnInterrupt.
void RemoveFileOnInterrupt(const std::string& path);
void KeepFileOnInterrupt();

// Writing to a closed pipe becomes an ordinary write error instead of a
// silent death of the process.
void IgnoreBrokenPipes();

// Where a user of this system finds the program's manual: "kolvos2(1)", or
// the text that comes with the program where there are no manual pages.
std::string ManualReference(std::string_view programName);

// 0 standard input, 1 standard output, 2 standard error.
bool IsTerminal(int standardStream);
std::string SystemErrorText(int errorNumber);

}  // namespace kolv
