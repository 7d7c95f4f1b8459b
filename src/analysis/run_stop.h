// A fault that ends the run with a run-time error number, as the original
// programs' run-time library ended them. The run control catches it, keeps
// the report as far as it got and ends the process with that number.
#pragma once

namespace kolv {

inline constexpr int kMemoryRefusedError = 203;  // a new node, and no memory for it
inline constexpr int kFloatOverflowError = 205;  // a value too large for a 6-byte real

struct RunStop {
  int errorNumber;
};

}  // namespace kolv
