// Where the log's bytes come from: a file, a pipe, a terminal, or memory.
// The reader asks for blocks and whether the read position has reached the
// size of the log; a pipe answers that by reading ahead, so that it gives
// the same blocks and the same answers as a file of the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "failure/run_ends.h"

namespace kolv {

// At least this many readable bytes follow every block handed out, so that
// scans may look a vector's width past its end.
inline constexpr size_t kBlockSlack = 64;

// What the reader of the log wants to know of each byte, as bit planes:
// called with 64 * words bytes (and 64 readable bytes behind them), it sets
// bit i % 64 of planes[p][i / 64] for byte i as plane p says. A source that
// reads ahead in a thread of its own runs it there on every piece it reads,
// so that this work overlaps the work on the pieces before.
inline constexpr size_t kMarkPlanes = 2;
using ByteMarking = void (*)(const unsigned char* bytes, size_t words, uint64_t* const planes[kMarkPlanes]);

inline constexpr size_t kNoLineBreak = SIZE_MAX;

struct LogBlock {
  const unsigned char* data;
  size_t size;
  // The marks of the block, when the source has made them: bit firstBit + i
  // of the words at marks[p] (bit k of word k / 64) is plane p's bit of byte
  // i of the block. nullptr otherwise.
  const uint64_t* marks[kMarkPlanes] = {};
  size_t firstBit = 0;
  // Where two logs read as one meet and the first leaves its last line
  // without a line end: that line ends in front of this byte of the block,
  // with no byte of its own. kNoLineBreak for none.
  size_t lineBreakAt = kNoLineBreak;
};

class LogBlocks {
 public:
  virtual ~LogBlocks() = default;
  // The next up to `size` bytes from the read position on, valid until the
  // next call; fewer only where the log ends (for now). Throws IoFailure on
  // a read error.
  virtual LogBlock ReadBlock(size_t size) = 0;
  // True when the read position has reached the size of the log, asked afresh.
  virtual bool AtEnd() = 0;
  // Bytes delivered by ReadBlock so far.
  virtual uint64_t Position() const = 0;
  // Once the log has ended: warnings about how it was read, for standard
  // error (bytes after compressed data that were ignored).
  virtual std::vector<std::string> Warnings() const { return {}; }
};

// Opens the named log read-only, or takes standard input for an empty name.
// Throws IoFailure (kExitCannotOpenLog) when it cannot be opened. A log
// compressed with gzip, xz, bzip2 or zstd is handed out decompressed; when
// it cannot be (a format this build lacks, damaged or truncated data) the
// failure is kExitDataError, and its message names the command that would
// decompress it for programName.
// marking: run on every piece read ahead (none: the blocks come unmarked).
// pieceSize: the most bytes asked of the system (or of the decompressor) at
// once, 1 to kLogPieceSize; smaller for tests only, which read a regular
// file with it to put piece ends everywhere.
// thread: where the log is read. A thread of its own pays only where the
// bytes take work to make, as a compressed log's do: their decompression
// then overlaps the analysis. Plain bytes are read in the caller's thread,
// which then finds them in its own core's cache; read ahead on the other
// core, they cost a fifth to a quarter more CPU time and saved at most a
// tenth of the wall time. A pipe or a terminal is read in the caller's
// thread until its first bytes show whether they are compressed; the thread
// takes over from there when they are.
// Always: a thread for every log (for tests of the reading ahead).
// Half the 512 KiB second-level cache of a core: a larger read pushes its
// own first bytes out of that cache before the analysis reaches them.
inline constexpr size_t kLogPieceSize = size_t{1} << 18;
enum class ReadingThread : uint8_t { ForCompressedLogs, Always };
std::unique_ptr<LogBlocks> OpenLogBlocks(const std::string& name, const std::string& programName,
                                         ByteMarking marking = nullptr, size_t pieceSize = kLogPieceSize,
                                         ReadingThread thread = ReadingThread::ForCompressedLogs);
// The named log read after its rotated predecessor, as one log: the first
// that exists of LOG.1, LOG.1.gz, LOG.1.xz, LOG.1.bz2 and LOG.1.zst,
// logrotate's names with and without delaycompress. The log is opened
// first, then the predecessor. A predecessor that is the log itself (a
// rotation renamed the log between the two opens) counts as missing, like
// one of none of those names; one that exists but cannot be opened, read or
// decompressed fails as the log would, in its own name. Otherwise as
// OpenLogBlocks.
std::unique_ptr<LogBlocks> OpenLogAfterPredecessor(const std::string& name, const std::string& programName,
                                                   ByteMarking marking = nullptr, size_t pieceSize = kLogPieceSize,
                                                   ReadingThread thread = ReadingThread::ForCompressedLogs);
std::unique_ptr<LogBlocks> MemoryLogBlocks(std::string_view bytes);

}  // namespace kolv
