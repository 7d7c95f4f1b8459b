// The names beside a file, as the predecessors by date are looked for:
// what follows the file's name in each name of its folder that begins
// with it, and nothing where the folder cannot be listed.
#include "platform/system_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/process_runner.h"

namespace kolv::test {
namespace {

std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

TEST(NameEndingsBeside, AreWhatFollowsTheNameInTheNamesThatBeginWithIt) {
  ScratchDir dir;
  for (const char* name : {"binkd", "binkd-20260330", "binkd.1.gz", "binkdx", "xbinkd", "report.txt", "bink"}) {
    WriteFileBytes(dir.File(name), "x");
  }
  // Whether the file itself exists does not matter.
  for (const char* log : {"binkd", "binkd-"}) {
    SCOPED_TRACE(log);
    const std::vector<std::string> expected = std::string(log) == "binkd"
                                                  ? std::vector<std::string>{"-20260330", ".1.gz", "x"}
                                                  : std::vector<std::string>{"20260330"};
    EXPECT_EQ(Sorted(sysio::NameEndingsBeside(dir.File(log))), expected);
  }
  EXPECT_EQ(sysio::NameEndingsBeside(dir.File("none/binkd")), std::vector<std::string>{});
  EXPECT_EQ(sysio::NameEndingsBeside(dir.path() + "/"), std::vector<std::string>{});
}

}  // namespace
}  // namespace kolv::test
