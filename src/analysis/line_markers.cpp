// The marker scan looks for the two-byte pairs ": " and "] " 64 positions
// at a time; only at those few places are the whole texts compared.
#include "analysis/line_markers.h"

#include <bit>
#include <cstdint>

#include "log/log_reader.h"
#include "text/byte_masks.h"

namespace kolv {
namespace {

constexpr std::string_view kCallMarker = "] call to ";
constexpr std::string_view kSentMarker = " sent: ";
constexpr std::string_view kReceivedMarker = " rcvd: ";
constexpr size_t kColonOffset = 5;  // of ": " within " sent: " and " rcvd: "

// The log reader passes over lines without a candidate text: each marker
// must hold one.
constexpr bool HoldsCandidateText(std::string_view marker) {
  for (const std::string_view text : kCandidateTexts) {
    if (marker.find(text) != std::string_view::npos) return true;
  }
  return false;
}
static_assert(HoldsCandidateText(kCallMarker) && HoldsCandidateText(kSentMarker) &&
              HoldsCandidateText(kReceivedMarker));

void CheckColonPair(std::string_view line, size_t colon, LineMarkers& markers) {
  if (colon < kColonOffset) return;
  const size_t start = colon - kColonOffset;
  const std::string_view candidate = line.substr(start, kSentMarker.size());
  if (candidate == kSentMarker) markers.lastSent = static_cast<ptrdiff_t>(start);
  if (candidate == kReceivedMarker) markers.lastReceived = static_cast<ptrdiff_t>(start);
}

void CheckBracketPair(std::string_view line, size_t bracket, LineMarkers& markers) {
  if (line.substr(bracket, kCallMarker.size()) == kCallMarker) markers.call = true;
}

// The pairs at the 64 indexes from i on (bit k for index i + k); those
// beyond lastPair do not count.
void CheckPairs(std::string_view line, size_t i, size_t lastPair, uint64_t colonPairs, uint64_t bracketPairs,
                LineMarkers& markers) {
  if (lastPair - i < 63) {
    const uint64_t inLine = (uint64_t{2} << (lastPair - i)) - 1;
    colonPairs &= inLine;
    bracketPairs &= inLine;
  }
  for (; colonPairs != 0; colonPairs &= colonPairs - 1)
    CheckColonPair(line, i + static_cast<size_t>(std::countr_zero(colonPairs)), markers);
  for (; bracketPairs != 0; bracketPairs &= bracketPairs - 1)
    CheckBracketPair(line, i + static_cast<size_t>(std::countr_zero(bracketPairs)), markers);
}

}  // namespace

LineMarkers FindLineMarkersPortable(std::string_view line) {
  LineMarkers markers;
  if (line.size() < 2) return markers;
  for (size_t i = 0; i <= line.size() - 2; ++i) {
    if (line[i + 1] != ' ') continue;
    if (line[i] == ':') CheckColonPair(line, i, markers);
    if (line[i] == ']') CheckBracketPair(line, i, markers);
  }
  return markers;
}

LineMarkers FindLineMarkersMasked(std::string_view line) {
  LineMarkers markers;
  if (line.size() < 2) return markers;
  const size_t lastPair = line.size() - 2;  // a pair must lie wholly in the line
  const char* text = line.data();
  for (size_t i = 0; i <= lastPair; i += 64) {
    const uint64_t blankNext = EqualMask(text + i + 1, ' ');
    const uint64_t colonPairs = EqualMask(text + i, ':') & blankNext;
    const uint64_t bracketPairs = EqualMask(text + i, ']') & blankNext;
    // Most lines hold neither pair: one test decides that.
    if ((colonPairs | bracketPairs) != 0) CheckPairs(line, i, lastPair, colonPairs, bracketPairs, markers);
  }
  return markers;
}

LineMarkers FindLineMarkers(std::string_view line) {
#if defined(__SSE2__)
  return FindLineMarkersMasked(line);
#else
  return FindLineMarkersPortable(line);
#endif
}

}  // namespace kolv
