// Where the texts that mark a counted line stand in a log line, found in
// one pass over it. The walks of a line cut words off its front, so whether
// a marker is still in what is left is a comparison of positions.
#pragma once

#include <cstddef>
#include <string_view>

namespace kolv {

struct LineMarkers {
  bool call = false;             // "] call to " anywhere in the line
  ptrdiff_t lastSent = -1;       // start of the last " sent: ", -1 for none
  ptrdiff_t lastReceived = -1;   // start of the last " rcvd: ", -1 for none
};

// line must be followed in memory by at least 64 readable bytes. The
// variants give the same answer: byte by byte, or 64 bytes at a time through
// the byte masks; FindLineMarkers is the fastest of them here.
LineMarkers FindLineMarkers(std::string_view line);
LineMarkers FindLineMarkersPortable(std::string_view line);
LineMarkers FindLineMarkersMasked(std::string_view line);

}  // namespace kolv
