// What makes a file unfit to be replaced by a report, judged from its first
// bytes; the same on every system. The files themselves are handled by
// report_file_posix.cpp and report_file_windows.cpp.
#include "platform/report_file.h"

#include <cstring>
#include <string_view>

namespace kolv {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digits from `at` on, at least `least` and at most `most` of them.
bool TakeDigits(const std::string& text, size_t& at, size_t least, size_t most) {
  size_t count = 0;
  while (at < text.size() && count < most && IsDigit(text[at])) ++at, ++count;
  return count >= least;
}

bool TakeText(const std::string& text, size_t& at, const char* expected) {
  const size_t length = std::strlen(expected);
  if (text.compare(at, length, expected) != 0) return false;
  at += length;
  return true;
}

bool TakeMonth(const std::string& text, size_t& at) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (const char* month : kMonths) {
    if (TakeText(text, at, month)) return true;
  }
  return false;
}

}  // namespace

bool StartsWithBinkdLogLine(const std::string& bytes) {
  // A marker, a blank, the day, the month, hh:mm:ss and the [pid].
  if (bytes.size() < 2 || bytes[0] == '\r' || bytes[0] == '\n' || bytes[1] != ' ') return false;
  size_t at = 2;
  return TakeDigits(bytes, at, 1, 2) && TakeText(bytes, at, " ") && TakeMonth(bytes, at) &&
         TakeText(bytes, at, " ") && TakeDigits(bytes, at, 2, 2) && TakeText(bytes, at, ":") &&
         TakeDigits(bytes, at, 2, 2) && TakeText(bytes, at, ":") && TakeDigits(bytes, at, 2, 2) &&
         TakeText(bytes, at, " [") && TakeDigits(bytes, at, 1, 20) && TakeText(bytes, at, "]");
}

std::optional<std::string> CompressedFormatOf(const std::string& bytes) {
  auto startsWith = [&](std::string_view magic) { return bytes.compare(0, magic.size(), magic) == 0; };
  using namespace std::string_view_literals;
  if (startsWith("\x1F\x8B"sv)) return "gzip";
  if (startsWith("BZh"sv) && bytes.size() > 3 && bytes[3] >= '1' && bytes[3] <= '9') return "bzip2";
  if (startsWith("\xFD" "7zXZ\0"sv)) return "xz";
  if (startsWith("\x28\xB5\x2F\xFD"sv)) return "zstd";
  return std::nullopt;
}

}  // namespace kolv
