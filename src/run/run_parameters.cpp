// Reading the command line: the switch and the two names.
#include "run/run_parameters.h"

#include <string_view>
#include <vector>

#include "text/short_string.h"

namespace kolv {
namespace {

// argv[1..] as the system hands them over, each cut to 255 characters;
// a missing parameter is an empty text.
std::string Parameter(int argc, char** argv, int number) {
  if (number < 1 || number >= argc || argv[number] == nullptr) return {};
  return std::string(std::string_view(argv[number]).substr(0, kShortStringLength));
}

// a to z turned into A to Z; every other byte as it is.
std::string UpperCased(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

// The switch that limits the report to yesterday: a whole parameter,
// in any position, "-LASTDAY" in any letter case.
bool IsLastDaySwitch(std::string_view parameter) { return UpperCased(parameter) == "-LASTDAY"; }

}  // namespace

RunParameters ReadRunParameters(int argc, char** argv) {
  RunParameters parameters;
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    std::string parameter = Parameter(argc, argv, i);
    if (IsLastDaySwitch(parameter)) {
      parameters.lastDay = true;
    } else {
      names.push_back(std::move(parameter));
    }
  }
  if (names.size() > 0) parameters.logName = names[0];
  if (names.size() > 1) parameters.reportName = names[1];
  return parameters;
}

}  // namespace kolv
