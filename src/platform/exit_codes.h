// Every number a run can end with: the exit codes of its own faults and the
// run-time error numbers of the original programs, which are exit codes too.
#pragma once

namespace kolv {

// A new node met when the node table was full: the report is complete
// without it.
inline constexpr int kExitTableFull = 1;
// The log or the report cannot be opened, read or written (sysexits.h).
inline constexpr int kExitDataError = 65;  // compressed data damaged or unreadable here
inline constexpr int kExitCannotOpenLog = 66;
inline constexpr int kExitCannotCreateReport = 73;
inline constexpr int kExitIoError = 74;

// Run-time errors: the run stops where it met one.
inline constexpr int kMemoryRefusedError = 203;
inline constexpr int kFloatOverflowError = 205;  // a value too large for a 6-byte real
inline constexpr int kInterruptError = 217;

}  // namespace kolv
