// The backward scan. A line, to the reader, is a run of bytes of 0x20 and
// above: every byte below 0x20 ends one (runs of CR and LF, and every other
// such byte, yield no text of a line), and the last line needs no end. So
// a line starts at the log's first byte or behind a byte below 0x20, and
// its first bytes are all that tells its day.
//
// Why the lines behind such a byte are the ones a reading from the first
// byte hands out there: that reading consumes the byte that ends a line
// and nothing more (it belongs neither to that line nor to the next), so
// its next line is read from the byte behind it on, skipping CR and LF as
// any line does. A reader that starts there, in the same block (the blocks
// fall where a reading from the first byte puts them; LogBlocks::
// LinesStartAt), is in the same state: the same block and marks, the same
// position in it, no line begun. Every line behind, a line past 255
// characters, CR alone, NUL and TAB included, is then cut out alike. A
// line that runs to the end of a predecessor without a line end is ended
// by the joint with the log; starting behind it, the log's first byte
// begins a line as it does behind the joint.
#include "feed/day_start.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kolv {

std::optional<uint64_t> FindDayStart(uint64_t size, size_t pieceSize, const ReadBytesAt& readAt,
                                     const EndsTheLinesInFront& endsTheLinesInFront) {
  pieceSize = std::max<size_t>(pieceSize, 1);
  std::vector<unsigned char> bytes;
  // The nearest byte below 0x20 behind the bytes scanned, which ends the
  // line being scanned; size where none has been met.
  uint64_t lineEnd = size;
  for (uint64_t high = size; high > 0;) {
    const uint64_t low = high > pieceSize ? high - pieceSize : 0;
    // With the byte in front of the piece, which says whether a line
    // starts at its first byte, and the head of a line that starts at its
    // last byte.
    const uint64_t from = low > 0 ? low - 1 : 0;
    const uint64_t to = std::min<uint64_t>(size, high + kLineHeadSize - 1);
    bytes.assign(static_cast<size_t>(to - from), 0);
    // Bytes the file no longer holds read as zero bytes, which end lines.
    readAt(from, bytes.data(), bytes.size());
    const auto byteAt = [&](uint64_t offset) { return bytes[static_cast<size_t>(offset - from)]; };
    for (uint64_t at = high; at-- > low;) {
      if (byteAt(at) < 0x20) {
        lineEnd = at;
        continue;
      }
      if (at > 0 && byteAt(at - 1) >= 0x20) continue;
      const size_t headSize = static_cast<size_t>(std::min<uint64_t>({kLineHeadSize, lineEnd - at, to - at}));
      const std::string_view head(reinterpret_cast<const char*>(bytes.data()) + static_cast<size_t>(at - from),
                                  headSize);
      if (endsTheLinesInFront(head)) return lineEnd == size ? size : lineEnd + 1;
    }
    high = low;
  }
  return std::nullopt;
}

}  // namespace kolv
