// The run: banner, analysis of the log, the report, the end of the process.
#pragma once

#include "run/build_profile.h"

namespace kolv {

// Runs the program: reads the command line, analyses the log, writes the
// report. Gives the exit code.
int RunProgram(const BuildProfile& profile, int argc, char** argv);

}  // namespace kolv
