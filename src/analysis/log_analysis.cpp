// The log line analysis. Each line goes through three tests in turn (call,
// sent, received); a walk cuts the words it reads, so a later test sees only
// what the earlier walks left of the line. Reading a line's walks depends on
// nothing but the line; counting them is done in the order of the lines, by
// the one reader's scan here or by the counting thread of a log cut in
// pieces (piece_analysis.cpp), which shares the two halves through
// line_walks_internal.h.
#include "analysis/log_analysis.h"

#include <optional>
#include <string>

#include "analysis/line_markers.h"
#include "analysis/line_walks_internal.h"
#include "analysis/real6.h"
#include "failure/run_ends.h"
#include "log/binkd_line.h"
#include "log/node_address.h"
#include "log/words.h"
#include "numeric/wrapping.h"
#include "text/number_text.h"
#include "text/short_number_reading.h"

namespace kolv {
namespace {


static_assert(kMaxLineLength <= LineWords::kMaxLength);

// The short readers read on from a word of the line, whose start is at most
// the line's end, into the readable bytes behind it.
static_assert(kShortDecimalReadBytes <= kScanSlack && kShortRealReadBytes <= kScanSlack);

// Cut words until one satisfies isWanted; false when the line runs out
// first. Only a line that is used up gives an empty word (none is wanted).
template <typename Predicate>
bool CutWordsUntil(LineWords& words, std::string_view& word, Predicate isWanted) {
  do {
    word = words.Next();
    if (word.empty()) return false;
  } while (!isWanted(word));
  return true;
}

// The value of a whole number text, 0 when it is none.
[[gnu::always_inline]] inline int32_t ReadWhole(std::string_view text) {
  WholeReading reading;
  int32_t ignored = 0;
  if (!ReadShortDecimal(text, reading, ignored)) reading = ParseWhole(text);
  return reading.value;
}

// The size of a transfer: what the 32-bit reading gives, and the true value
// of a decimal text that is too large for it.
[[gnu::always_inline]] inline int64_t ReadSize(std::string_view text) {
  WholeReading reading;
  int32_t ignored = 0;
  if (ReadShortDecimal(text, reading, ignored)) return reading.value;
  reading = ParseWhole(text);
  return reading.errorPos == 0 ? int64_t{reading.value} : ParseLargeDecimal(text);
}

// A time word, hours first: its first colon is its third character.
bool IsTimeWord(std::string_view word) {
  return word.size() > 2 && word[2] == ':' && word[0] != ':' && word[1] != ':';
}

// The address of a walk's last word, and its key.
void ReadAddress(std::string_view addressWord, Walk& walk) {
  TakeAddressPart(addressWord, walk.address.zone);
  TakeAddressPart(addressWord, walk.address.net);
  TakeAddressPart(addressWord, walk.address.node);
  TakeAddressPart(addressWord, walk.address.point);
  walk.key = AddressKey(walk.address.zone, walk.address.net, walk.address.node, walk.address.point);
}

bool ReadCall(LineWords& words, Walk& walk) {
  std::string_view word;
  if (!CutWordsUntil(words, word, [](std::string_view w) { return w == "call"; })) return false;
  if (!CutWordsUntil(words, word, [](std::string_view w) { return w == "to"; })) return false;
  walk.kind = WalkKind::Call;
  ReadAddress(words.Next(), walk);
  return true;
}

bool ReadTransfer(LineWords& words, WalkKind kind, Walk& walk) {
  std::string_view word;
  if (!CutWordsUntil(words, word, IsTimeWord)) return false;
  walk.hour = ReadWhole(word.substr(0, 2));
  const std::string_view kindWord = kind == WalkKind::Sent ? "sent:" : "rcvd:";
  if (!CutWordsUntil(words, word, [kindWord](std::string_view w) { return w == kindWord; })) return false;
  walk.kind = kind;

  words.Next();  // the file's name
  std::string_view sizeText = words.Next();  // "(5000," -> 5000
  if (!sizeText.empty()) sizeText.remove_prefix(1);
  if (!sizeText.empty()) sizeText.remove_suffix(1);
  walk.size = ReadSize(sizeText);
  const std::string_view speedText = words.Next();
  if (!ReadShortReal(speedText, walk.speed)) walk.speed = ParseReal(speedText).value;
  words.Next();  // "CPS,"
  word = words.Next();  // "9:123/45.6@fidonet)"
  if (!word.empty()) word.remove_suffix(1);
  ReadAddress(word, walk);
  return true;
}

// The new running mean over n files: (mean * (n - 1) + speed) / n. The old
// mean, n - 1, the speed and n convert exactly; the product, the sum and the
// quotient each round to the working precision, and the quotient rounds once
// more when stored.
Real6 FoldIntoMean(const Real6& mean, const Real6& speed, int32_t fileCount) {
  const int32_t earlierFiles = WrappingAdd(fileCount, -1);
  const Extended weighted = Multiply(ToExtended(mean), ToExtended(earlierFiles));
  return StoreReal6(Divide(Add(weighted, ToExtended(speed)), ToExtended(fileCount)));
}

// walk: a Walk or a CountedWalk; speed: its speed, stored.
template <typename AnyWalk>
[[gnu::always_inline]] inline void CountTransfer(const AnyWalk& walk, const Real6& speed, NodeTally& tally, TrafficFigures& figures) {
  const bool sent = walk.kind == WalkKind::Sent;
  int64_t& bytes = sent ? tally.sentBytes : tally.receivedBytes;
  int32_t& files = sent ? tally.sentFiles : tally.receivedFiles;
  bytes = WrappingAdd(bytes, walk.size);
  if (walk.hour >= 0 && walk.hour < static_cast<int32_t>(figures.hourly.size())) {
    int64_t& counter = figures.hourly[static_cast<size_t>(walk.hour)];
    counter = WrappingAdd(counter, walk.size);
  }
  files = WrappingAdd(files, 1);
  tally.meanCps = FoldIntoMean(tally.meanCps, speed, WrappingAdd(tally.sentFiles, tally.receivedFiles));
}

template <typename AnyWalk>
[[gnu::always_inline]] inline void CountStoredWalk(const AnyWalk& walk, const Real6& speed, TrafficFigures& figures) {
  NodeTally* tally = figures.nodes.FindOrAddNode(walk.address, walk.key);
  if (tally == nullptr) {
    ++figures.walksLostToFullTable;
    return;
  }
  if (walk.kind == WalkKind::Call) {
    tally->calls = WrappingAdd(tally->calls, 1);
  } else {
    CountTransfer(walk, speed, *tally, figures);
  }
}

// The one reader's scan has a copy of its own (ReadLineWalks below is the
// piece analysis's), which the compiler fits to the scan.
void ReadWalksOfLine(std::string_view line, LineWalks& walks) {
  walks.count = 0;
  const LineMarkers markers = FindLineMarkers(line);
  if (!markers.call && markers.lastSent < 0 && markers.lastReceived < 0) return;
  LineWords words(line);
  // Before the first walk the whole line is left, its leading blanks too (a
  // line may begin with the blank of " sent: "); after a walk, what is left
  // starts at the next word. A marker is in what is left when it starts
  // there or later.
  bool walked = false;
  auto stillLeft = [&](ptrdiff_t start) {
    return start >= 0 && (!walked || start >= static_cast<ptrdiff_t>(words.RestOffset()));
  };
  auto transfer = [&](WalkKind kind) {
    walked = true;
    if (ReadTransfer(words, kind, walks.walk[walks.count])) ++walks.count;
  };
  if (markers.call) {
    walked = true;
    if (ReadCall(words, walks.walk[walks.count])) ++walks.count;
  }
  if (stillLeft(markers.lastSent)) transfer(WalkKind::Sent);
  if (stillLeft(markers.lastReceived)) transfer(WalkKind::Received);
}

}  // namespace

void ReadLineWalks(std::string_view line, LineWalks& walks) { ReadWalksOfLine(line, walks); }

CountedWalk StoreSpeed(const Walk& walk) {
  // A call's walk reads no hour, size or speed.
  if (walk.kind == WalkKind::Call) return {walk.kind, false, 0, 0, Real6{}, walk.address, walk.key};
  CountedWalk counted{walk.kind, false, walk.hour, walk.size, Real6{}, walk.address, walk.key};
  counted.speedTooLarge = !TryStoreReal6(walk.speed, counted.speed);
  return counted;
}

void CountWalk(const CountedWalk& walk, TrafficFigures& figures) {
  if (walk.speedTooLarge) throw RunStop{RunError::FloatOverflow};
  CountStoredWalk(walk, walk.speed, figures);
}



namespace {

// The speed is stored as the walk counts, before its node is looked up.
[[gnu::always_inline]] inline void CountWalkAsRead(const Walk& walk, TrafficFigures& figures) {
  CountStoredWalk(walk, walk.kind == WalkKind::Call ? Real6{} : StoreReal6(walk.speed), figures);
}

// walks: room for what the line holds, kept from line to line. Inlined into
// each scan, with the count of its walks.
[[gnu::always_inline]] inline void AnalyseReaderLine(std::string_view line, TrafficFigures& figures, LineWalks& walks) {
  ReadWalksOfLine(line, walks);
  for (size_t i = 0; i < walks.count; ++i) CountWalkAsRead(walks.walk[i], figures);
}

// Each copy of the scan is fitted by the compiler to where it is called:
// one reader's whole log, and the rest of a log cut in pieces.
[[gnu::always_inline]] inline void AnalyseWholeLog(LogReader& reader, TrafficFigures& figures) {
  LineWalks walks;
  for (;;) {
    // A line without a candidate text holds no marker (each marker holds
    // one), so no walk would count for it.
    reader.SkipLinesWithoutCandidates();
    if (reader.LogAtEnd()) break;
    AnalyseReaderLine(reader.ReadLogLine(), figures, walks);
  }
}

// Every line is read: a line of any date may tell the year of the stretch
// gathered before it. Only the stretch that stands counts, also for a
// run-time error: one met in a stretch is held back until the stretch
// stands at the end, and forgotten with a stretch that is dropped.
void AnalyseYesterday(LogReader& reader, TrafficFigures& figures, YesterdayStretch& yesterday) {
  LineWalks walks;
  while (!reader.LogAtEnd()) {
    const std::string_view line = reader.ReadLogLine();
    switch (yesterday.Take(DayAndTimeOf(line))) {
      case YesterdayStretch::LineRole::Passed: continue;
      case YesterdayStretch::LineRole::AnalysedAfresh: figures.Clear(); break;
      case YesterdayStretch::LineRole::Analysed: break;
    }
    if (yesterday.HoldsBackAnError()) continue;
    try {
      AnalyseReaderLine(line, figures, walks);
    } catch (const RunStop& stop) {
      yesterday.HoldBack(stop.error);
    }
  }
  if (const std::optional<RunError> error = yesterday.ErrorOfTheDay()) throw RunStop{*error};
  if (!yesterday.Stands()) figures.Clear();
}

}  // namespace

void AnalyseLine(std::string_view line, TrafficFigures& figures) {
  line = line.substr(0, kMaxLineLength);
  std::string padded(line);
  padded.append(kScanSlack, '\0');
  LineWalks walks;
  AnalyseReaderLine(std::string_view(padded.data(), line.size()), figures, walks);
}

void AnalyseLog(LogReader& reader, TrafficFigures& figures, YesterdayStretch* yesterday) {
  if (yesterday != nullptr) {
    AnalyseYesterday(reader, figures, *yesterday);
    return;
  }
  AnalyseWholeLog(reader, figures);
}

void AnalyseRestOfLog(LogReader& reader, TrafficFigures& figures) { AnalyseWholeLog(reader, figures); }

}  // namespace kolv
