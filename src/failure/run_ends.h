// Every way a run ends, in one list: the exit codes and what each means,
// the run-time errors and the line each writes, and the failures that carry
// an end up to the run from whichever layer meets it. The layers raise
// them; the run catches them and ends the process.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kolv {

// The report is complete.
inline constexpr int kExitComplete = 0;
// A new node met when the node table was full: the report is complete
// without it.
inline constexpr int kExitTableFull = 1;
// A day's report (-LASTDAY) in which no line of the day stands: the report
// of the day is written, without a node, and one line on standard error
// says so, so that a nightly job does not post it as the day's traffic.
inline constexpr int kExitNoLineOfTheDay = 3;
// The log or the report cannot be opened, read or written (sysexits.h).
inline constexpr int kExitDataError = 65;  // compressed data damaged or unreadable here
inline constexpr int kExitCannotOpenLog = 66;
inline constexpr int kExitCannotCreateReport = 73;
inline constexpr int kExitIoError = 74;
// The interrupt key, where it ends the run without a run-time error (kolvdos).
inline constexpr int kExitInterrupted = 255;

// The run-time errors, as the original programs' run-time library ended
// them: the number is the exit code, and the run writes "Runtime error N at
// LOCATION." (kolvdos: 203 at 0001:0F3A; kolvos2: 203 at 00010F3A TID=1).
enum class RunError : uint8_t {
  MemoryRefused = 203,  // a new node, and no memory for it
  FloatOverflow = 205,  // a value too large for a 6-byte real
  Interrupted = 217,    // the interrupt key (kolvos2)
};

constexpr int ExitCodeOf(RunError error) { return static_cast<int>(error); }

// The code location the line names: a fixed place per error, in the
// segment:offset form of DOS or the flat address form of OS/2.
constexpr uint32_t ErrorLocation(RunError error) {
  switch (error) {
    case RunError::MemoryRefused: return 0x00010F3A;
    case RunError::FloatOverflow: return 0x00011C52;
    case RunError::Interrupted: break;
  }
  return 0x000104E6;
}

// What the OS/2 form of the line names between the location and " TID=":
// the system's exception behind the error, where there is one.
constexpr std::string_view ErrorException(RunError error) {
  return error == RunError::Interrupted ? " (Exception C0010003)" : "";
}

// A run-time error met in the analysis or the report: the run keeps the
// report as far as it got and ends with the error's line.
struct RunStop {
  RunError error;
};

// The log or the report cannot be opened, read or written: the run ends
// with the exit code and the message on standard error.
struct IoFailure {
  int exitCode;
  std::string message;
};

}  // namespace kolv
