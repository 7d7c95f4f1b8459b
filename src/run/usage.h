// What the program says of its own use: the usage line, the help that
// "--help" asks for and the line that "--version" asks for.
#pragma once

#include <string>

#include "run/build_profile.h"

namespace kolv {

// "kolvos2 [-LASTDAY] [LOG [REPORT]]".
std::string UsageLine(const BuildProfile& profile);

// The usage, the parameters, the switch and the exit codes, a few lines
// ended by the system's text line end.
std::string HelpText(const BuildProfile& profile);

// "kolvos2 (Kolvenath/BINKD) " and the release the build names
// (cmake/version.cmake), then the system's text line end.
std::string VersionLine(const BuildProfile& profile);

}  // namespace kolv
