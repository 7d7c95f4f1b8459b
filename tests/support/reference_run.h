// A plain, slow model of the whole run, written step by step from the rules
// of the log reader, the line analysis, the node table and the report, for
// the pipeline fuzz target and the replay test to compare the program
// against. It reads the bytes one at a time, walks each line on a copied string, keeps the nodes in
// a plain array and builds the report text from scratch. Only the number
// conversions (reading and writing numbers) are the program's own; they are
// fuzzed on their own by conversions_fuzz. Its reals are computed through the
// working-precision functions, which extended_fuzz holds against the x87 unit.
//
// Where the rules leave the choice to the program, the model follows the
// program's documented choice:
// - a line longer than 255 characters keeps its first 255, the rest of it
//   is dropped up to the byte that ends it;
// - a transfer line whose words run out before the time word or the kind
//   word is found counts for nothing;
// - an hour outside 0 to 23 adds the size to no hourly counter;
// - a new node met when every slot is taken: the line counts for nothing,
//   and the run ends with exit code 1 after a complete report;
// - the chart's row labels are exact for every scale.
//
// A run with "-LASTDAY" is modelled with its start on the local clock given
// (LastDay): every line is read and its date looked at, and the figures of
// a stretch of yesterday's lines that a later line shows to be of an
// earlier year are dropped; without a line of yesterday that stands, the
// run ends with exit code 3 and a line on standard error after the report.
// Only the stretch that stands counts, also for a value too large for the
// 6-byte real: the error stops the run after the last line, and only when
// its stretch stands. Which files a day's report read from the end opens
// is the test's to give (HoldsALineOfAnotherDay). Two logs read as one (a predecessor and the
// log) are given as their bytes one after the other and where the second
// starts.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "numeric/extended.h"
#include "platform/local_clock.h"
#include "run/build_profile.h"
#include "support/message_line_end.h"
#include "text/number_text.h"

namespace reference {

using kolv::Extended;

struct Stop {};  // a value too large for a 6-byte real: run-time error 205

// The value that a store into the 6-byte real keeps: 40 significant bits,
// half away from zero; below 2^-128 nothing; 2^127 and more cannot be kept.
inline Extended StoreReal6(Extended x) {
  if (!kolv::IsFiniteValue(x)) throw Stop{};
  // |x| = significand * 2^(exponent - 63), the significand's top bit set.
  const kolv::ExtendedParts parts = kolv::Decompose(x);
  if (parts.significand == 0 || parts.exponent < -128) return Extended{};
  uint64_t kept = parts.significand >> 24;
  if ((parts.significand >> 23) & 1u) ++kept;
  const Extended stored = kolv::WholeTimesPowerOfTwo(static_cast<int64_t>(kept), parts.exponent - 39);
  if (!(stored < kolv::WholeTimesPowerOfTwo(1, 127))) throw Stop{};
  return parts.negative ? kolv::Negate(stored) : stored;
}

inline int32_t Wrap32(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value))); }
inline int64_t Add64(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

// The size of a transfer: the 32-bit reading where it takes the text;
// otherwise a sign and decimal digits alone are read in full when their
// magnitude fits 63 bits; anything else is 0.
inline int64_t ReadSize(const std::string& text) {
  const kolv::WholeReading whole = kolv::ParseWhole(text);
  if (whole.errorPos == 0) return whole.value;
  std::string digits = text;
  const bool negative = !digits.empty() && digits[0] == '-';
  if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) digits.erase(0, 1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
  digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
  const std::string largest = "9223372036854775807";
  if (digits.size() > largest.size() || (digits.size() == largest.size() && digits > largest)) return 0;
  const int64_t magnitude = std::stoll(digits);
  return negative ? -magnitude : magnitude;
}

struct Node {
  int64_t key;
  int32_t zone, net, node, point;  // as the record keeps them
  int64_t receivedBytes = 0, sentBytes = 0;
  Extended meanCps{};
  int32_t receivedFiles = 0, sentFiles = 0, calls = 0;
};

struct LastDay {
  kolv::LocalTime start;
};

struct Outcome {
  int exitCode = 0;
  std::string standardOutput;
  std::string report;
  std::string standardError;
};

class Run {
 public:
  // secondLogStart: where the bytes of a second log begin, behind those of
  // the first; a last line of the first without a line end ends there.
  Run(const kolv::BuildProfile& profile, std::string_view log, std::string_view logName,
      const LastDay* lastDay = nullptr, size_t secondLogStart = 0)
      : profile_(profile), log_(log), logName_(logName), lastDay_(lastDay) {
    joinPending_ = secondLogStart > 0 && secondLogStart < log.size() &&
                   static_cast<unsigned char>(log[secondLogStart - 1]) >= 0x20;
    join_ = secondLogStart;
  }

  Outcome Go() {
    out_.standardOutput = "Kolvenath/BINKD " + std::string(profile_.label) + " started...\r\n";
    try {
      while (!AtEnd()) {
        std::string line = ReadLine();
        if (lastDay_ == nullptr) {
          AnalyseLine(std::move(line));
        } else {
          TakeForYesterday(std::move(line));
        }
      }
      if (lastDay_ != nullptr && (stale_ || endsLateToday_)) DropFigures();
      // An error held back from the stretch that stands ends the run now,
      // after every line was read.
      if (errorHeld_) throw Stop{};
      WriteReport();
    } catch (const Stop&) {
      // DOS writes the run-time error line behind the progress lines, OS/2
      // on standard error.
      out_.exitCode = 205;
      if (profile_.errorLine == kolv::ErrorLineStyle::Dos) {
        out_.standardOutput += "Runtime error 205 at 0001:1C52.\r\n";
      } else {
        out_.standardError += "Runtime error 205 at 00011C52 TID=1.\r\n";
      }
      return out_;
    }
    if (lastDay_ != nullptr && (!stretchHasLines_ || stale_ || endsLateToday_)) {
      // No line of yesterday stands: the report of the day is written all
      // the same, and one line says so.
      out_.exitCode = 3;
      out_.standardError += std::string(profile_.programName) + ": no line of " + DayText() + " in log " +
                            (logName_.empty() ? std::string("standard input") : "'" + std::string(logName_) + "'") +
                            ": the report of that day is empty" + kolv::test::kMessageLineEnd;
      return out_;
    }
    out_.exitCode = lostWalks_ > 0 ? 1 : 0;
    if (lostWalks_ > 0) {
      out_.standardError += std::string(profile_.programName) + ": " + std::to_string(lostWalks_) +
                            " calls or file transfers were not counted: the node table is full (" +
                            std::to_string(profile_.nodeSlots) + " nodes)" + kolv::test::kMessageLineEnd;
    }
    return out_;
  }

 private:
  // ---- The log reader: blocks of 4096, one byte at a time.
  unsigned char ReadByte() {
    if (blockPos_ > 4096) {
      blockStart_ = readPosition_;
      blockFill_ = std::min<size_t>(4096, log_.size() - readPosition_);
      readPosition_ += blockFill_;
      out_.standardOutput += std::to_string(readPosition_) + " bytes analyzed...\r";
      blockPos_ = 1;
    }
    if (joinPending_ && blockStart_ + blockPos_ - 1 == join_) {
      joinPending_ = false;
      return 0;  // the end of the first log's last line, which takes no byte
    }
    const size_t at = blockPos_++;
    return at <= blockFill_ ? static_cast<unsigned char>(log_[blockStart_ + at - 1]) : 0;
  }
  bool AtEnd() const { return readPosition_ >= log_.size() && blockPos_ > blockFill_; }
  std::string ReadLine() {
    std::string line;
    unsigned char c = ReadByte();
    while (c == '\r' || c == '\n') c = ReadByte();
    for (; c >= 0x20; c = ReadByte()) {
      if (line.size() < 255) line += static_cast<char>(c);
    }
    return line;
  }

  // ---- The day of a "-LASTDAY" run: "DD Mon HH:MM:SS" from the line's third
  // character, the day 1 to 31 as two digits or a blank and a digit.
  struct Stamp {
    int day, month, secondOfDay;
  };
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
  static int Digits(const std::string& text, size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); }
  static std::optional<Stamp> DatedLine(const std::string& line) {
    if (line.size() < 17) return std::nullopt;
    const std::string text = line.substr(2, 15);
    if ((text[0] != ' ' && !IsDigit(text[0])) || !IsDigit(text[1]) || text[2] != ' ' || text[6] != ' ') {
      return std::nullopt;
    }
    const std::string months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const auto month = std::find(std::begin(months), std::end(months), text.substr(3, 3));
    if (month == std::end(months)) return std::nullopt;
    for (const size_t at : {size_t{7}, size_t{8}, size_t{10}, size_t{11}, size_t{13}, size_t{14}}) {
      if (!IsDigit(text[at])) return std::nullopt;
    }
    if (text[9] != ':' || text[12] != ':') return std::nullopt;
    const int day = text[0] == ' ' ? text[1] - '0' : Digits(text, 0);
    const int hours = Digits(text, 7), minutes = Digits(text, 10), seconds = Digits(text, 13);
    if (day < 1 || day > 31 || hours > 23 || minutes > 59 || seconds > 59) return std::nullopt;
    return Stamp{day, static_cast<int>(month - std::begin(months)) + 1, hours * 3600 + minutes * 60 + seconds};
  }
  // The date `back` days before the start's, by std::chrono's calendar.
  std::chrono::year_month_day DaysBeforeStart(int back) const {
    const kolv::LocalTime& start = lastDay_->start;
    const std::chrono::sys_days today{std::chrono::year_month_day{
        std::chrono::year{start.year}, std::chrono::month{static_cast<unsigned>(start.month)},
        std::chrono::day{static_cast<unsigned>(start.day)}}};
    return std::chrono::year_month_day{today - std::chrono::days{back}};
  }
  void TakeForYesterday(std::string line) {
    const std::optional<Stamp> stamp = DatedLine(line);
    if (!stamp) return;
    const auto isDaysBack = [&](int back) { return IsDaysBack(*stamp, back); };
    const kolv::LocalTime& start = lastDay_->start;
    endsLateToday_ = isDaysBack(0) && stamp->secondOfDay > start.hour * 3600 + start.minute * 60 + start.second + 3600;
    if (isDaysBack(1)) {
      if (stale_) DropFigures();
      stale_ = false;
      stretchHasLines_ = true;
      if (errorHeld_) return;
      try {
        AnalyseLine(std::move(line));
      } catch (const Stop&) {
        errorHeld_ = true;
      }
    } else if (!isDaysBack(0) && !isDaysBack(2) && stretchHasLines_) {
      stale_ = true;
    }
  }
  // Yesterday as "DD.MM.YYYY".
  std::string DayText() const {
    const std::chrono::year_month_day day = DaysBeforeStart(1);
    char date[16];
    std::snprintf(date, sizeof date, "%02u.%02u.%04d", static_cast<unsigned>(day.day()),
                  static_cast<unsigned>(day.month()), static_cast<int>(day.year()));
    return date;
  }
  void DropFigures() {
    nodes_.clear();
    slotOfKey_.clear();
    hourly_ = {};
    lostWalks_ = 0;
    errorHeld_ = false;
  }

 public:
  // Whether the log's bytes hold a dated line of none of the day before
  // yesterday, yesterday and today: a day's report read from the end then
  // needs no byte in front of the last such line, and no predecessor.
  bool HoldsALineOfAnotherDay() const {
    for (size_t start = 0; start < log_.size();) {
      size_t end = start;
      while (end < log_.size() && static_cast<unsigned char>(log_[end]) >= 0x20) ++end;
      const std::optional<Stamp> stamp = DatedLine(std::string(log_.substr(start, end - start)));
      if (stamp && !IsDaysBack(*stamp, 0) && !IsDaysBack(*stamp, 1) && !IsDaysBack(*stamp, 2)) return true;
      start = end + 1;
    }
    return false;
  }

 private:
  bool IsDaysBack(const Stamp& stamp, int back) const {
    const std::chrono::year_month_day date = DaysBeforeStart(back);
    return static_cast<unsigned>(date.day()) == static_cast<unsigned>(stamp.day) &&
           static_cast<unsigned>(date.month()) == static_cast<unsigned>(stamp.month);
  }

  // ---- Words and addresses.
  // Blanks, then the word, then blanks are cut off the front of the line.
  static std::string NextWord(std::string& line) {
    const size_t start = std::min(line.find_first_not_of(' '), line.size());
    const size_t end = std::min(line.find(' ', start), line.size());
    const size_t next = std::min(line.find_first_not_of(' ', end), line.size());
    std::string word = line.substr(start, end - start);
    line.erase(0, next);
    return word;
  }
  static int32_t TakeAddressPart(std::string& text) {
    const kolv::WholeReading whole = kolv::ParseWhole(text);
    if (whole.errorPos == 0) return whole.value;
    const size_t p = static_cast<size_t>(whole.errorPos);
    const int32_t value = kolv::ParseWhole(text.substr(0, p - 1)).value;
    if (text.size() > p) text.erase(0, p);
    return value;
  }
  static int64_t AddressKey(int32_t zone, int32_t net, int32_t node, int32_t point) {
    return static_cast<int64_t>(static_cast<uint64_t>(int64_t{zone}) * 10000000000000u +
                                static_cast<uint64_t>(int64_t{net}) * 100000000u +
                                static_cast<uint64_t>(int64_t{node}) * 10000u + static_cast<uint64_t>(int64_t{point}));
  }
  static int32_t Narrow(int32_t part) { return static_cast<int16_t>(static_cast<uint16_t>(part & 0xFFFF)); }

  // The node of an address word, created in the next slot when new;
  // nullptr when the table is full.
  Node* FindOrAddNode(std::string address) {
    const int32_t zone = TakeAddressPart(address);
    const int32_t net = TakeAddressPart(address);
    const int32_t node = TakeAddressPart(address);
    const int32_t point = TakeAddressPart(address);
    const int64_t key = AddressKey(zone, net, node, point);
    if (const auto known = slotOfKey_.find(key); known != slotOfKey_.end()) return &nodes_[known->second];
    if (nodes_.size() == static_cast<size_t>(profile_.nodeSlots)) {
      ++lostWalks_;
      return nullptr;
    }
    if (profile_.narrowAddressParts) {
      nodes_.push_back({key, Narrow(zone), Narrow(net), Narrow(node), Narrow(point)});
    } else {
      nodes_.push_back({key, zone, net, node, point});
    }
    slotOfKey_.emplace(key, nodes_.size() - 1);
    return &nodes_.back();
  }

  // ---- The line analysis.
  void AnalyseLine(std::string line) {
    if (line.find("] call to ") != std::string::npos) CountCall(line);
    if (line.find(" sent: ") != std::string::npos) CountTransfer(line, "sent:");
    if (line.find(" rcvd: ") != std::string::npos) CountTransfer(line, "rcvd:");
  }
  void CountCall(std::string& line) {
    // The marking text holds the whole words call and to, so both are found.
    for (std::string word; word != "call";) {
      if (line.empty()) return;
      word = NextWord(line);
    }
    for (std::string word; word != "to";) {
      if (line.empty()) return;
      word = NextWord(line);
    }
    if (Node* n = FindOrAddNode(NextWord(line))) n->calls = Wrap32(int64_t{n->calls} + 1);
  }
  void CountTransfer(std::string& line, const std::string& kind) {
    std::string word;
    do {
      if (line.empty()) return;
      word = NextWord(line);
    } while (word.find(':') != 2);
    const int32_t hour = kolv::ParseWhole(word.substr(0, 2)).value;
    do {
      if (line.empty()) return;
      word = NextWord(line);
    } while (word != kind);
    NextWord(line);  // the file's name
    std::string sizeWord = NextWord(line);
    if (!sizeWord.empty()) sizeWord.erase(0, 1);
    if (!sizeWord.empty()) sizeWord.pop_back();
    const int64_t size = ReadSize(sizeWord);
    const Extended speed = StoreReal6(kolv::ParseReal(NextWord(line)).value);
    NextWord(line);
    std::string address = NextWord(line);
    if (!address.empty()) address.pop_back();
    Node* n = FindOrAddNode(address);
    if (n == nullptr) return;
    const bool sent = kind == "sent:";
    int64_t& bytes = sent ? n->sentBytes : n->receivedBytes;
    int32_t& files = sent ? n->sentFiles : n->receivedFiles;
    bytes = Add64(bytes, size);
    if (hour >= 0 && hour <= 23) hourly_[static_cast<size_t>(hour)] = Add64(hourly_[static_cast<size_t>(hour)], size);
    files = Wrap32(int64_t{files} + 1);
    const int32_t count = Wrap32(int64_t{n->sentFiles} + n->receivedFiles);
    const Extended weighted = kolv::Multiply(n->meanCps, kolv::ToExtended(Wrap32(int64_t{count} - 1)));
    n->meanCps = StoreReal6(kolv::Divide(kolv::Add(weighted, speed), kolv::ToExtended(count)));
  }

  // ---- The report.
  void Line(const std::string& text) { out_.report += text + "\r\n"; }

  static std::string Padded(std::string text, size_t width) {
    if (text.size() < width) text.insert(0, width - text.size(), ' ');
    return text;
  }
  static std::string Whole(int64_t value, size_t width) { return Padded(std::to_string(value), width); }
  static std::string Fixed(Extended value, int width, int decimals) {
    std::string text;
    kolv::WriteFixed(text, value, width, decimals);
    return text;
  }
  // The whole number at or below x (|x| < 2^62), from its bits.
  static int64_t Floor(Extended x) {
    const kolv::ExtendedParts parts = kolv::Decompose(x);
    if (parts.significand == 0) return 0;
    const bool whole = parts.exponent >= 0 && (parts.significand << (parts.exponent + 1)) == 0;
    const auto truncated = parts.exponent < 0 ? 0 : static_cast<int64_t>(parts.significand >> (63 - parts.exponent));
    return parts.negative ? -truncated - (whole ? 0 : 1) : truncated;
  }
  static int64_t Round(Extended x, kolv::TieRule ties) {
    const int64_t low = Floor(x);
    const Extended halfway = kolv::WholeTimesPowerOfTwo(2 * low + 1, -1);  // exact
    if (x < halfway) return low;
    if (x > halfway) return low + 1;
    if (ties == kolv::TieRule::HalfEven) return low % 2 == 0 ? low : low + 1;
    return x > Extended{} ? low + 1 : low;
  }

  void WriteReport() {
    const std::string rule(58, '\xC4');
    Line("Hello All!");
    Line("");
    std::string analysed = "\x80\xAD\xA0\xAB\xA8\xA7 \xE4\xA0\xA9\xAB\xA0 " + std::string(logName_);
    if (lastDay_ != nullptr) analysed += std::string(logName_.empty() ? "" : " ") + "\xA7\xA0 " + DayText();
    Line(analysed);
    Line(rule);
    Line(" \x80\xA4p\xA5\xE1          \x8F\xA5p\xA5\xA4\xA0\xAD\xAE   \x8Fp\xA8\xAD\xEF\xE2\xAE  "
         "\x94\xA0\xA9\xAB\xAE\xA2      CPS  Calls");
    Line(rule);
    std::vector<const Node*> sorted;
    for (const Node& n : nodes_) sorted.push_back(&n);
    // Keys are unique, so any sort gives the order of the selection sort.
    std::sort(sorted.begin(), sorted.end(), [](const Node* a, const Node* b) { return a->key < b->key; });
    int64_t sentTotal = 0;
    int64_t receivedTotal = 0;
    Extended speedSum{};
    for (size_t i = 0; i < sorted.size(); ++i) {
      const Node& n = *sorted[i];
      const int32_t files = Wrap32(int64_t{n.receivedFiles} + n.sentFiles);
      std::string address = std::to_string(n.zone) + ":" + std::to_string(n.net) + "/" + std::to_string(n.node) + "." +
                            std::to_string(n.point);
      if (address.size() < 13) address.append(13 - address.size(), ' ');
      Line(std::string(files == 0 ? ">" : " ") + address + Whole(n.sentBytes / 1024, 8) + "Kb" +
           Whole(n.receivedBytes / 1024, 8) + "Kb" + Whole(files, 8) + Fixed(n.meanCps, 9, 0) + Whole(n.calls, 7));
      sentTotal = Add64(sentTotal, n.sentBytes);
      receivedTotal = Add64(receivedTotal, n.receivedBytes);
      speedSum = StoreReal6(kolv::Add(speedSum, n.meanCps));
      if (i + 1 < sorted.size() && (sorted[i + 1]->zone != n.zone || sorted[i + 1]->net != n.net))
        Line("                           ---");
    }
    Line(rule);
    Line("\x8F\xA5p\xA5\xA4\xA0\xAD\xAE...................... " + Whole(sentTotal / 1024, 6) + "Kb");
    Line("\x8Fp\xA8\xAD\xEF\xE2\xAE....................... " + Whole(receivedTotal / 1024, 6) + "Kb");
    const std::string mean = sorted.empty() ? Whole(0, 6)
                                            : Fixed(kolv::Divide(speedSum, kolv::ToExtended(static_cast<int64_t>(sorted.size()))), 8, 2);
    Line("\x91p\xA5\xA4\xAD\xEF\xEF \xED\xE4\xE4\xA5\xAA\xE2\xA8\xA2\xAD\xA0\xEF \xE1\xAA\xAEp\xAE\xE1\xE2\xEC.. " + mean +
         " CPS");
    Line("");
    WriteChart();
    Line("");
    Line(" with *.*,");
    Line("");
    Line("  Kolvenath/BINKD " + std::string(profile_.label));
  }

  void WriteChart() {
    int64_t largest = hourly_[0];
    for (int64_t counter : hourly_) largest = std::max(largest, counter);
    int64_t scale = 1024;
    while (kolv::Divide(kolv::ToExtended(largest), kolv::ToExtended(scale)) > kolv::ToExtended(10)) scale *= 2;
    Line("\x92p\xA0\xE4\xE4\xA8\xAA (\x8A\xA1/\xE7\xA0\xE1)");
    for (int row = 1; row <= 10; ++row) {
      std::string line = Whole((11 - row) * (scale / 1024), 8) + " \xB3";
      for (int64_t counter : hourly_) {
        const int64_t height = Round(kolv::Divide(kolv::ToExtended(counter), kolv::ToExtended(scale)), profile_.ties);
        line.append(2, height >= 11 - row ? '\xB1' : '.');
      }
      Line(line);
    }
    Line("       0 \xC0" + std::string(48, '\xC4') + " ");
    Line("                              1                   2          ");
    Line("    \x97\xA0\xE1\xEB: 0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1 2 3    ");
  }

  const kolv::BuildProfile& profile_;
  std::string_view log_;
  std::string_view logName_;
  const LastDay* lastDay_;
  Outcome out_;
  size_t blockStart_ = 0;
  size_t blockPos_ = 4097;
  size_t blockFill_ = 0;
  size_t readPosition_ = 0;
  std::vector<Node> nodes_;  // in the order first met
  std::unordered_map<int64_t, size_t> slotOfKey_;
  std::array<int64_t, 24> hourly_{};
  int64_t lostWalks_ = 0;  // calls and transfers of new nodes met with the table full
  size_t join_ = 0;
  bool joinPending_ = false;
  bool stretchHasLines_ = false;  // lines of yesterday have been analysed
  bool stale_ = false;            // and another day than yesterday or its neighbours came after them
  bool endsLateToday_ = false;    // the last dated line so far
  bool errorHeld_ = false;        // a value too large met in the stretch: the run stops if it stands
};

}  // namespace reference
