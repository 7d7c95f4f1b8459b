// Cutting log lines into words.
#include "log/words.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace kolv {
namespace {

// ----------------------------------------------------------------- LineWords

struct WordStep {
  std::string_view word;
  std::string_view rest;  // the line after the call
};

struct WordCase {
  const char* name;
  std::string_view line;
  // One entry for each call of Next, in order; entries beyond the last word check that further
  // calls keep giving empty views.
  std::vector<WordStep> steps;
};

TEST(LineWords, CutsWordsAndTheBlanksAroundThem) {
  // Next passes over blanks in front, cuts the word and takes the blanks behind it along, so the
  // rest begins with the next word or is empty. For "a     b" the first call gives "a" and leaves
  // "b".
  const WordCase cases[] = {
      {"two leading blanks",
       "  call to 9:123/45@fidonet",
       {{"call", "to 9:123/45@fidonet"}, {"to", "9:123/45@fidonet"}, {"9:123/45@fidonet", ""}}},
      {"several blanks between words go in one call", "a     b", {{"a", "b"}, {"b", ""}}},
      {"empty line stays empty", "", {{"", ""}, {"", ""}, {"", ""}}},
      {"blanks only", "    ", {{"", ""}, {"", ""}}},
      {"one word", "word", {{"word", ""}, {"", ""}}},
      {"trailing blanks go with the last word", "word   ", {{"word", ""}, {"", ""}}},
      {"only the blank separates", "a\tb c", {{"a\tb", "c"}, {"c", ""}}},
      {"a log line",
       "+ 15 Jan 10:02:03 [1234] sent: /out/file.pkt (1024, 512.00 CPS, 2:5020/1@fidonet)",
       {{"+", "15 Jan 10:02:03 [1234] sent: /out/file.pkt (1024, 512.00 CPS, 2:5020/1@fidonet)"},
        {"15", "Jan 10:02:03 [1234] sent: /out/file.pkt (1024, 512.00 CPS, 2:5020/1@fidonet)"},
        {"Jan", "10:02:03 [1234] sent: /out/file.pkt (1024, 512.00 CPS, 2:5020/1@fidonet)"},
        {"10:02:03", "[1234] sent: /out/file.pkt (1024, 512.00 CPS, 2:5020/1@fidonet)"},
        {"[1234]", "sent: /out/file.pkt (1024, 512.00 CPS, 2:5020/1@fidonet)"},
        {"sent:", "/out/file.pkt (1024, 512.00 CPS, 2:5020/1@fidonet)"},
        {"/out/file.pkt", "(1024, 512.00 CPS, 2:5020/1@fidonet)"},
        {"(1024,", "512.00 CPS, 2:5020/1@fidonet)"},
        {"512.00", "CPS, 2:5020/1@fidonet)"},
        {"CPS,", "2:5020/1@fidonet)"},
        {"2:5020/1@fidonet)", ""},
        {"", ""}}},
  };
  for (const WordCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Non-blank bytes behind the line must not count as part of it.
    const std::string padded = std::string(c.line) + std::string(64, 'x');
    // The view borrows the bytes of padded, so padded has to be a named string that outlives the
    // calls below.
    LineWords words(std::string_view(padded.data(), c.line.size()));
    for (size_t i = 0; i < c.steps.size(); ++i) {
      EXPECT_EQ(words.Next(), c.steps[i].word) << "call " << i + 1;
      EXPECT_EQ(words.Rest(), c.steps[i].rest) << "call " << i + 1;
    }
  }
}

// Words and blank runs that start, end or lie across the 64-character
// steps of the line's bitmap, up to the longest line: each cut is checked
// against the plain character-by-character rule.
TEST(LineWords, WordsAcrossEveryPartOfALongLine) {
  struct Layout {
    const char* name;
    // Even places are words and odd ones blanks, so a first run of 0 makes the line begin with
    // blanks.
    std::vector<size_t> runs;  // lengths: word, blanks, word, blanks, ...
  };
  // In {62, 68, 5} a word fills 0 to 61, blanks fill 62 to 129 and the next word starts at 130, so
  // the blanks cover the whole second step of 64 characters, 64 to 127.
  const Layout layouts[] = {
      {"word ends at 63, next starts at 64", {63, 1, 10}},
      {"word from 60 to 70", {0, 60, 11, 1, 1}},
      {"blank run from 62 to 130", {62, 68, 5}},
      {"one word of 255 characters", {255}},
      {"254 characters and a blank", {254, 1}},
      {"blanks to 191, word to the end", {0, 191, 64}},
      {"many one-character words", std::vector<size_t>(254, 1)},
      {"word of 200 behind 50 blanks", {0, 50, 200, 5}},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    std::string line;
    for (size_t i = 0; i < layout.runs.size(); ++i) {
      // The letter changes from one word to the next (a, c, e and so on), so that a neighbouring
      // word of the same length is not taken for the right one.
      line.append(layout.runs[i], i % 2 == 0 ? static_cast<char>('a' + i % 26) : ' ');
    }
    ASSERT_LE(line.size(), LineWords::kMaxLength);
    const std::string padded = line + std::string(64, 'x');
    LineWords words(std::string_view(padded.data(), line.size()));
    // The expected side walks over line, not padded, so no padding can get into it; views compare
    // by content, not by address.
    std::string_view rest = line;
    // More calls than any layout has words (254 runs of one character make 127 words), so the
    // later ones check a line that is used up.
    for (int call = 1; call <= 300; ++call) {
      // The rule: blanks in front go, the word runs to the next blank, the
      // blanks behind it go with it.
      size_t start = 0;
      while (start < rest.size() && rest[start] == ' ') ++start;
      size_t end = start;
      while (end < rest.size() && rest[end] != ' ') ++end;
      size_t next = end;
      while (next < rest.size() && rest[next] == ' ') ++next;
      // For {63, 1, 10} the first round has start 0, end 63 and next 64. Once rest is empty, start
      // equals its size, for which substr gives an empty view instead of throwing. The word is
      // taken before the prefix goes, since start counts from the old rest.
      const std::string_view expectedWord = rest.substr(start, end - start);
      rest.remove_prefix(next);
      // A wrong cut would carry over into the calls after it, so the test stops at the first one.
      ASSERT_EQ(words.Next(), expectedWord) << "call " << call;
      ASSERT_EQ(words.Rest(), rest) << "call " << call;
      // The offset counts from the start of the whole line: 74 - 10 = 64 after the first call on
      // the first layout, and line.size() once nothing is left.
      ASSERT_EQ(words.RestOffset(), line.size() - rest.size()) << "call " << call;
    }
  }
}

}  // namespace
}  // namespace kolv
