// The marker scan looks for the two-byte pairs ": " and "] " sixteen
// positions at a time; only at those few places are the whole texts compared.
#include "analysis/line_markers.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kolv {
namespace {

constexpr std::string_view kCallMarker = "] call to ";
constexpr std::string_view kSentMarker = " sent: ";
constexpr std::string_view kReceivedMarker = " rcvd: ";
constexpr size_t kColonOffset = 5;  // of ": " within " sent: " and " rcvd: "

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

#if defined(__SSE2__)
// The pairs at the sixteen indexes from i on (bit k for index i + k); those
// beyond lastPair do not count.
void CheckPairs(std::string_view line, size_t i, size_t lastPair, unsigned colonPairs, unsigned bracketPairs,
                LineMarkers& markers) {
  if (lastPair - i < 15) {
    const unsigned inLine = (2u << (lastPair - i)) - 1;
    colonPairs &= inLine;
    bracketPairs &= inLine;
  }
  for (; colonPairs != 0; colonPairs &= colonPairs - 1)
    CheckColonPair(line, i + static_cast<size_t>(__builtin_ctz(colonPairs)), markers);
  for (; bracketPairs != 0; bracketPairs &= bracketPairs - 1)
    CheckBracketPair(line, i + static_cast<size_t>(__builtin_ctz(bracketPairs)), markers);
}
#endif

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

#if defined(__SSE2__)
LineMarkers FindLineMarkersSse2(std::string_view line) {
  LineMarkers markers;
  if (line.size() < 2) return markers;
  const size_t lastPair = line.size() - 2;  // a pair must lie wholly in the line
  const __m128i colon = _mm_set1_epi8(':');
  const __m128i bracket = _mm_set1_epi8(']');
  const __m128i blank = _mm_set1_epi8(' ');
  for (size_t i = 0; i <= lastPair; i += 16) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + i));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + i + 1));
    const __m128i blankNext = _mm_cmpeq_epi8(next, blank);
    const __m128i colonHere = _mm_cmpeq_epi8(here, colon);
    const __m128i bracketHere = _mm_cmpeq_epi8(here, bracket);
    // Most chunks hold neither pair: one test decides that.
    if (_mm_movemask_epi8(_mm_and_si128(_mm_or_si128(colonHere, bracketHere), blankNext)) == 0) continue;
    CheckPairs(line, i, lastPair, static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(colonHere, blankNext))),
               static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(bracketHere, blankNext))), markers);
  }
  return markers;
}
#endif

LineMarkers FindLineMarkers(std::string_view line) {
#if defined(__SSE2__)
  return FindLineMarkersSse2(line);
#else
  return FindLineMarkersPortable(line);
#endif
}

}  // namespace kolv
