// Everything in which the DOS and the OS/2 program differ, in one value
// that each program's main hands to the shared run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/number_text.h"

namespace kolv {

enum class ErrorLineStyle {
  Dos,  // "Runtime error 205 at 0000:0000." on standard output
  Os2,  // "Runtime error 205 at 00000000 TID=1." on standard error
};

struct BuildProfile {
  std::string_view programName;
  std::string_view label;  // in the banner and the report's signature
  int32_t nodeSlots;
  bool narrowAddressParts;  // node records keep 16-bit address parts
  TieRule ties;
  size_t reportNameLimit;  // characters of the report name used
  ErrorLineStyle errorLine;
  int interruptExitCode;
  bool interruptMessage;  // the run-time error line on the interrupt key
};

inline constexpr BuildProfile kDosProfile{
    "kolvdos", "for DOS v0.60a", 2048, true, TieRule::HalfEven, 79, ErrorLineStyle::Dos, 255, false};
inline constexpr BuildProfile kOs2Profile{
    "kolvos2", "for OS/2 v0.60a", 32768, false, TieRule::HalfAwayFromZero, 255, ErrorLineStyle::Os2, 217, true};

}  // namespace kolv
