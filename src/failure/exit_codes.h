// The run's own ends: the exit codes of faults with the files it reads and
// writes, and the failure that carries one up to the run, whichever layer
// meets it.
#pragma once

#include <string>

namespace kolv {

// A new node met when the node table was full: the report is complete
// without it.
inline constexpr int kExitTableFull = 1;
// The log or the report cannot be opened, read or written (sysexits.h).
inline constexpr int kExitDataError = 65;  // compressed data damaged or unreadable here
inline constexpr int kExitCannotOpenLog = 66;
inline constexpr int kExitCannotCreateReport = 73;
inline constexpr int kExitIoError = 74;

// An error that ends the run with an exit code of its own and a message on
// standard error (the log or the report cannot be opened, read or written).
struct IoFailure {
  int exitCode;
  std::string message;
};

}  // namespace kolv
