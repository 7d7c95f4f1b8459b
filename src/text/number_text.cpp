// Number text conversions. Error positions are 1-based and count skipped
// blanks; a failed reading gives the value 0.
#include "text/number_text.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace kolv {
namespace {

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

int32_t ErrorAt(size_t index) { return static_cast<int32_t>(index + 1); }

// A whole number from text[i] on, to the end of text: an optional sign, then
// "$" and up to eight significant hexadecimal digits or a decimal magnitude
// of at most 2147483647. Error positions count from the start of text.
// On a failure, prefixValue is what the characters before the failing one
// read as by the same rules (0 when they hold no digit): every way to fail
// stops right behind the digits taken so far.
struct WholePrefixReading {
  WholeReading reading;
  int32_t prefixValue = 0;
};

WholePrefixReading ParseWholeFrom(std::string_view text, size_t i) {
  const size_t n = text.size();
  if (i == n) return {{0, ErrorAt(n)}, 0};
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    if (++i == n) return {{0, ErrorAt(n)}, 0};
  }
  uint32_t magnitude = 0;
  bool tookDigit = false;
  auto signedValue = [&] { return static_cast<int32_t>(negative ? 0u - magnitude : magnitude); };
  auto failAt = [&](size_t at) { return WholePrefixReading{{0, ErrorAt(at)}, tookDigit ? signedValue() : 0}; };
  if (text[i] == '$') {
    if (++i == n) return {{0, ErrorAt(n)}, 0};
    int significantDigits = 0;
    for (int digit; i < n && (digit = HexDigitValue(text[i])) >= 0; ++i, tookDigit = true) {
      if (significantDigits > 0 || digit != 0) ++significantDigits;
      if (significantDigits > 8) return failAt(i);
      magnitude = magnitude * 16 + static_cast<uint32_t>(digit);
    }
  } else {
    // Nine digits stay below 10^9 and cannot pass the limit; only later
    // digits need the check.
    for (const size_t uncheckedEnd = std::min(n, i + 9); i < uncheckedEnd && IsDecimalDigit(text[i]); ++i) {
      magnitude = magnitude * 10 + static_cast<uint32_t>(text[i] - '0');
      tookDigit = true;
    }
    for (; i < n && IsDecimalDigit(text[i]); ++i, tookDigit = true) {
      const uint32_t digit = static_cast<uint32_t>(text[i] - '0');
      if (magnitude > (2147483647u - digit) / 10) return failAt(i);
      magnitude = magnitude * 10 + digit;
    }
  }
  // Also reached when no digit followed the sign or "$": the reading fails
  // at the character that is not a digit.
  if (i < n) return failAt(i);
  return {{signedValue(), 0}, 0};
}

size_t SkipBlanks(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  return i;
}

constexpr int kMaxDecimalExponent = 4998;

// The digits of a real read as one whole number: each digit multiplies the
// number so far by 10 and adds itself, both rounded in the working precision.
// While the number stays below 10^19 < 2^64 every step is exact, so it is
// kept in a 64-bit whole number until then, with the same result.
class DigitAccumulator {
 public:
  void Append(int digit) {
    if (exactDigits_ < 19) {
      exact_ = exact_ * 10 + static_cast<uint64_t>(digit);
      ++exactDigits_;
      return;
    }
    if (exactDigits_ == 19) {
      rounded_ = ToExtended(exact_);
      ++exactDigits_;
    }
    rounded_ = Add(Multiply(rounded_, ToExtended(10)), ToExtended(digit));
  }
  Extended Value() const { return exactDigits_ <= 19 ? ToExtended(exact_) : rounded_; }

 private:
  uint64_t exact_ = 0;
  int exactDigits_ = 0;
  Extended rounded_{};
};

}  // namespace

WholeReading ParseWhole(std::string_view text) { return ParseWholeFrom(text, SkipBlanks(text)).reading; }

int64_t ParseLargeDecimal(std::string_view text) {
  constexpr uint64_t kLargest = uint64_t{INT64_MAX};
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) ++i;
  if (i == text.size()) return 0;
  uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return 0;
    const auto digit = static_cast<uint64_t>(c - '0');
    if (magnitude > (kLargest - digit) / 10) return 0;
    magnitude = magnitude * 10 + digit;
  }
  // Negated in unsigned arithmetic: the magnitude is at most 2^63 - 1.
  return static_cast<int64_t>(negative ? uint64_t{0} - magnitude : magnitude);
}

WholeReading ParseWholePrefix(std::string_view text, int32_t& prefixValue) {
  const WholePrefixReading result = ParseWholeFrom(text, SkipBlanks(text));
  prefixValue = result.prefixValue;
  return result.reading;
}

// The digits of the whole part and the fraction are gathered as one whole
// number, each step a rounded multiply by 10 and a rounded add: exact while
// the number stays below 2^64, rounded after that. The one scaling by a
// correctly rounded power of ten then rounds once more.
RealReading ParseReal(std::string_view text) {
  const size_t n = text.size();
  size_t i = SkipBlanks(text);
  if (i == n) return {Extended{}, ErrorAt(n)};
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  DigitAccumulator digits;
  bool tookMantissa = false;
  int fractionDigits = 0;
  for (; i < n && IsDecimalDigit(text[i]); ++i, tookMantissa = true) digits.Append(text[i] - '0');
  if (i < n && text[i] == '.') {
    tookMantissa = true;
    for (++i; i < n && IsDecimalDigit(text[i]); ++i, ++fractionDigits) digits.Append(text[i] - '0');
  }
  if (!tookMantissa) return {Extended{}, ErrorAt(i)};
  int32_t exponent = 0;
  if (i < n && (text[i] == 'E' || text[i] == 'e')) {
    // Read the exponent up to the end of the text, so that a character
    // behind it fails the reading right where it stands.
    const WholeReading reading = ParseWholeFrom(text, i + 1).reading;
    if (reading.errorPos != 0) return {Extended{}, reading.errorPos};
    if (reading.value < -kMaxDecimalExponent || reading.value > kMaxDecimalExponent) return {Extended{}, ErrorAt(n)};
    exponent = reading.value;
    i = n;
  }
  if (i < n) return {Extended{}, ErrorAt(i)};
  Extended value = digits.Value();
  if (value != Extended{}) {
    const int scale = exponent - fractionDigits;
    value = scale >= 0 ? Multiply(value, PowerOfTen(scale)) : Divide(value, PowerOfTen(-scale));
    if (!IsFiniteValue(value)) return {Extended{}, ErrorAt(n)};
  }
  return {negative ? Negate(value) : value, 0};
}

char* WriteDecimalBefore(char* end, uint64_t magnitude, bool negative) {
  do {
    *--end = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative) *--end = '-';
  return end;
}

std::string WholeToText(int64_t value) {
  // The magnitude of the most negative value too, computed unsigned.
  const uint64_t magnitude = value < 0 ? 0u - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  char text[kWholeTextRoom];
  const char* start = WriteDecimalBefore(text + sizeof text, magnitude, value < 0);
  return std::string(start, static_cast<size_t>(text + sizeof text - start));
}

namespace {

void AppendRightAligned(std::string& out, std::string_view text, int width) {
  if (static_cast<int>(text.size()) < width) out.append(static_cast<size_t>(width) - text.size(), ' ');
  out.append(text);
}

constexpr int64_t kTenPow17 = 100000000000000000;
constexpr int64_t kTenPow18 = 1000000000000000000;

// magnitude * 10^power, in two steps where one power alone would leave the
// range of the format (only for values far outside those of a report).
Extended ScaleByPowerOfTen(Extended magnitude, int power) {
  const Extended factor = PowerOfTen(power);
  if (IsFiniteValue(factor) && factor != Extended{}) return Multiply(magnitude, factor);
  return Multiply(Multiply(magnitude, PowerOfTen(power / 2)), PowerOfTen(power - power / 2));
}

// The 18 most significant decimal digits of a finite magnitude > 0, as a
// whole number between 10^17 and 10^18 - 1, and the decimal exponent of the
// first of them. The scaling is one rounded multiplication by a correctly
// rounded power of ten, the rounding to a whole number goes to even.
struct SignificantDigits {
  int64_t digits;
  int exponent;
};

SignificantDigits EighteenDigits(Extended magnitude) {
  int exponent = DecimalExponentEstimate(magnitude);
  for (int attempt = 0; attempt < 4; ++attempt) {
    const int64_t digits = RoundHalfEven(ScaleByPowerOfTen(magnitude, 17 - exponent));
    if (digits >= kTenPow18) {
      ++exponent;
    } else if (digits < kTenPow17) {
      --exponent;
    } else {
      return {digits, exponent};
    }
  }
  // Only rounding at the edge of a power of ten gets here: 10^18 exactly.
  return {kTenPow17, exponent};
}

// Adds one unit at the last place of a digit string, with carry.
void IncrementDigits(std::string& digits) {
  for (size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return;
    }
    digits[i] = '0';
  }
  digits.insert(digits.begin(), '1');
}

// The magnitude times 10^decimals, rounded half up on the 18 significant
// digits, as a string of decimal digits without leading zeros.
std::string ScaledWholeDigits(const SignificantDigits& significant, int decimals) {
  const std::string digits = std::to_string(significant.digits);
  const int kept = significant.exponent + 1 + decimals;
  if (kept >= 18) return digits + std::string(static_cast<size_t>(kept - 18), '0');
  if (kept < 0) return "0";
  std::string result = digits.substr(0, static_cast<size_t>(kept));
  if (digits[static_cast<size_t>(kept)] >= '5') IncrementDigits(result);
  return result.empty() ? "0" : result;
}

std::string ExponentText(const SignificantDigits& significant, bool negative) {
  const std::string digits = std::to_string(significant.digits);
  std::string text(negative ? "-" : " ");
  text += digits[0];
  text += '.';
  text += digits.substr(1);
  text += 'E';
  text += significant.exponent < 0 ? '-' : '+';
  const std::string power = std::to_string(significant.exponent < 0 ? -significant.exponent : significant.exponent);
  text += std::string(power.size() < 4 ? 4 - power.size() : 0, '0') + power;
  return text;
}

std::string FixedText(Extended value, int decimals) {
  const bool negative = value < Extended{};
  const Extended magnitude = negative ? Negate(value) : value;
  if (!IsFiniteValue(magnitude)) return negative ? "-INF" : (IsNaNValue(magnitude) ? " NAN" : " INF");
  std::string digits = "0";
  if (magnitude != Extended{}) {
    const SignificantDigits significant = EighteenDigits(magnitude);
    if (magnitude >= PowerOfTen(36)) return ExponentText(significant, negative);
    digits = ScaledWholeDigits(significant, decimals);
  }
  const size_t fraction = static_cast<size_t>(decimals);
  if (digits.size() < fraction + 1) digits.insert(0, fraction + 1 - digits.size(), '0');
  if (fraction > 0) digits.insert(digits.size() - fraction, 1, '.');
  return negative ? "-" + digits : digits;
}

}  // namespace

void WriteWhole(std::string& out, int32_t value, int width) { AppendRightAligned(out, WholeToText(value), width); }

void WriteWhole64(std::string& out, int64_t value, int width) { AppendRightAligned(out, WholeToText(value), width); }

void WriteFixed(std::string& out, Extended value, int width, int decimals) {
  if (decimals < 0) decimals = 0;
  if (decimals > 18) decimals = 18;
  AppendRightAligned(out, FixedText(value, decimals), width);
}

int64_t RoundToWhole(Extended x, TieRule ties) {
  return ties == TieRule::HalfEven ? RoundHalfEven(x) : RoundHalfAway(x);
}

}  // namespace kolv
