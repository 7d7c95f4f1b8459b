// Everything in which the DOS and the OS/2 program differ, in one value
// that each program's main hands to the shared run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/number_text.h"

// The build names each program's label and release (cmake/version.cmake).
#if !defined(KOLV_DOS_LABEL) || !defined(KOLV_OS2_LABEL)
#error "KOLV_DOS_LABEL and KOLV_OS2_LABEL are not defined: build with CMake"
#endif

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
  // The interrupt key ends the run with its run-time error and line, or
  // else in silence (failure/run_ends.h).
  bool interruptIsRunError;
};

inline constexpr BuildProfile kDosProfile{
    .programName = "kolvdos",
    .label = KOLV_DOS_LABEL,
    .nodeSlots = 2048,
    .narrowAddressParts = true,
    .ties = TieRule::HalfEven,
    .reportNameLimit = 79,
    .errorLine = ErrorLineStyle::Dos,
    .interruptIsRunError = false,
};
inline constexpr BuildProfile kOs2Profile{
    .programName = "kolvos2",
    .label = KOLV_OS2_LABEL,
    .nodeSlots = 32768,
    .narrowAddressParts = false,
    .ties = TieRule::HalfAwayFromZero,
    .reportNameLimit = 255,
    .errorLine = ErrorLineStyle::Os2,
    .interruptIsRunError = true,
};

}  // namespace kolv
