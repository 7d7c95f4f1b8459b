// The command line as the run reads it.
#pragma once

#include <string>

namespace kolv {

// The command line as the run takes it: the switch taken out wherever it
// stands, the log's and the report's names are the first two of the other
// parameters, in their order; further ones are ignored.
//
// Two exact words, in any position, ask for what every command-line program
// answers instead of running: "--help" (and the system's own help word,
// "/?" on Windows) and "--version". The first of them counts, and the run
// then reads and writes nothing else.
enum class Asked { Report, Help, Version };

struct RunParameters {
  Asked asked = Asked::Report;
  std::string logName;
  std::string reportName;
  bool lastDay = false;
};
RunParameters ReadRunParameters(int argc, char** argv);

}  // namespace kolv
