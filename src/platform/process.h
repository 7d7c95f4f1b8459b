// The process around the run, as main and the run start and end it: the
// arithmetic unit and the parameters at the start, the standard streams,
// and the interrupt key that may end it at any moment.
#pragma once

#include <cstddef>
#include <string>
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

// Standard output or standard error closed when the program starts: bind
// them to the null device, so that no file the run opens takes their place and
// receives bytes meant for them.
void KeepStandardStreamsBound();

// Writing to a closed pipe becomes an ordinary write error instead of a
// silent death of the process.
void IgnoreBrokenPipes();

// Standard output as the run uses it: interactive when it is a terminal.
void OpenStandardOutput(OutputStream& out);
// Standard error as the run uses it; each message is flushed as it is written.
void OpenStandardError(OutputStream& out);

struct InterruptReaction {
  int exitCode;
  // The line written on the interrupt, to standard error; empty for none.
  std::string message;
};

// From now on the interrupt key flushes standardOutput, closes the report
// output (when open) so that what was written remains, removes a report
// file not yet complete, writes the message and ends the process with the
// exit code.
void InstallInterruptHandler(OutputStream& standardOutput, OutputStream& reportOutput,
                             const InterruptReaction& reaction);

}  // namespace kolv
