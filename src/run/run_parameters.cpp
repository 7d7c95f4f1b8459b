// Reading the command line: the switch, the two names, and the upper-cased
// line the classic programs made of it.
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
  std::string text(argv[number]);
  if (text.size() > kShortStringLength) text.resize(kShortStringLength);
  return text;
}

// a to z turned into A to Z; every other byte as it is.
std::string UpperCased(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

// " " then every parameter upper-cased and followed by a blank, at most 255
// characters.
std::string UpperParameterLine(int argc, char** argv) {
  std::string line = " ";
  for (int i = 1; i < argc; ++i) line += UpperCased(Parameter(argc, argv, i)) + ' ';
  if (line.size() > kShortStringLength) line.resize(kShortStringLength);
  return line;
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
  parameters.upperParameters = UpperParameterLine(argc, argv);
  return parameters;
}

}  // namespace kolv
