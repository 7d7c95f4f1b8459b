// How the command line is taken: the "-LASTDAY" switch wherever it stands,
// the log and the report from the other parameters in their order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/run_parameters.h"

namespace kolv {
namespace {

RunParameters Read(std::vector<std::string> words) {
  words.insert(words.begin(), "kolvos2");
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return ReadRunParameters(static_cast<int>(words.size()), argv.data());
}

TEST(RunParameters, TheSwitchInAnyPositionAndCase) {
  struct Case {
    std::vector<std::string> words;
    bool lastDay;
    const char* log;
    const char* report;
  };
  const Case cases[] = {
      {{}, false, "", ""},
      {{"binkd.log", "out.txt"}, false, "binkd.log", "out.txt"},
      {{"-LASTDAY", "binkd.log", "out.txt"}, true, "binkd.log", "out.txt"},
      {{"binkd.log", "-lastday", "out.txt"}, true, "binkd.log", "out.txt"},
      {{"binkd.log", "out.txt", "-LastDay"}, true, "binkd.log", "out.txt"},
      {{"binkd.log", "-lastday"}, true, "binkd.log", ""},
      {{"-LASTDAY", "", "out.txt"}, true, "", "out.txt"},
      {{"-lastday"}, true, "", ""},
      {{"-lastday", "-LASTDAY", "a", "b", "c"}, true, "a", "b"},
      // Only the whole word is the switch; everything else is a name.
      {{"./-lastday", "out.txt"}, false, "./-lastday", "out.txt"},
      {{"binkd.log", "-lastdays"}, false, "binkd.log", "-lastdays"},
      {{"x-LASTDAY", "-lastday"}, true, "x-LASTDAY", ""},
      {{"--lastday", "-last", "day"}, false, "--lastday", "-last"},
      {{"-LASTDAY ", "out.txt"}, false, "-LASTDAY ", "out.txt"},
      {{"--help", "out.txt", "third"}, false, "--help", "out.txt"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& word : c.words) shown += "[" + word + "]";
    SCOPED_TRACE(shown);
    const RunParameters parameters = Read(c.words);
    EXPECT_EQ(parameters.lastDay, c.lastDay);
    EXPECT_EQ(parameters.logName, c.log);
    EXPECT_EQ(parameters.reportName, c.report);
  }
}

}  // namespace
}  // namespace kolv
