// The words the feed and the log reader share: a block of the log as it is
// handed out, the marks that may come with it, and the sizes both sides
// count on.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kolv {

// The reader takes the log in blocks of this many bytes, and asks for no
// more at once.
inline constexpr size_t kLogBlockSize = 4096;

// At least this many readable bytes follow every block handed out, and
// every line the reader cuts out of one, so that scans may look a vector's
// width past the end.
inline constexpr size_t kScanSlack = 64;

// Readable bytes behind the bytes of every piece that threads cut on their
// own: the marking of a piece reads two bytes past its last whole word of
// 64, and a line cut out of it is followed by kScanSlack.
inline constexpr size_t kPieceSlack = kScanSlack + 64;

// The most bytes asked of the system (or of the decompressor) at once: half
// the 512 KiB second-level cache of a core. A larger read pushes its own
// first bytes out of that cache before the analysis reaches them.
inline constexpr size_t kLogPieceSize = size_t{1} << 18;

// What the reader of the log wants to know of each byte, as bit planes:
// called with 64 * words bytes (and kScanSlack readable bytes behind them),
// it sets bit i % 64 of planes[p][i / 64] for byte i as plane p says.
// A log read ahead in a thread of its own is marked there, piece by piece
// as it is read, so that this work overlaps the work on the pieces before;
// every other block comes unmarked, and the reader marks it itself.
inline constexpr size_t kMarkPlanes = 2;
using ByteMarking = void (*)(const unsigned char* bytes, size_t words, uint64_t* const planes[kMarkPlanes]);

// A line's first bytes that tell its day: binkd's marker, a blank and the
// 15 characters of day, month and time of day. A day's report that reads
// a log from its end looks at these alone.
inline constexpr size_t kLineHeadSize = 17;

inline constexpr size_t kNoJoint = SIZE_MAX;

struct LogBlock {
  const unsigned char* data;
  size_t size;
  // The marks of the block, when the source has made them: bit firstBit + i
  // of the words at marks[p] (bit k of word k / 64) is plane p's bit of byte
  // i of the block. nullptr otherwise.
  const uint64_t* marks[kMarkPlanes] = {};
  size_t firstBit = 0;
  // Where two logs read as one meet: the byte of the block that is the
  // second log's first (size when the second log has none yet). kNoJoint
  // for none. Whether a line ends there is the reader's to say.
  size_t jointAt = kNoJoint;
};

}  // namespace kolv
