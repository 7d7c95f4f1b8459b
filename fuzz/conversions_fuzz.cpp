// The number text conversions on arbitrary text (at most 255 bytes, as every
// text of the program) and on reals made from the input's bits. The readings
// are checked against a reading written out here from the rules of the
// program, the writers against the decimal digits that the C library gives
// for the same value. Any broken rule aborts with a message.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "numeric/extended.h"
#include "text/number_text.h"
#include "text/short_number_reading.h"

namespace {

using kolv::Extended;

std::string_view g_text;

std::string Shown(std::string_view text) {
  std::string shown;
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      shown += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      shown += hex;
    }
  }
  return "\"" + shown + "\"";
}

std::string ShownValue(Extended x) {
  char text[80];
  std::snprintf(text, sizeof text, "%.21Lg", x);
  return text;
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "\n*** conversion rule broken (input text %s): %s\n", Shown(g_text).c_str(), what.c_str());
  std::abort();
}

// ---- Readings, written from the rules ---------------------------------

struct Reading {
  int64_t value = 0;  // whole readings
  int32_t errorPos = 0;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A whole number at text[i..]: sign, "$" and hex digits or decimal digits.
// With atEnd, characters behind the number fail the reading where they
// stand; without, the reading stops there and `i` tells where.
Reading WholeFrom(std::string_view text, size_t& i, bool atEnd) {
  const size_t n = text.size();
  auto failAt = [](size_t index) { return Reading{0, static_cast<int32_t>(index + 1)}; };
  if (i >= n) return failAt(n);
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    ++i;
    if (i >= n) return failAt(n);
  }
  uint64_t magnitude = 0;
  if (text[i] == '$') {
    ++i;
    if (i >= n) return failAt(n);
    int significant = 0;
    while (i < n && HexValue(text[i]) >= 0) {
      const int digit = HexValue(text[i]);
      if (significant > 0 || digit != 0) ++significant;
      if (significant > 8) return failAt(i);
      magnitude = magnitude * 16 + static_cast<uint64_t>(digit);
      ++i;
    }
    uint32_t pattern = static_cast<uint32_t>(magnitude);
    if (negative) pattern = 0u - pattern;
    if (atEnd && i < n) return failAt(i);
    return {static_cast<int32_t>(pattern), 0};
  }
  while (i < n && IsDigit(text[i])) {
    magnitude = magnitude * 10 + static_cast<uint64_t>(text[i] - '0');
    if (magnitude > 2147483647u) return failAt(i);
    ++i;
  }
  // Also the case of no digit at all: fails at the character found there.
  if (atEnd && i < n) return failAt(i);
  return {negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude), 0};
}

Reading ReferenceWhole(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  return WholeFrom(text, i, true);
}

// The syntax of a real: the error position it fails at, or, on success,
// the digits (whole part and fraction together), the number of fraction
// digits, the exponent and the sign.
struct RealSyntax {
  int32_t errorPos = 0;
  bool exponentOutOfRange = false;
  std::string digits;
  int fractionDigits = 0;
  int32_t exponent = 0;
  bool negative = false;
};

RealSyntax FailedAt(int32_t position) {
  RealSyntax failed;
  failed.errorPos = position;
  return failed;
}

RealSyntax ReferenceRealSyntax(std::string_view text) {
  RealSyntax s;
  const size_t n = text.size();
  size_t i = 0;
  while (i < n && text[i] == ' ') ++i;
  if (i == n) return FailedAt(static_cast<int32_t>(n + 1));
  if (text[i] == '+' || text[i] == '-') s.negative = text[i++] == '-';
  bool took = false;
  while (i < n && IsDigit(text[i])) s.digits += text[i++], took = true;
  if (i < n && text[i] == '.') {
    took = true;
    ++i;
    while (i < n && IsDigit(text[i])) s.digits += text[i++], ++s.fractionDigits;
  }
  if (!took) return FailedAt(static_cast<int32_t>(i + 1));
  if (i < n && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    const Reading exponent = WholeFrom(text, i, false);
    if (exponent.errorPos != 0) return FailedAt(exponent.errorPos);
    // An exponent out of range fails the reading at a place the rules do
    // not name; so does it when characters follow it.
    if (exponent.value < -4998 || exponent.value > 4998) {
      s.exponentOutOfRange = true;
      return s;
    }
    if (i < n) return FailedAt(static_cast<int32_t>(i + 1));
    s.exponent = static_cast<int32_t>(exponent.value);
  }
  if (i < n) return FailedAt(static_cast<int32_t>(i + 1));
  return s;
}

// The digits as one whole number, each digit a rounded multiply by 10 and a
// rounded add in the working precision.
Extended DigitValue(const std::string& digits) {
  Extended value = 0;
  for (char c : digits) value = value * 10 + static_cast<Extended>(c - '0');
  return value;
}

Extended ExactPowerOfTen(int n) {  // 0 <= n <= 27
  Extended p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

void CheckWholeReading(std::string_view text) {
  const kolv::WholeReading got = kolv::ParseWhole(text);
  const Reading want = ReferenceWhole(text);
  const int32_t length = static_cast<int32_t>(text.size());
  if (got.errorPos < 0 || got.errorPos > length + 1) Fail("ParseWhole error position " + std::to_string(got.errorPos) + " out of range");
  if (got.errorPos != 0 && got.value != 0) Fail("ParseWhole gives value " + std::to_string(got.value) + " on an error");
  if (got.errorPos != want.errorPos || got.value != want.value)
    Fail("ParseWhole gives " + std::to_string(got.value) + " at " + std::to_string(got.errorPos) + ", want " +
         std::to_string(want.value) + " at " + std::to_string(want.errorPos));
  if (got.errorPos != 0) return;

  // A plain decimal text (no "$", no "+", no leading zero, not "-0") is
  // written back digit for digit.
  std::string_view number = text.substr(text.find_first_not_of(' '));
  const std::string_view digits = number.starts_with('-') ? number.substr(1) : number;
  const bool plain = !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos &&
                     (digits[0] != '0' || digits.size() == 1) && number != "-0";
  if (plain) {
    if (kolv::WholeToText(got.value) != number)
      Fail("WholeToText(" + std::to_string(got.value) + ") is " + Shown(kolv::WholeToText(got.value)));
    for (int width : {0, 1, 5, 11, 12, 20}) {
      std::string field;
      kolv::WriteWhole(field, got.value, width);
      std::string want(number);
      if (static_cast<int>(want.size()) < width) want.insert(0, static_cast<size_t>(width) - want.size(), ' ');
      if (field != want) Fail("WriteWhole(" + std::to_string(got.value) + ", " + std::to_string(width) + ") is " + Shown(field));
    }
  }
}

// Every 32-bit value is written as its decimal text and read back, but for
// -2147483648, whose magnitude the reading does not take.
void CheckWholeRoundTrip(int32_t value) {
  const std::string text = kolv::WholeToText(value);
  const kolv::WholeReading back = kolv::ParseWhole(text);
  if (value == INT32_MIN) {
    if (text != "-2147483648" || back.errorPos != 11) Fail("WholeToText/ParseWhole of -2147483648: " + Shown(text));
    return;
  }
  if (back.errorPos != 0 || back.value != value || text.size() > 11)
    Fail("WholeToText(" + std::to_string(value) + ") is " + Shown(text) + ", read back as " + std::to_string(back.value));
}

std::optional<Extended> CheckRealReading(std::string_view text) {
  const kolv::RealReading got = kolv::ParseReal(text);
  const RealSyntax want = ReferenceRealSyntax(text);
  const int32_t length = static_cast<int32_t>(text.size());
  if (got.errorPos < 0 || got.errorPos > length + 1) Fail("ParseReal error position " + std::to_string(got.errorPos) + " out of range");
  if (got.errorPos != 0 && got.value != 0) Fail("ParseReal gives " + ShownValue(got.value) + " on an error");
  if (want.errorPos != 0) {
    if (got.errorPos != want.errorPos)
      Fail("ParseReal error position " + std::to_string(got.errorPos) + ", want " + std::to_string(want.errorPos));
    return std::nullopt;
  }
  if (want.exponentOutOfRange) {
    if (got.errorPos == 0) Fail("ParseReal takes an exponent outside -4998..4998");
    return std::nullopt;
  }
  // The text is a real; it fails only when its value overflows.
  const Extended digits = DigitValue(want.digits);
  const int scale = want.exponent - want.fractionDigits;
  const long double magnitudeLog = digits == 0 ? -1e9L : std::log10(digits) + scale;
  if (got.errorPos != 0) {
    if (magnitudeLog < 4931.5L) Fail("ParseReal fails on a real of about 1e" + std::to_string(static_cast<int>(magnitudeLog)));
    return std::nullopt;
  }
  if (magnitudeLog > 4933.5L) Fail("ParseReal takes a real beyond the working precision");
  if (scale >= -27 && scale <= 27) {
    // One exact power of ten: one rounding, the result is fixed.
    Extended value = scale >= 0 ? digits * ExactPowerOfTen(scale) : digits / ExactPowerOfTen(-scale);
    if (want.negative) value = -value;
    if (std::memcmp(&value, &got.value, 10) != 0)
      Fail("ParseReal gives " + ShownValue(got.value) + ", want " + ShownValue(value));
  } else if (digits != 0 && magnitudeLog > -4600 && magnitudeLog < 4900) {
    const long double relative = std::fabs((std::fabs(got.value) - std::pow(10.0L, magnitudeLog)) / std::pow(10.0L, magnitudeLog));
    if (relative > 1e-12L) Fail("ParseReal gives " + ShownValue(got.value) + ", far from 1e" + ShownValue(magnitudeLog));
  }
  if (digits == 0 && got.value != 0) Fail("ParseReal of zero digits gives " + ShownValue(got.value));
  if (got.value != 0 && std::signbit(got.value) != want.negative) Fail("ParseReal gives the wrong sign");
  return got.value;
}

// ---- WriteFixed --------------------------------------------------------

// A decimal value digits * 10^(exponent - 17), digits of 18 places.
struct Decimal18 {
  uint64_t digits;
  int exponent;
};

constexpr uint64_t kTen17 = 100000000000000000ull;
constexpr uint64_t kTen18 = 1000000000000000000ull;

// The fixed text of a decimal: half up at the decimals-th place.
std::string FixedFromDecimal(const Decimal18& d, bool negative, int decimals) {
  const std::string digits = std::to_string(d.digits);  // 18 digits
  // Integer part and fraction, exactly.
  std::string whole;
  std::string fraction;
  if (d.exponent >= 0) {
    const size_t wholeCount = static_cast<size_t>(d.exponent) + 1;
    whole = wholeCount >= 18 ? digits + std::string(wholeCount - 18, '0') : digits.substr(0, wholeCount);
    fraction = wholeCount >= 18 ? "" : digits.substr(wholeCount);
  } else {
    whole = "0";
    fraction = std::string(static_cast<size_t>(-d.exponent - 1), '0') + digits;
  }
  fraction.resize(std::max(fraction.size(), static_cast<size_t>(decimals) + 1), '0');
  const bool up = fraction[static_cast<size_t>(decimals)] >= '5';
  std::string kept = whole + fraction.substr(0, static_cast<size_t>(decimals));
  if (up) {
    size_t i = kept.size();
    while (i > 0 && kept[i - 1] == '9') kept[--i] = '0';
    if (i == 0) {
      kept.insert(kept.begin(), '1');
    } else {
      ++kept[i - 1];
    }
  }
  std::string wholeText = kept.substr(0, kept.size() - static_cast<size_t>(decimals));
  const size_t firstNonZero = wholeText.find_first_not_of('0');
  wholeText = firstNonZero == std::string::npos ? "0" : wholeText.substr(firstNonZero);
  std::string text = (negative ? "-" : "") + wholeText;
  if (decimals > 0) text += "." + kept.substr(kept.size() - static_cast<size_t>(decimals));
  return text;
}

std::string ExponentFromDecimal(const Decimal18& d, bool negative) {
  const std::string digits = std::to_string(d.digits);
  char power[8];
  std::snprintf(power, sizeof power, "%04d", d.exponent < 0 ? -d.exponent : d.exponent);
  return std::string(negative ? "-" : " ") + digits[0] + "." + digits.substr(1) + "E" + (d.exponent < 0 ? "-" : "+") + power;
}

// The 18 significant digits of the magnitude, correctly rounded by the C
// library, and their neighbours: the program's scaling by a rounded power of
// ten may leave the last digit one off, also across a power of ten.
std::vector<Decimal18> DigitCandidates(Extended magnitude) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17Le", magnitude);
  std::string digits;
  const char* p = text;
  for (; *p != 'e'; ++p) {
    if (IsDigit(*p)) digits += *p;
  }
  const int exponent = std::atoi(p + 1);
  const uint64_t d = std::strtoull(digits.c_str(), nullptr, 10);
  std::vector<Decimal18> candidates{{d, exponent}};
  if (d + 1 < kTen18) candidates.push_back({d + 1, exponent});
  if (d + 1 == kTen18) candidates.push_back({kTen17, exponent + 1});
  if (d - 1 >= kTen17) candidates.push_back({d - 1, exponent});
  if (d <= kTen17 + 1) {
    for (uint64_t k = 1; k <= 12; ++k) candidates.push_back({kTen18 - k, exponent - 1});
  }
  if (d >= kTen18 - 12) {
    for (uint64_t k = 0; k <= 1; ++k) candidates.push_back({kTen17 + k, exponent + 1});
  }
  return candidates;
}

void CheckFixed(Extended value, int width) {
  if (!std::isfinite(value)) return;
  const bool negative = value < 0;
  const Extended magnitude = std::fabs(value);
  const long double kTen36 = 1e36L;
  const bool nearLimit = magnitude > kTen36 * (1 - 0x1p-60L) && magnitude < kTen36 * (1 + 0x1p-60L);
  const std::vector<Decimal18> candidates = magnitude == 0 ? std::vector<Decimal18>{} : DigitCandidates(magnitude);
  for (int decimals = 0; decimals <= 18; ++decimals) {
    std::string text;
    kolv::WriteFixed(text, value, 0, decimals);
    const std::string what = "WriteFixed(" + ShownValue(value) + ", 0, " + std::to_string(decimals) + ") = " + Shown(text);
    if (!negative && text.find('-') != std::string::npos) Fail(what + ": a minus sign for a value that is not negative");
    if (negative && text[0] != '-') Fail(what + ": no minus sign for a negative value");
    const bool exponentForm = text.find('E') != std::string::npos;
    if (exponentForm != (magnitude >= kTen36) && !nearLimit) Fail(what + ": wrong notation for the magnitude");
    if (!exponentForm) {
      const size_t point = text.find('.');
      if (decimals == 0 ? point != std::string::npos
                        : point == std::string::npos || text.size() - point - 1 != static_cast<size_t>(decimals))
        Fail(what + ": not " + std::to_string(decimals) + " digits after the point");
    }
    bool matched = false;
    if (magnitude == 0) matched = text == FixedFromDecimal({kTen17, -100}, false, decimals);
    for (const Decimal18& candidate : candidates) {
      const std::string want =
          exponentForm ? ExponentFromDecimal(candidate, negative) : FixedFromDecimal(candidate, negative, decimals);
      if (text == want) matched = true;
    }
    if (!matched) {
      const std::string want =
          magnitude == 0 ? FixedFromDecimal({kTen17, -100}, false, decimals)
                         : (exponentForm ? ExponentFromDecimal(candidates[0], negative)
                                         : FixedFromDecimal(candidates[0], negative, decimals));
      Fail(what + ", want " + Shown(want) + " (18 digits, half up at the last place written)");
    }
    // The field is right-aligned in width characters and never cut.
    std::string field;
    kolv::WriteFixed(field, value, width, decimals);
    const size_t padding = text.size() < static_cast<size_t>(width) ? static_cast<size_t>(width) - text.size() : 0;
    if (field != std::string(padding, ' ') + text)
      Fail("WriteFixed(" + ShownValue(value) + ", " + std::to_string(width) + ", " + std::to_string(decimals) + ") = " +
           Shown(field) + ", want " + Shown(std::string(padding, ' ') + text));
  }
}

// ---- RoundToWhole ------------------------------------------------------

void CheckRounding(Extended x) {
  if (!std::isfinite(x) || std::fabs(x) > 0x1p62L) return;
  const int64_t even = kolv::RoundToWhole(x, kolv::TieRule::HalfEven);
  const int64_t away = kolv::RoundToWhole(x, kolv::TieRule::HalfAwayFromZero);
  const std::string what = "RoundToWhole(" + ShownValue(x) + ") = " + std::to_string(even) + " / " + std::to_string(away);
  const Extended evenOff = std::fabs(x - static_cast<Extended>(even));
  const Extended awayOff = std::fabs(x - static_cast<Extended>(away));
  if (evenOff > 0.5L || awayOff > 0.5L) Fail(what + ": more than one half away");
  // x - floor(x) would round: -0.49999999999999999997 - (-1) gives 0.5. Twice
  // x is exact, and x is an exact half when that is whole but x is not.
  const Extended twice = x * 2;
  const bool half = twice == std::floor(twice) && x != std::floor(x);
  if (!half && even != away) Fail(what + ": the tie rules differ on a value that is no exact half");
  if (half) {
    if (even % 2 != 0) Fail(what + ": an exact half not rounded to even");
    if (std::fabs(static_cast<Extended>(away)) < std::fabs(x)) Fail(what + ": an exact half not rounded away from zero");
  }
}

// ---- Input -------------------------------------------------------------

// Ten bytes as an extended value, with the explicit leading bit set as the
// format wants it (so that no unnormal pattern enters); NaN and infinity are
// skipped.
std::optional<Extended> ExtendedFromBytes(const uint8_t* bytes) {
  uint64_t significand;
  uint16_t signAndExponent;
  std::memcpy(&significand, bytes, 8);
  std::memcpy(&signAndExponent, bytes + 8, 2);
  if ((signAndExponent & 0x7FFF) == 0x7FFF) return std::nullopt;
  if ((signAndExponent & 0x7FFF) != 0) {
    significand |= uint64_t{1} << 63;
  } else {
    significand &= ~(uint64_t{1} << 63);
  }
  Extended x = 0;
  std::memcpy(&x, &significand, 8);
  std::memcpy(reinterpret_cast<unsigned char*>(&x) + 8, &signAndExponent, 2);
  return x;
}

}  // namespace

// The short readers of the line analysis give what the full readings give
// wherever they take a text, whatever stands behind it in memory (they read
// up to 32 bytes from its start).
void CheckShortReaders(std::string_view text) {
  for (const char filler : {'\0', '9', '.'}) {
    std::string padded(text);
    padded.append(32, filler);
    const std::string_view word(padded.data(), text.size());
    kolv::WholeReading shortReading;
    int32_t shortPrefix = 0;
    if (kolv::ReadShortDecimal(word, shortReading, shortPrefix)) {
      int32_t prefix = 0;
      const kolv::WholeReading full = kolv::ParseWholePrefix(text, prefix);
      // The value in front of the failing character is defined on a failure only.
      if (shortReading.value != full.value || shortReading.errorPos != full.errorPos ||
          (full.errorPos != 0 && shortPrefix != prefix))
        Fail("ReadShortDecimal gives " + std::to_string(shortReading.value) + " at " +
             std::to_string(shortReading.errorPos) + " (prefix " + std::to_string(shortPrefix) + "), ParseWholePrefix " +
             std::to_string(full.value) + " at " + std::to_string(full.errorPos) + " (prefix " +
             std::to_string(prefix) + ")");
    }
    Extended shortValue{};
    if (kolv::ReadShortReal(word, shortValue)) {
      const kolv::RealReading full = kolv::ParseReal(text);
      const kolv::x87::Bits a = kolv::BitsOf(shortValue);
      const kolv::x87::Bits b = kolv::BitsOf(full.value);
      if (full.errorPos != 0 || a.significand != b.significand || a.signAndExponent != b.signAndExponent)
        Fail("ReadShortReal gives " + ShownValue(shortValue) + ", ParseReal " + ShownValue(full.value) + " at " +
             std::to_string(full.errorPos));
    }
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), std::min<size_t>(size, 255));
  g_text = text;
  const int width = size > 0 ? data[0] % 40 : 0;

  CheckWholeReading(text);
  CheckShortReaders(text);
  const std::optional<Extended> real = CheckRealReading(text);
  if (real) {
    CheckFixed(*real, width);
    CheckRounding(*real);
  }
  if (size >= 4) {
    int32_t value;
    std::memcpy(&value, data + size - 4, 4);
    CheckWholeRoundTrip(value);
  }
  if (size >= 10) {
    for (size_t offset : {size_t{0}, size - 10}) {
      if (const std::optional<Extended> x = ExtendedFromBytes(data + offset)) {
        CheckFixed(*x, width);
        CheckRounding(*x);
      }
    }
  }
  return 0;
}
