// Reading whole numbers and reals from log text, writing them into report
// fields, and the rounding and division rules the report figures pass through.
#include "text/number_text.h"
#include "text/short_number_reading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

#include "support/extended_values.h"

namespace kolv {
namespace {

// The same accumulation the reader is defined by: digits folded in one at a
// time (times ten plus the digit), every step rounded to the working precision.
Extended FoldDigits(std::string_view digits) {
  // The fold begins at zero, so leading zeros leave it at zero and an empty text gives zero.
  Extended value{};
  // "123" goes 0, 1, 12, 123. Once a value needs more bits than the working precision holds, both
  // the multiplication and the addition may round, so the result depends on this exact order of
  // steps. Characters are not checked: the caller must take out sign and point first, as the tests
  // below do with "12345678901234567.8901234567890".
  for (char c : digits) value = Add(Multiply(value, ToExtended(10)), ToExtended(c - '0'));
  return value;
}

// A one-letter name keeps the tables below readable. Texts with an exponent, such as "1e35", are
// taken as well as plain decimals.
Extended D(const char* text) { return test::ExtendedFromDecimal(text); }
Extended FromDecimal(const char* text) { return D(text); }
// Expected values with a fraction are written as whole number over power of ten. 123.45 is 12345 /
// 100: both operands are exact, so the division is the one step that rounds, and the expected
// value has the same single rounding as a reader working that way.
Extended Quotient(Extended a, Extended b) { return Divide(a, b); }
// The neighbour of a positive value away from zero (not at the top of a binade).
Extended NextAwayFromZero(Extended x) {
  // Works on the stored bits, because adding a small amount would itself be rounded.
  x87::Bits bits = BitsOf(x);
  // One step in the last place. For 2.5 this adds 2^-62, enough to leave the tie. A significand of
  // all ones would wrap to zero with the exponent unchanged, hence the condition above.
  ++bits.significand;
  return FromBits(bits);
}

// ---------------------------------------------------------------- ParseWhole

struct WholeCase {
  // Shown by SCOPED_TRACE when the row fails.
  const char* name;
  std::string_view text;
  // Expected to be 0 in each row with an error position: a failed reading gives no partial number
  // here.
  int32_t value;
  // Counted from 1 over the whole text, skipped blanks and sign included; 0 means the text was
  // read to its end. In "  12a" the letter is character 5.
  int32_t errorPos;
};

// Decimal and hexadecimal texts have different ranges. A decimal magnitude may reach 2147483647
// with either sign, while hexadecimal digits fill a 32-bit pattern that is then read as signed. So
// "-2147483648" fails, but "$80000000" gives that very value, and "-$FFFFFFFF" is the negation of
// -1, which is 1.
TEST(ParseWhole, ReadsTextByTheNumberRules) {
  // Positions in the overflow rows can be counted out. "21474836470" still fits after ten digits
  // and fails at the eleventh. In "$0000000100000000" the dollar is character 1 and seven zeros
  // fill 2 to 8; the significant digits start at 9, so the ninth of them is character 17.
  const WholeCase cases[] = {
      // Decimal numbers and signs.
      {"plain number", "123", 123, 0},
      {"leading blanks are skipped", "  42", 42, 0},
      {"plus sign", "+7", 7, 0},
      {"minus sign", "-7", -7, 0},
      {"zero", "0", 0, 0},
      {"minus zero", "-0", 0, 0},
      {"decimal leading zeros count for nothing", "0000000000002147483647", 2147483647, 0},
      {"largest positive", "2147483647", 2147483647, 0},
      {"most negative that is accepted", "-2147483647", -2147483647, 0},
      {"blanks and sign", "  -2147483647", -2147483647, 0},

      // Texts that end before a number is complete: length + 1.
      {"empty text", "", 0, 1},
      {"blanks only", "   ", 0, 4},
      {"lone minus", "-", 0, 2},
      {"lone plus", "+", 0, 2},
      {"blanks then lone minus", "  -", 0, 4},
      {"lone dollar", "$", 0, 2},
      {"minus dollar", "-$", 0, 3},
      {"blanks then lone dollar", "  $", 0, 4},

      // The first character that cannot continue the number.
      {"letter after digits", "12a", 0, 3},
      {"trailing blank", "7 ", 0, 2},
      {"decimal point", "1.5", 0, 2},
      {"blank inside", "12 34", 0, 3},
      {"letter after blanks counts the blanks", "  12a", 0, 5},
      {"point after blanks counts the blanks", "  1.5", 0, 4},
      {"no digit after sign", "  +x", 0, 4},
      {"two signs", "--5", 0, 2},
      {"blank after sign", "- 5", 0, 2},
      {"tab is not a blank", "\t5", 0, 1},
      {"letter first", "x", 0, 1},

      // Decimal overflow fails at the digit that makes the magnitude too large.
      {"one above the largest", "2147483648", 0, 10},
      {"most negative is refused", "-2147483648", 0, 11},
      {"five milliards", "5000000000", 0, 10},
      {"above 2^32", "4294967300", 0, 10},
      {"eleven digits", "21474836470", 0, 11},
      {"overflow after blanks", "  2147483648", 0, 12},
      {"overflow wins over a later letter", "2147483648x", 0, 10},

      // Hexadecimal after a dollar sign.
      {"hex", "$1F", 31, 0},
      {"hex small letters", "$ff", 255, 0},
      {"hex mixed case", "$aB", 171, 0},
      {"hex zero", "$0", 0, 0},
      {"hex not a digit", "$G", 0, 2},
      {"hex bad second digit", "$1g", 0, 3},
      {"hex blank after dollar", "$ 1", 0, 2},
      {"sign after dollar", "$-1", 0, 2},
      {"minus hex", "-$10", -16, 0},
      {"plus hex", "+$10", 16, 0},
      {"hex all ones is -1", "$FFFFFFFF", -1, 0},
      {"hex top bit", "$80000000", std::numeric_limits<int32_t>::min(), 0},
      {"hex largest positive", "$7FFFFFFF", 2147483647, 0},
      {"minus hex -1 is 1", "-$FFFFFFFF", 1, 0},
      {"minus hex top bit wraps to itself", "-$80000000", std::numeric_limits<int32_t>::min(), 0},
      {"hex nine digits", "$100000000", 0, 10},
      {"hex nine digits with the last one bad", "$123456789", 0, 10},
      {"hex leading zeros are not significant", "$000000001", 1, 0},
      {"hex leading zeros then eight digits", "$00000000FFFFFFFF", -1, 0},
      {"hex many zeros", "$00000000000000000000", 0, 0},
      {"hex ninth significant digit behind zeros", "$0000000100000000", 0, 17},
      {"hex after blanks", "  $G", 0, 4},
  };
  for (const WholeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const WholeReading r = ParseWhole(c.text);
    // Value and position are checked separately and without stopping, so one run shows both, and
    // the remaining rows still run.
    EXPECT_EQ(r.value, c.value) << "text \"" << c.text << "\"";
    EXPECT_EQ(r.errorPos, c.errorPos) << "text \"" << c.text << "\"";
  }
}

// ----------------------------------------------------------------- ParseReal

struct RealCase {
  const char* name;
  std::string_view text;
  // Compared for exact equality, without a tolerance: a result that is one rounding off fails.
  Extended value;
  int32_t errorPos;
};

// The fraction digits and the exponent are expected to be joined into one power of ten before the
// value is scaled. "1234.5e-1" has the digits 12345, one fraction digit and exponent -1, so it
// must equal 12345 / 100. Scaling twice, by 10 and again by 10, could round twice and miss the
// expected value.
TEST(ParseReal, ReadsValuesAndErrorPositions) {
  // The exponent follows the whole-number rules, dollar sign included, but takes no blanks. The
  // pattern $FFFFFFFF is -1, so "1e$FFFFFFFF" is 1 / 10 and "1e-$FFFFFFFF" is 10. "1e2147483648"
  // fails at character 12, the tenth exponent digit, where the exponent leaves the 32-bit range.
  const RealCase cases[] = {
      // Forms of the number itself.
      {"whole and fraction", "123.45", Quotient(D("12345.0"), D("100.0")), 0},
      {"fraction only", ".5", D("0.5"), 0},
      {"point at the end", "5.", D("5.0"), 0},
      {"lone point is zero", ".", Extended{}, 0},
      {"minus fraction only", "-.5", D("-0.5"), 0},
      {"plus sign", "+2.25", D("2.25"), 0},
      {"negative", "-123.45", Negate(Quotient(D("12345.0"), D("100.0"))), 0},
      {"one tenth", "0.1", Quotient(D("1.0"), D("10.0")), 0},
      {"leading and trailing zeros", "00012.500", D("12.5"), 0},
      {"leading blanks", "  1.5", D("1.5"), 0},
      {"blanks then lone point", " .", Extended{}, 0},
      {"sign then lone point", "+.", Extended{}, 0},

      // Exponents.
      {"exponent", "1e3", D("1000.0"), 0},
      {"capital exponent with plus", "1E+3", D("1000.0"), 0},
      {"negative exponent", "1e-2", Quotient(D("1.0"), D("100.0")), 0},
      {"exponent zero", "7e0", D("7.0"), 0},
      {"exponent with leading zeros", "1e-0002", Quotient(D("1.0"), D("100.0")), 0},
      {"exponent and fraction", "1.5E1", D("15.0"), 0},
      {"exponent smaller than fraction", "2.5e-1", D("0.25"), 0},
      {"exponent larger than fraction", "1.5e-3", Quotient(D("15.0"), D("10000.0")), 0},
      {"fraction undone by exponent", "1234.5e-1", Quotient(D("12345.0"), D("100.0")), 0},
      {"lone point with exponent", ".e5", Extended{}, 0},
      {"hex exponent", "1e$A", D("1e10"), 0},
      {"hex exponent with plus", "1e+$10", D("1e16"), 0},
      {"minus hex exponent", "1E-$A", Quotient(D("1.0"), D("1e10")), 0},
      {"hex exponent pattern -1", "1e$FFFFFFFF", Quotient(D("1.0"), D("10.0")), 0},
      {"minus hex exponent pattern -1", "1e-$FFFFFFFF", D("10.0"), 0},

      // Failures at a character, or at length + 1 when the text runs out.
      {"empty text", "", Extended{}, 1},
      {"blanks only", "   ", Extended{}, 4},
      {"lone minus", "-", Extended{}, 2},
      {"lone plus", "+", Extended{}, 2},
      {"blanks then lone plus", "  +", Extended{}, 4},
      {"letter", "x", Extended{}, 1},
      {"letter after sign and blanks", "  -x", Extended{}, 4},
      {"exponent without number", "e5", Extended{}, 1},
      {"dollar in the number", "$10", Extended{}, 1},
      {"comma", "1,5", Extended{}, 2},
      {"second point", "1.2.3", Extended{}, 4},
      {"letter after fraction and blanks", "  1.5x", Extended{}, 6},
      {"blank after point", ". ", Extended{}, 2},
      {"trailing blank", "1.5 ", Extended{}, 4},
      {"exponent letter at the end", "1e", Extended{}, 3},
      {"letter after exponent", "1e5x", Extended{}, 4},
      {"blank after exponent", "1e5 ", Extended{}, 4},
      {"second exponent", "1e5e5", Extended{}, 4},
      {"no blanks skipped in the exponent", "1e 5", Extended{}, 3},
      {"exponent sign only", "1e+", Extended{}, 4},
      {"exponent sign then letter", "1e-x", Extended{}, 4},
      {"exponent dollar only", "1e$", Extended{}, 4},
      {"exponent sign and dollar only", "1e+$", Extended{}, 5},
      {"exponent bad hex digit", "1e$G", Extended{}, 4},
      {"exponent beyond 32 bits", "1e2147483648", Extended{}, 12},
  };
  for (const RealCase& c : cases) {
    SCOPED_TRACE(c.name);
    const RealReading r = ParseReal(c.text);
    EXPECT_EQ(r.value, c.value) << "text \"" << c.text << "\"";
    EXPECT_EQ(r.errorPos, c.errorPos) << "text \"" << c.text << "\"";
  }
}

// Long texts are where rounding at each digit and rounding the finished decimal text once may
// differ. The long rows therefore take their expected value from FoldDigits, while rows whose
// steps are exact or easily worked out name the value directly.
TEST(ParseReal, FoldsManyDigitsAtWorkingPrecision) {
  struct Case {
    const char* name;
    // Owns its characters, because several rows join their text from temporaries; a string_view
    // would be left pointing at destroyed strings once the table is built.
    std::string text;
    Extended value;
  };
  // Sized for texts of 255 characters: "0." with 252 zeros and "1" is 2 + 252 + 1. The 1 is then
  // the 253rd decimal, hence the division by 10^253.
  const std::string zeros252(252, '0');
  // The divisor is the count of fraction digits: thirteen behind the point in the thirty-digit row
  // give 10^13, thirty-five in the row for pi give 10^35.
  const Case cases[] = {
      // 10^27 is exact at every step of the fold.
      {"ten to the 27 in digits", "1" + std::string(27, '0'), D("1e27")},
      // 2^64 + 1 lies halfway between 2^64 and 2^64 + 2: ties to even gives 2^64.
      {"2^64 + 1 ties to even", "18446744073709551617", test::Pow2(64)},
      // 2^64 + 3 lies halfway between 2^64 + 2 and 2^64 + 4: even is 2^64 + 4.
      {"2^64 + 3 ties to even", "18446744073709551619", Add(test::Pow2(64), D("4"))},
      {"thirty digits", "123456789012345678901234567890",
       FoldDigits("123456789012345678901234567890")},
      {"thirty digits with fraction", "12345678901234567.8901234567890",
       Quotient(FoldDigits("123456789012345678901234567890"), FromDecimal("1e13"))},
      {"pi to 35 places", "3.14159265358979323846264338327950288",
       Quotient(FoldDigits("314159265358979323846264338327950288"), FromDecimal("1e35"))},
      {"255 characters", "0." + zeros252 + "1", Quotient(D("1.0"), FromDecimal("1e253"))},
      {"many zeros then a fraction", zeros252 + "1.5", D("1.5")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RealReading r = ParseReal(c.text);
    EXPECT_EQ(r.errorPos, 0);
    EXPECT_EQ(r.value, c.value);
  }
}

// Two limits are at work: the exponent as written must lie within -4998 to 4998, and the scaled
// value must be finite. The blocks go from the largest values that pass, through results too small
// to hold in full, to the texts that fail either limit.
TEST(ParseReal, ExponentRangeAndOverflow) {
  // The largest power of ten the working precision holds is 10^4932.
  {
    const RealReading r = ParseReal("1e4932");
    EXPECT_EQ(r.errorPos, 0);
    EXPECT_EQ(r.value, FromDecimal("1e4932"));
  }
  {
    // Close under the largest finite value, about 1.19 * 10^4932. The digits 11 and one fraction
    // digit make this 11 * 10^4931, so the power stays in range and a single multiplication gives
    // the value.
    const RealReading r = ParseReal("1.1e4932");
    EXPECT_EQ(r.errorPos, 0);
    EXPECT_EQ(r.value, Multiply(D("11"), FromDecimal("1e4931")));
  }
  {
    // The sign is applied to the finished magnitude, so the expected value is the negated product.
    const RealReading r = ParseReal("-9e4931");
    EXPECT_EQ(r.errorPos, 0);
    EXPECT_EQ(r.value, Negate(Multiply(D("9"), FromDecimal("1e4931"))));
  }
  {
    const RealReading r = ParseReal("1e-4931");
    EXPECT_EQ(r.errorPos, 0);
    // Division by 10^4931 is expected, not multiplication by 10^-4931: that small power is already
    // rounded, and a product with it could differ in the last place.
    EXPECT_EQ(r.value, Quotient(D("1.0"), FromDecimal("1e4931")));
  }
  // Too small for the working precision: zero or a tiny value, never an error.
  for (const char* text : {"1e-4940", "1e-4998", "-1e-4998", "0.0000000001e-4998"}) {
    // In "0.0000000001e-4998" the ten fraction digits bring the power to 10^-5008. It is still
    // accepted, since the lower limit applies to the exponent as written and not to the joined
    // power.
    SCOPED_TRACE(text);
    const RealReading r = ParseReal(text);
    EXPECT_EQ(r.errorPos, 0);
    // The magnitude is compared, so that negative texts pass the same test. 2^-16382 is the
    // smallest normal value; anything below it is subnormal or zero, and the test leaves open
    // which.
    EXPECT_LT(r.value < Extended{} ? Negate(r.value) : r.value, test::Pow2(-16382));
  }
  // Overflow of the value, and exponents outside -4998 to 4998, fail: value 0.
  for (const char* text : {"1e4933", "2e4932", "-2e4932", "1e4998", "1e4999", "1e-4999", "1e99999",
                           "1e$7FFFFFFF", "1e-$80000000", "0.000001e5000"}) {
    // Both limits occur in this list. "2e4932" and "1e4998" have a permitted exponent but too
    // large a value; "1e4999" and "1e-4999" are one step outside the exponent range. Thus
    // "1e-4999" is an error although "1e-4998" merely reads as something tiny.
    SCOPED_TRACE(text);
    const RealReading r = ParseReal(text);
    // Only the fact of failure is fixed here, not the position.
    EXPECT_NE(r.errorPos, 0);
    // The value must be cleared as well: an infinity or a half-scaled number left in it would fail
    // here.
    EXPECT_EQ(r.value, Extended{});
  }
}

// ------------------------------------------- ReadShortDecimal, ReadShortReal

// The short readings look at bytes behind the text: here they are digits,
// which must not be taken for part of it.
struct PaddedText {
  // For "5000" the bytes are 5000 followed by 32 nines, with size 4. A reading that ran past the
  // end would see 50009 and give a wrong value, where zero bytes or blanks might have hidden the
  // mistake.
  explicit PaddedText(std::string_view text) : bytes(std::string(text) + std::string(32, '9')), size(text.size()) {}
  // The view points into bytes, so it is valid only while this object lives. The tests keep the
  // object in a named local for that reason.
  std::string_view View() const { return std::string_view(bytes.data(), size); }
  std::string bytes;
  // The length without the padding; bytes.size() would be 32 too large.
  size_t size;
};

// A text is either taken, and must then agree with the full reading in value, error position and
// prefix, or refused and left to the full reading. Refusal is no error: "+5" and "$1F" are valid
// numbers that this quick way does not handle.
TEST(ReadShortDecimal, TakesCommonTextsAsParseWholeDoes) {
  struct Case {
    std::string_view text;
    bool taken;
    WholeReading reading;  // when taken
    // The number made by the digits before the failing character. "123/45" has the value 0 and
    // error position 4, but the prefix value 123; "fidonet" has no leading digit and gives 0.
    int32_t prefixValue;   // when taken
  };
  const Case cases[] = {
      {"5000", true, {5000, 0}, 5000},
      {"0", true, {0, 0}, 0},
      {"12345678", true, {12345678, 0}, 12345678},
      {"00000042", true, {42, 0}, 42},
      {"123/45", true, {0, 4}, 123},
      {"2:5020", true, {0, 2}, 2},
      {"12345678@", true, {0, 9}, 12345678},
      {"fidonet", true, {0, 1}, 0},
      {"@", true, {0, 1}, 0},
      {"123456789", false, {}, 0},  // nine digits: the full reading
      {"", false, {}, 0},
      {" 5", false, {}, 0},
      {"+5", false, {}, 0},
      {"-5", false, {}, 0},
      {"$1F", false, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    const PaddedText padded(c.text);
    // No row expects -7, so an output that a taken reading forgets to set shows up.
    WholeReading reading{-7, -7};
    int32_t prefixValue = -7;
    // Stops the test on a wrong answer, since the outputs checked below mean nothing if the text
    // was not taken as expected.
    ASSERT_EQ(ReadShortDecimal(padded.View(), reading, prefixValue), c.taken);
    int32_t fullPrefix = -7;
    // Reads the bare text, not the padded one, as the reference for the checks below.
    const WholeReading full = ParseWholePrefix(c.text, fullPrefix);
    // After a refusal neither the outputs nor the full reading are compared; the row's reading and
    // prefix are fillers.
    if (!c.taken) continue;
    EXPECT_EQ(reading.value, c.reading.value);
    EXPECT_EQ(reading.errorPos, c.reading.errorPos);
    EXPECT_EQ(prefixValue, c.prefixValue);
    // And the full reading agrees.
    EXPECT_EQ(full.value, c.reading.value);
    EXPECT_EQ(full.errorPos, c.reading.errorPos);
    // The full reading's prefix is compared only for texts that fail. For complete numbers the
    // value itself has already been compared.
    if (full.errorPos != 0) {
      EXPECT_EQ(fullPrefix, c.prefixValue);
    }
  }
}

// The digits on both sides of the point are joined into one whole number: "12345678.12345678"
// becomes 1234567812345678 / 10^8. With at most eight digits on each side that number stays below
// 10^16, well inside 64 bits.
TEST(ReadShortReal, TakesCommonTextsWithParseRealsValue) {
  // Whole number and power of ten are exact, so the one division gives the
  // correctly rounded value of the decimal text.
  for (const char* text : {"2179.00", "0.1", "1.5", "12345678.12345678", "99999999.99999999", "00000000.00000001",
                           "0", "7", "5.", ".5", "0.00", "33.33333333", "99999999.00000000", "1.0", "00000001.00000000",
                           "10.10000000", "0.00000000"}) {
    SCOPED_TRACE(text);
    const PaddedText padded(text);
    // No text in the list is negative, so a value left unset cannot pass for a result.
    Extended value = ToExtended(-1);
    ASSERT_TRUE(ReadShortReal(padded.View(), value));
    // Held against the decimal value first and ParseReal second, so that a mistake shared by both
    // readers would still show.
    EXPECT_EQ(value, FromDecimal(text));
    EXPECT_EQ(value, ParseReal(text).value);
  }
  {
    // A point alone reads as 0, as ParseReal reads it.
    const PaddedText padded(".");
    Extended value = ToExtended(-1);
    ASSERT_TRUE(ReadShortReal(padded.View(), value));
    EXPECT_EQ(value, Extended{});
    EXPECT_EQ(ParseReal(".").errorPos, 0);
  }
  // The texts left to the full reading: more than eight digits on one side of the point, an
  // exponent, a sign, a blank, a dollar, or a character that cannot belong to the number. Some are
  // valid for ParseReal, such as "1e5", others are not, such as "1.2.3"; both kinds are simply
  // refused.
  for (const char* text : {"", "123456789", "1.123456789", "123456789.5", "1e5", "-1", "+1", " 1", "1.2.3", "1,",
                           "1.5x", "x", "$10"}) {
    SCOPED_TRACE(text);
    const PaddedText padded(text);
    Extended value = ToExtended(-1);
    EXPECT_FALSE(ReadShortReal(padded.View(), value));
  }
}

// --------------------------------------------------------------- WholeToText

TEST(WholeToText, WritesSignAndDigitsOnly) {
  struct Case {
    int32_t value;
    const char* text;
  };
  // The lowest value is the edge case: its magnitude, 2147483648, does not fit in int32_t, so
  // negating it in that type before writing the digits would overflow.
  const Case cases[] = {
      {0, "0"},
      {7, "7"},
      {-5, "-5"},
      {10, "10"},
      {-10, "-10"},
      {1000000, "1000000"},
      {2147483647, "2147483647"},
      {std::numeric_limits<int32_t>::min(), "-2147483648"},
  };
  for (const Case& c : cases) EXPECT_EQ(WholeToText(c.value), c.text) << c.value;
}

// ---------------------------------------------------------------- WriteWhole

TEST(WriteWhole, RightAlignsAndNeverCuts) {
  struct Case {
    int32_t value;
    // A least width, with the minus sign counted in. The lowest value takes 11 characters, so
    // width 12 puts one blank before it and width 3 changes nothing.
    int width;
    const char* field;
  };
  const Case cases[] = {
      {42, 8, "      42"},
      {-42, 6, "   -42"},
      {123456789, 8, "123456789"},
      {123456789, 9, "123456789"},
      {0, 6, "     0"},
      {5, 0, "5"},
      {-5, 1, "-5"},
      {std::numeric_limits<int32_t>::min(), 11, "-2147483648"},
      {std::numeric_limits<int32_t>::min(), 12, " -2147483648"},
      {std::numeric_limits<int32_t>::min(), 3, "-2147483648"},
  };
  for (const Case& c : cases) {
    std::string out;
    WriteWhole(out, c.value, c.width);
    EXPECT_EQ(out, c.field) << c.value << " in width " << c.width;
  }
}

TEST(WriteWhole, AppendsToWhatIsThere) {
  std::string out = "ab";
  // The width applies to the new field alone. If the two characters already there counted towards
  // the 4, the result would be "ab42" without blanks.
  WriteWhole(out, 42, 4);
  WriteWhole(out, -1, 3);
  EXPECT_EQ(out, "ab  42 -1");
}

// ---------------------------------------------------------------- WriteFixed

struct FixedCase {
  const char* name;
  Extended value;
  // A least width, as for WriteWhole; 0 asks for no padding.
  int width;
  // Digits behind the point, tried from 0 to 18. Values from 10^36 on are written in exponent
  // form, where this number has no effect.
  int decimals;
  const char* field;
};

void CheckFixed(const FixedCase& c) {
  // The expectation below sits on one source line for all the tables, so the row's name is what
  // tells failures apart.
  SCOPED_TRACE(c.name);
  std::string out;
  WriteFixed(out, c.value, c.width, c.decimals);
  EXPECT_EQ(out, c.field) << "width " << c.width << ", " << c.decimals << " decimals";
}

TEST(WriteFixed, NoDecimals) {
  // Halves go away from zero, unlike the ties to even at the 18th digit tested further down: 2.5
  // gives 3 and -2.5 gives -3. The sign comes from the value and not from the rounded digits, so
  // -0.4 is written as "-0".
  const FixedCase cases[] = {
      {"half up above the point", D("1234.5"), 0, 0, "1235"},
      {"quarter goes down", D("1234.25"), 0, 0, "1234"},
      {"one half", D("0.5"), 0, 0, "1"},
      {"below a half", D("0.4"), 0, 0, "0"},
      {"two and a half goes up, not to even", D("2.5"), 0, 0, "3"},
      {"carry makes a new digit", D("99.5"), 0, 0, "100"},
      {"zero", Extended{}, 0, 0, "0"},
      {"negative below a half keeps its sign", D("-0.4"), 0, 0, "-0"},
      {"negative half goes away from zero", D("-2.5"), 0, 0, "-3"},
      {"negative carry", D("-99.5"), 0, 0, "-100"},
      {"fraction just below one", Quotient(D("1023.0"), D("1024.0")), 0, 0, "1"},
      {"width 9", D("1235.0"), 9, 0, "     1235"},
      {"width 9 half up", D("1234.5"), 9, 0, "     1235"},
      {"negative in width 9", D("-1234.5"), 9, 0, "    -1235"},
      {"width shorter than the text", D("1234.5"), 2, 0, "1235"},
      {"exact width", D("123456789.0"), 9, 0, "123456789"},
      {"wider than width 9", D("1234567890.0"), 9, 0, "1234567890"},
  };
  for (const FixedCase& c : cases) CheckFixed(c);
}

TEST(WriteFixed, TwoDecimals) {
  // The first dropped digit decides. 0.0078125 is 0.78 hundredths and rounds to 0.01, while
  // 0.00390625 is 0.39 hundredths and rounds to 0.00. A carry can lengthen the whole part, as when
  // 9.995... becomes 10.00.
  const FixedCase cases[] = {
      {"half", D("1500.5"), 0, 2, "1500.50"},
      {"third place five goes up", D("1500.125"), 0, 2, "1500.13"},
      {"small value rounds up", D("0.0078125"), 0, 2, "0.01"},
      {"small value rounds down", D("0.00390625"), 0, 2, "0.00"},
      {"carry through the leading digit", D("9.9951171875"), 0, 2, "10.00"},
      {"carry through three nines", D("999.9990234375"), 0, 2, "1000.00"},
      {"carry to one", Quotient(D("1023.0"), D("1024.0")), 0, 2, "1.00"},
      {"zero", Extended{}, 0, 2, "0.00"},
      {"width 8", D("1500.5"), 8, 2, " 1500.50"},
      {"width shorter than the text", D("1500.5"), 3, 2, "1500.50"},
      {"negative", D("-1500.125"), 0, 2, "-1500.13"},
      {"negative carry", D("-9.9951171875"), 0, 2, "-10.00"},
      {"negative in width 8", D("-1.5"), 8, 2, "   -1.50"},
      {"negative tiny keeps its sign", D("-0.001"), 0, 2, "-0.00"},
      {"below half a unit is zeros", D("0.004"), 0, 2, "0.00"},
      // At 18 significant digits these are 5 then zeros, 1005 then zeros and
      // 2675 then zeros, whatever their binary value: half up goes up.
      {"0.005 seen in 18 digits", D("0.005"), 0, 2, "0.01"},
      {"1.005 seen in 18 digits", D("1.005"), 0, 2, "1.01"},
      {"2.675 seen in 18 digits", D("2.675"), 0, 2, "2.68"},
      {"smallest normal is zeros", test::Pow2(-16382), 0, 2, "0.00"},
      {"smallest subnormal is zeros", test::SmallestSubnormal(), 0, 2, "0.00"},
      {"negative smallest subnormal", Negate(test::SmallestSubnormal()), 0, 2, "-0.00"},
      {"tiny", D("1e-30"), 0, 2, "0.00"},
  };
  for (const FixedCase& c : cases) CheckFixed(c);
}

TEST(WriteFixed, EveryDecimalsCount) {
  // Indexed by the number of decimals, 0 to 18. With two decimals the dropped digit of 0.125 is
  // the 5, which rounds up to 0.13; with one it is the 2, so 0.1 stays.
  const char* const eighth[19] = {
      "0",
      "0.1",
      "0.13",
      "0.125",
      "0.1250",
      "0.12500",
      "0.125000",
      "0.1250000",
      "0.12500000",
      "0.125000000",
      "0.1250000000",
      "0.12500000000",
      "0.125000000000",
      "0.1250000000000",
      "0.12500000000000",
      "0.125000000000000",
      "0.1250000000000000",
      "0.12500000000000000",
      "0.125000000000000000",
  };
  for (int decimals = 0; decimals <= 18; ++decimals) {
    std::string out;
    WriteFixed(out, D("0.125"), 0, decimals);
    EXPECT_EQ(out, eighth[decimals]) << decimals << " decimals";
  }
  // 1 - 2^-20 = 0.99999904632568359375: the dropped digit decides each place.
  const char* const nearlyOne[19] = {
      "1",
      "1.0",
      "1.00",
      "1.000",
      "1.0000",
      "1.00000",
      "0.999999",
      "0.9999990",
      "0.99999905",
      "0.999999046",
      "0.9999990463",
      "0.99999904633",
      "0.999999046326",
      "0.9999990463257",
      "0.99999904632568",
      "0.999999046325684",
      "0.9999990463256836",
      "0.99999904632568359",
      "0.999999046325683594",
  };
  for (int decimals = 0; decimals <= 18; ++decimals) {
    std::string out;
    // Built from powers of two, so the value is exact. At 18 decimals the digits end in 593|75 and
    // round to 594; at 17 the dropped digit is that 4, which leaves 359.
    WriteFixed(out, Add(D("1"), Negate(test::Pow2(-20))), 0, decimals);
    EXPECT_EQ(out, nearlyOne[decimals]) << decimals << " decimals";
  }
}

// Values are rounded twice: to 18 significant digits with ties to even, then to the decimals asked
// for with halves away from zero. For 10^17 + 0.5 the first step has already removed the half, so
// even one decimal shows ".0".
TEST(WriteFixed, EighteenSignificantDigits) {
  // Places behind the 18th significant digit are filled with zeros. 2^64 is 18446744073709551616,
  // twenty digits long, so its last two, 16, are dropped and written as 00.
  const FixedCase cases[] = {
      {"18 decimals of one tenth", D("0.1"), 0, 18, "0.100000000000000000"},
      {"18 decimals after four digits", D("1234.5"), 0, 18, "1234.500000000000000000"},
      // 1 + 2^-60 = 1.000000000000000000867...: only 18 digits are looked at.
      {"digits below the 18th count for nothing", Add(D("1"), test::Pow2(-60)), 0, 18,
       "1.000000000000000000"},
      // 10^17 + 0.5 is a tie when rounded to 18 digits: ties go to even.
      {"tie at the 18th digit to even, down", D("100000000000000000.5"), 0, 0, "100000000000000000"},
      {"tie at the 18th digit to even, up", D("100000000000000001.5"), 0, 0, "100000000000000002"},
      {"tie at the 18th digit, one decimal", D("100000000000000000.5"), 0, 1, "100000000000000000.0"},
      {"above the tie", D("100000000000000000.75"), 0, 0, "100000000000000001"},
      // 10^18 - 0.5: ties to even at the 18th digit carries to 10^18.
      {"18 nines and a half", D("999999999999999999.5"), 0, 0, "1000000000000000000"},
      {"18 nines and a half, two decimals", D("999999999999999999.5"), 0, 2,
       "1000000000000000000.00"},
      {"ten to the 18", D("1e18"), 0, 0, "1000000000000000000"},
      {"ten to the 18, two decimals", D("1e18"), 0, 2, "1000000000000000000.00"},
      {"2^64", test::Pow2(64), 0, 0, "18446744073709551600"},
      {"2^64, two decimals", test::Pow2(64), 0, 2, "18446744073709551600.00"},
      {"minus 2^64", Negate(test::Pow2(64)), 0, 0, "-18446744073709551600"},
      {"2^70", test::Pow2(70), 0, 0, "1180591620717411300000"},
      {"2^119, below 10^36", test::Pow2(119), 0, 0, "664613997892457936000000000000000000"},
      {"large value in a narrow field", D("1e20"), 9, 2, "100000000000000000000.00"},
  };
  for (const FixedCase& c : cases) CheckFixed(c);
}

TEST(WriteFixed, ExponentFormFromTenTo36) {
  // The form has a fixed length of 26: a blank or minus, one digit, the point, 17 digits, E, the
  // exponent's sign and four exponent digits. Width 30 thus adds four blanks before the sign
  // column. The neighbour of 10^36 lies 2^56 above it, about 7.2 * 10^16, too little to change the
  // 18th digit.
  const FixedCase cases[] = {
      {"ten to the 36", D("1e36"), 0, 0, " 1.00000000000000000E+0036"},
      {"minus ten to the 36", D("-1e36"), 0, 0, "-1.00000000000000000E+0036"},
      {"just above ten to the 36", NextAwayFromZero(D("1e36")), 0, 0,
       " 1.00000000000000000E+0036"},
      {"decimals do not matter", D("1e36"), 0, 2, " 1.00000000000000000E+0036"},
      {"width pads", D("1e36"), 30, 2, "     1.00000000000000000E+0036"},
      {"width shorter than the text", D("-1e36"), 9, 0, "-1.00000000000000000E+0036"},
      {"2^140", test::Pow2(140), 0, 0, " 1.39379657490816395E+0042"},
      {"minus 2^140", Negate(test::Pow2(140)), 8, 2, "-1.39379657490816395E+0042"},
      {"three exponent digits", D("1e100"), 0, 0, " 1.00000000000000000E+0100"},
      {"four exponent digits", D("1e1000"), 0, 0, " 1.00000000000000000E+1000"},
      {"2^16000", test::Pow2(16000), 0, 0, " 3.01946933723922758E+4816"},
  };
  for (const FixedCase& c : cases) CheckFixed(c);
}

// -------------------------------------------------------------- RoundToWhole

TEST(RoundToWhole, NearestWithEachBuildsTieRule) {
  struct Case {
    Extended x;
    int64_t halfEven;  // the DOS build
    int64_t halfAway;  // the OS/2 build
  };
  // The rules part only on exact halves, and the neighbours of 0.5 and 2.5 check that one step off
  // the tie is enough to make them agree. At -2147483647.5 they agree too, since the even
  // neighbour is also the one away from zero.
  const Case cases[] = {
      {D("4.88"), 5, 5},
      {D("4.2"), 4, 4},
      {D("-4.88"), -5, -5},
      {D("-4.2"), -4, -4},
      {Extended{}, 0, 0},
      {D("0.5"), 0, 1},
      {D("1.5"), 2, 2},
      {D("2.5"), 2, 3},
      {D("3.5"), 4, 4},
      {D("-0.5"), 0, -1},
      {D("-1.5"), -2, -2},
      {D("-2.5"), -2, -3},
      {test::NextTowardZero(D("0.5")), 0, 0},
      {NextAwayFromZero(D("2.5")), 3, 3},
      {test::NextTowardZero(D("2.5")), 2, 2},
      {D("1000000000.5"), 1000000000, 1000000001},
      {D("2147483646.5"), 2147483646, 2147483647},
      {D("-2147483647.5"), -2147483648LL, -2147483648LL},
      {D("2147483647.0"), 2147483647, 2147483647},
  };
  for (const Case& c : cases) {
    // The tie rule is an argument, so both columns are checked in the same run.
    EXPECT_EQ(RoundToWhole(c.x, TieRule::HalfEven), c.halfEven) << test::ShownBits(c.x);
    EXPECT_EQ(RoundToWhole(c.x, TieRule::HalfAwayFromZero), c.halfAway)
        << test::ShownBits(c.x);
  }
}

// ------------------------------------------------------------ DivideBy1024

// Toward zero on both sides, to the ends of the 64-bit range.
TEST(DivideBy1024, TruncatesTowardZero) {
  struct Case {
    int64_t value;
    int64_t quotient;
  };
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();  // -2^63
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();  // 2^63 - 1
  // The negative rows tell truncation from rounding down: an arithmetic shift by ten bits would
  // turn -1 into -1 and -1536 into -2, where 0 and -1 are expected. The rows near kMin also catch
  // a division that negates first, as 2^63 does not fit in int64_t. kMin + 1025 is the first value
  // there whose quotient moves on to -(2^53 - 2).
  const Case cases[] = {
      {0, 0},
      {1023, 0},
      {1024, 1},
      {1536, 1},
      {2047, 1},
      {2048, 2},
      {-1, 0},
      {-1023, 0},
      {-1024, -1},
      {-1025, -1},
      {-1536, -1},
      {-2047, -1},
      {-2048, -2},
      {2147483647, 2097151},
      {-2147483648LL, -2097152},
      {-2147483649LL, -2097152},
      {4294967296LL, 4194304},
      {-4294967297LL, -4194304},
      {kMax, 9007199254740991LL},        // 2^53 - 1/1024
      {kMax - 1023, 9007199254740991LL},  // 2^63 - 1024 = 1024 * (2^53 - 1)
      {kMax - 1024, 9007199254740990LL},
      {kMin, -9007199254740992LL},        // -2^53, exactly
      {kMin + 1, -9007199254740991LL},    // -(2^53 - 1/1024)
      {kMin + 1023, -9007199254740991LL},
      {kMin + 1024, -9007199254740991LL},
      {kMin + 1025, -9007199254740990LL},
  };
  for (const Case& c : cases) EXPECT_EQ(DivideBy1024(c.value), c.quotient) << c.value;
}

}  // namespace
}  // namespace kolv
