// Finding the texts that mark a counted line: every variant of the scan
// must give the same answer, wherever the texts stand in the line and
// whatever lies in memory behind it.
#include "analysis/line_markers.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace kolv {
namespace {

using Finder = LineMarkers (*)(std::string_view);

std::vector<std::pair<const char*, Finder>> Finders() {
  std::vector<std::pair<const char*, Finder>> finders{{"portable", FindLineMarkersPortable}};
  finders.emplace_back("masked", FindLineMarkersMasked);
  finders.emplace_back("dispatched", FindLineMarkers);
  return finders;
}

// The line followed by bytes that would complete a pair or a marker if they
// were taken for part of it.
LineMarkers FindIn(Finder find, const std::string& line) {
  const std::string memory = line + " sent: rcvd: ] call to " + std::string(64, ' ');
  return find(std::string_view(memory.data(), line.size()));
}

void ExpectMarkers(const LineMarkers& found, bool call, ptrdiff_t lastSent, ptrdiff_t lastReceived) {
  EXPECT_EQ(found.call, call);
  EXPECT_EQ(found.lastSent, lastSent);
  EXPECT_EQ(found.lastReceived, lastReceived);
}

TEST(LineMarkers, EachMarkerAtEveryOffsetAcrossTheScanSteps) {
  for (const auto& [name, find] : Finders()) {
    SCOPED_TRACE(name);
    for (size_t offset = 0; offset <= 70; ++offset) {
      SCOPED_TRACE(offset);
      const std::string front(offset, 'x');
      const auto at = static_cast<ptrdiff_t>(offset);
      ExpectMarkers(FindIn(find, front + " sent: f (1, 1 CPS, 1:1/1)"), false, at, -1);
      ExpectMarkers(FindIn(find, front + " rcvd: f"), false, -1, at);
      ExpectMarkers(FindIn(find, front + "] call to 1:1/1"), true, -1, -1);
      // Markers that reach the last character of the line, and one cut by it.
      ExpectMarkers(FindIn(find, front + " sent: "), false, at, -1);
      ExpectMarkers(FindIn(find, front + "] call to "), true, -1, -1);
      ExpectMarkers(FindIn(find, front + " rcvd:"), false, -1, -1);
      ExpectMarkers(FindIn(find, front + "] call to"), false, -1, -1);
      ExpectMarkers(FindIn(find, front + ":"), false, -1, -1);
    }
  }
}

TEST(LineMarkers, TheLastOfSeveralAndNearMisses) {
  struct Case {
    const char* name;
    std::string line;
    bool call;
    ptrdiff_t lastSent, lastReceived;
  };
  const Case cases[] = {
      {"two sent markers: the last", "a sent: b sent: c", false, 9, -1},
      {"all three", "[1] call to 2:2/2 x rcvd: f y sent: g", true, 29, 19},
      {"no blank before sent", "xsent: f", false, -1, -1},
      {"capital letters", " SENT: f ] CALL TO", false, -1, -1},
      {"marker text at the very start has no blank before it", "sent: f", false, -1, -1},
      {"colon pairs that are not markers", "addr: 2:5020/52 time: 12:00 ", false, -1, -1},
      {"bracket pairs that are not markers", "[12] connected [13] calling", false, -1, -1},
      {"empty line", "", false, -1, -1},
      {"one character", "]", false, -1, -1},
  };
  for (const auto& [name, find] : Finders()) {
    SCOPED_TRACE(name);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      ExpectMarkers(FindIn(find, c.line), c.call, c.lastSent, c.lastReceived);
    }
  }
}

}  // namespace
}  // namespace kolv
