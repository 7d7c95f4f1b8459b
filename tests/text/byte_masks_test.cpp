// The byte primitives: the portable variant against a few masks worked out
// by hand, and every vector variant against the portable one at every offset
// of bytes rich in the values the program looks for; the same for the
// whole-piece marking loop of every variant compiled in.
#include "text/byte_masks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "text/byte_mask_loops.h"

namespace kolv {
namespace {

constexpr ThreeBytes kBracketBlankC{{']', ' ', 'c'}, {0, 0, 0}};
constexpr ThreeBytes kTOrDColonBlank{{'t', ':', ' '}, {0x10, 0, 0}};

// 64 bytes from text, zero bytes behind it (and 16 more for the readers).
std::vector<unsigned char> Block(const std::string& text) {
  std::vector<unsigned char> bytes(64 + 16, 0);
  for (size_t i = 0; i < text.size() && i < 64; ++i) bytes[i] = static_cast<unsigned char>(text[i]);
  return bytes;
}

TEST(ByteMasks, PortableMasksOfAWrittenOutLine) {
  const auto line = Block("ab\r\n] call to x: sent: y rcvd: 5]  c\t");
  // Bytes below 0x20: the CR at 2, the LF at 3, the tab at 36, and the
  // zero bytes from 37 on.
  EXPECT_EQ(portable_bytes::BelowMask(line.data(), 0x20), (uint64_t{1} << 2) | (uint64_t{1} << 3) | (~uint64_t{0} << 36));
  EXPECT_EQ(portable_bytes::BelowMask(line.data(), 0), 0u);
  EXPECT_EQ(portable_bytes::EqualMask(line.data(), ':'), (uint64_t{1} << 15) | (uint64_t{1} << 21) | (uint64_t{1} << 29));
  // "] c" at 4; "t: " at 20 ("sent: "), "d: " at 28 ("rcvd: "); "x: " at 14
  // and "]  c" at 32 are no such texts.
  EXPECT_EQ(portable_bytes::TextStartMask(line.data(), kBracketBlankC, kTOrDColonBlank),
            (uint64_t{1} << 4) | (uint64_t{1} << 20) | (uint64_t{1} << 28));
  const std::string digits = "0123456789012345678x";
  EXPECT_EQ(portable_bytes::LeadingDigits(digits.c_str()), 16u);
  EXPECT_EQ(portable_bytes::LeadingDigits(digits.c_str() + 10), 9u);
  EXPECT_EQ(portable_bytes::LeadingDigits("x1"), 0u);
}

// The marking of whole pieces, through whatever variant the processor has,
// gives the portable masks of every word, wherever the piece starts.
TEST(ByteMasks, PieceMarkingGivesThePortableMasksOfEveryWord) {
  std::string text;
  for (unsigned i = 0; i < 64 * 5 + 80; ++i) text += " :]cdt\r\n7x\x80"[(i * 7 + i / 5) % 11];
  for (size_t offset = 0; offset < 64; ++offset) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data()) + offset;
    uint64_t below[5];
    uint64_t starts[5];
    MarkBelowAndTextStarts(bytes, 5, 0x20, kBracketBlankC, kTOrDColonBlank, below, starts);
    for (size_t word = 0; word < 5; ++word) {
      ASSERT_EQ(below[word], portable_bytes::BelowMask(bytes + word * 64, 0x20)) << offset << " " << word;
      ASSERT_EQ(starts[word], portable_bytes::TextStartMask(bytes + word * 64, kBracketBlankC, kTOrDColonBlank))
          << offset << " " << word;
    }
  }
}

// Bytes of every value, the ones the scans look for much more often.
std::vector<unsigned char> RichBytes(size_t size, unsigned seed) {
  static const std::string kFrequent = " :]cdt0123456789\r\n/\x1f\x20\x7f\x80\xff";
  std::mt19937 random(seed);
  std::vector<unsigned char> bytes(size);
  for (unsigned char& byte : bytes) {
    const unsigned roll = random() % 4;
    byte = roll == 0 ? static_cast<unsigned char>(random() % 256)
                     : static_cast<unsigned char>(kFrequent[random() % kFrequent.size()]);
  }
  return bytes;
}

// A marking loop of one variant, called directly rather than through the
// dispatcher, which runs only the fastest one the processor has.
using MarkLoop = std::function<void(const unsigned char*, size_t, unsigned char, const ThreeBytes&, const ThreeBytes&,
                                    uint64_t*, uint64_t*)>;

// Pieces of every length up to nine words, starting at every offset: every
// word is marked, the last one included, with the portable masks of its
// 64 bytes, and nothing behind the last word is written. Every mask is set
// beforehand to the opposite of its answer, so that a word left out shows.
void ExpectEveryWordMarkedAsThePortableOne(const MarkLoop& mark) {
  constexpr size_t kMostWords = 9;
  constexpr uint64_t kUntouched = 0x5A5A5A5A5A5A5A5Au;
  constexpr unsigned char kLimits[] = {0x20, 0x80};
  for (unsigned seed = 1; seed <= 4; ++seed) {
    const std::vector<unsigned char> bytes = RichBytes(64 * (kMostWords + 1) + 80, seed);
    for (size_t words = 0; words <= kMostWords; ++words) {
      for (size_t offset = 0; offset < 64; ++offset) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(words) + " words at offset " +
                     std::to_string(offset));
        const unsigned char* piece = bytes.data() + offset;
        for (const unsigned char limit : kLimits) {
          std::vector<uint64_t> expectedBelow(words), expectedStarts(words);
          for (size_t w = 0; w < words; ++w) {
            expectedBelow[w] = portable_bytes::BelowMask(piece + w * 64, limit);
            expectedStarts[w] = portable_bytes::TextStartMask(piece + w * 64, kBracketBlankC, kTOrDColonBlank);
          }
          std::vector<uint64_t> below(words + 1, kUntouched), starts(words + 1, kUntouched);
          for (size_t w = 0; w < words; ++w) {
            below[w] = ~expectedBelow[w];
            starts[w] = ~expectedStarts[w];
          }
          mark(piece, words, limit, kBracketBlankC, kTOrDColonBlank, below.data(), starts.data());
          for (size_t w = 0; w < words; ++w) {
            ASSERT_EQ(below[w], expectedBelow[w]) << "below, word " << w << ", limit " << int{limit};
            ASSERT_EQ(starts[w], expectedStarts[w]) << "text starts, word " << w;
          }
          ASSERT_EQ(below[words], kUntouched) << "written behind the piece";
          ASSERT_EQ(starts[words], kUntouched) << "written behind the piece";
        }
      }
    }
  }
}

// SSE2 on x86-64, the portable primitives elsewhere: on a processor with
// AVX2 the dispatcher never runs this loop.
TEST(ByteMasks, FastestLoopMarksEveryWordOfEveryPiece) {
  ExpectEveryWordMarkedAsThePortableOne(mark_loops::MarkFastest);
}

#if defined(__x86_64__)
TEST(ByteMasks, Avx2LoopMarksEveryWordOfEveryPiece) {
  if (!ProcessorHasAvx2()) GTEST_SKIP() << "this processor has no AVX2";
  ExpectEveryWordMarkedAsThePortableOne(mark_loops::MarkAvx2);
}
#endif

#if defined(__SSE2__)
// One vector variant of the primitives, held against the portable one.
struct MaskVariant {
  uint64_t (*below)(const unsigned char*, unsigned char);
  uint64_t (*equal)(const unsigned char*, unsigned char);
  uint64_t (*textStart)(const unsigned char*, const ThreeBytes&, const ThreeBytes&);
  size_t (*leadingDigits)(const char*);  // nullptr where the variant has none of its own
};

void ExpectThePortableAnswerAtEveryOffset(const MaskVariant& variant) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    const std::vector<unsigned char> bytes = RichBytes(64 * 3 + 80, seed);
    for (size_t offset = 0; offset < 64 * 3; ++offset) {
      const unsigned char* at = bytes.data() + offset;
      SCOPED_TRACE("seed " + std::to_string(seed) + ", offset " + std::to_string(offset));
      for (unsigned limit : {0u, 1u, 0x1Fu, 0x20u, 0x21u, 0x7Fu, 0x80u, 0x81u, 0xFFu}) {
        const auto value = static_cast<unsigned char>(limit);
        ASSERT_EQ(variant.below(at, value), portable_bytes::BelowMask(at, value)) << "below " << limit;
        ASSERT_EQ(variant.equal(at, value), portable_bytes::EqualMask(at, value)) << "equal " << limit;
      }
      ASSERT_EQ(variant.textStart(at, kBracketBlankC, kTOrDColonBlank),
                portable_bytes::TextStartMask(at, kBracketBlankC, kTOrDColonBlank));
      if (variant.leadingDigits == nullptr) continue;
      const char* text = reinterpret_cast<const char*>(at);
      ASSERT_EQ(variant.leadingDigits(text), portable_bytes::LeadingDigits(text));
    }
  }
}

TEST(ByteMasks, Sse2VariantsGiveThePortableAnswerAtEveryOffset) {
  ExpectThePortableAnswerAtEveryOffset(
      {sse2_bytes::BelowMask, sse2_bytes::EqualMask, sse2_bytes::TextStartMask, sse2_bytes::LeadingDigits});
}

#if defined(__x86_64__)
TEST(ByteMasks, Avx2VariantsGiveThePortableAnswerAtEveryOffset) {
  if (!ProcessorHasAvx2()) GTEST_SKIP() << "this processor has no AVX2";
  ExpectThePortableAnswerAtEveryOffset(
      {avx2_bytes::BelowMask, avx2_bytes::EqualMask, avx2_bytes::TextStartMask, nullptr});
}
#endif

TEST(ByteMasks, Sse2LeadingDigitsOfEveryRunLength) {
  for (size_t run = 0; run <= 17; ++run) {
    for (const char behind : {'x', '/', ':', ' ', '\0'}) {
      std::string text(run, '7');
      text += behind;
      text.resize(32, '5');
      EXPECT_EQ(sse2_bytes::LeadingDigits(text.c_str()), portable_bytes::LeadingDigits(text.c_str())) << run;
    }
  }
}
#endif

}  // namespace
}  // namespace kolv
