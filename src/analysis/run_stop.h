// A fault that ends the run with a run-time error number (memory refused,
// a value too large for a 6-byte real). The run control catches it, closes
// the report output and ends the process with that number.
#pragma once

#include "platform/exit_codes.h"

namespace kolv {

struct RunStop {
  int errorNumber;
};

}  // namespace kolv
