// The process around the run: standard streams, the interrupt key and the
// end of the process.
#pragma once

#include <string>

#include "platform/output_stream.h"

namespace kolv {

struct InterruptReaction {
  int exitCode;
  // The line written on the interrupt, to standard error; empty for none.
  std::string message;
};

// Standard output or standard error closed when the program starts: bind
// them to /dev/null, so that no file the run opens takes their place and
// receives bytes meant for them.
void KeepStandardStreamsBound();

// Standard output as the run uses it: interactive when it is a terminal.
void OpenStandardOutput(OutputStream& out);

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

bool IsTerminal(int fd);
void WriteToStandardError(const std::string& text);
std::string SystemErrorText(int errorNumber);

}  // namespace kolv
