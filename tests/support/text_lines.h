// Lines of test texts: CR LF texts cut into lines, and numbered lines whose
// every one differs from the others, so that a line lost, doubled or cut at
// the wrong place shows.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kolv::test {

// The lines of a text whose lines end with lineEnd, without their ends; a
// last line without its end counts too.
inline std::vector<std::string> LinesEndedBy(const std::string& text, std::string_view lineEnd) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find(lineEnd, start)) != std::string::npos; start = end + lineEnd.size()) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// The lines of a CR LF text, without their line ends.
inline std::vector<std::string> CrLfLines(const std::string& text) { return LinesEndedBy(text, "\r\n"); }

// The texts of the numbered lines first .. first + count - 1: the prefix, the
// number and a blank, filled up to width - 2 characters with a letter that
// changes from line to line.
inline std::vector<std::string> NumberedTexts(size_t first, size_t count, size_t width,
                                              const std::string& prefix = "line ") {
  std::vector<std::string> texts;
  for (size_t i = first; i < first + count; ++i) {
    std::string text = prefix + std::to_string(i) + " ";
    text.resize(width - 2, static_cast<char>('a' + i % 26));
    texts.push_back(text);
  }
  return texts;
}

// The same lines as log bytes, each ended by CR LF: width bytes a line.
inline std::string NumberedLines(size_t first, size_t count, size_t width, const std::string& prefix = "line ") {
  std::string bytes;
  for (const std::string& text : NumberedTexts(first, count, width, prefix)) bytes += text + "\r\n";
  return bytes;
}

}  // namespace kolv::test
