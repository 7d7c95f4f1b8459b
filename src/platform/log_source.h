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

#include "platform/exit_codes.h"

namespace kolv {

// At least this many readable bytes follow every block handed out, so that
// scans may look a vector's width past its end.
inline constexpr size_t kBlockSlack = 64;

struct LogBlock {
  const unsigned char* data;
  size_t size;
  // Where bytes below 0x20 stand, when the source has marked them already:
  // bit firstBit + i of the words at controls (bit k of word k / 64) is set
  // exactly when byte i of the block is below 0x20. nullptr otherwise.
  const uint64_t* controls = nullptr;
  size_t firstBit = 0;
};

// Bit i % 64 of bits[i / 64] set exactly when bytes[i] < 0x20, for the
// 64 * words bytes from bytes on.
void MarkControlBytes(const unsigned char* bytes, size_t words, uint64_t* bits);

class LogSource {
 public:
  virtual ~LogSource() = default;
  // The next up to `size` bytes from the read position on, valid until the
  // next call; fewer only where the log ends (for now). Throws IoFailure on
  // a read error.
  virtual LogBlock ReadBlock(size_t size) = 0;
  // True when the read position has reached the size of the log, asked afresh.
  virtual bool AtEnd() = 0;
  // Bytes delivered by ReadBlock so far.
  virtual uint64_t Position() const = 0;
  // Once the log has ended: a warning about how it was read, for standard
  // error (bytes after compressed data that were ignored); empty for none.
  virtual std::string Warning() const { return {}; }
};

// An error that ends the run with an exit code of its own and a message on
// standard error (the log or the report cannot be opened, read or written).
struct IoFailure {
  int exitCode;
  std::string message;
};

// Opens the named log read-only, or takes standard input for an empty name.
// Throws IoFailure (kExitCannotOpenLog) when it cannot be opened. A log
// compressed with gzip, xz, bzip2 or zstd is handed out decompressed; when
// it cannot be (a format this build lacks, damaged or truncated data) the
// failure is kExitDataError, and its message names the command that would
// decompress it for programName.
// pieceSize: the most bytes asked of the system (or of the decompressor) at
// once while reading ahead, 1 to kLogPieceSize; smaller for tests only,
// which read a regular file with it to put piece ends everywhere.
inline constexpr size_t kLogPieceSize = size_t{1} << 18;
std::unique_ptr<LogSource> OpenLogSource(const std::string& name, const std::string& programName,
                                         size_t pieceSize = kLogPieceSize);
std::unique_ptr<LogSource> MemoryLogSource(std::string_view bytes);

}  // namespace kolv
