// The command line as the run reads it.
#pragma once

#include <string>

namespace kolv {

// The command line as the run takes it: the switch taken out wherever it
// stands, the log's and the report's names are the first two of the other
// parameters, in their order; further ones are ignored.
struct RunParameters {
  std::string logName;
  std::string reportName;
  bool lastDay = false;
};
RunParameters ReadRunParameters(int argc, char** argv);

}  // namespace kolv
