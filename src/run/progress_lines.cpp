// One progress line, written whole: the number is written backwards in
// front of the fixed tail, with no text assembled on the heap.
#include "run/progress_lines.h"

#include <cstring>
#include <string_view>

#include "text/number_text.h"

namespace kolv {

void ProgressLines::BlockRead(uint64_t bytesRead) {
  static constexpr std::string_view kTail = " bytes analyzed...\r";
  char text[kWholeTextRoom + kTail.size()];
  char* end = text + sizeof text;
  std::memcpy(end - kTail.size(), kTail.data(), kTail.size());
  const char* start = WriteDecimalBefore(end - kTail.size(), bytesRead, false);
  out_.Write(std::string_view(start, static_cast<size_t>(end - start)));
  out_.FlushIfInteractive();
}

ProgressLines::~ProgressLines() {
  out_.EndOpenTerminalLine();
  out_.FlushIfInteractive();
}

}  // namespace kolv
