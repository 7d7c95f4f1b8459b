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

// The system copies read bytes about five times slower into an address 1 to
// 31 bytes past the start of a page than into one at its start or 32 bytes
// and more past it. Every read of the log is sized so that it starts at a
// fast offset or ends where the next fast one begins.
inline constexpr size_t kPageSize = 4096;
inline constexpr size_t kFirstFastOffset = 32;
constexpr bool FastReadDestination(size_t offsetInPage) {
  return offsetInPage % kPageSize == 0 || offsetInPage % kPageSize >= kFirstFastOffset;
}
// The number of bytes, at most capacity, for one read into `into`: capacity
// where the destination's offset in its page is fast, else only up to the
// first fast offset.
size_t ReadSizeAt(const unsigned char* into, size_t capacity);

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

inline constexpr int kExitDataError = 65;  // compressed data damaged or unreadable here
inline constexpr int kExitCannotOpenLog = 66;
inline constexpr int kExitCannotCreateReport = 73;
inline constexpr int kExitIoError = 74;

// Opens the named log read-only, or takes standard input for an empty name.
// Throws IoFailure (kExitCannotOpenLog) when it cannot be opened. A log
// compressed with gzip, xz, bzip2 or zstd is handed out decompressed; when
// it cannot be (a format this build lacks, damaged or truncated data) the
// failure is kExitDataError, and its message names the command that would
// decompress it for programName.
std::unique_ptr<LogSource> OpenLogSource(const std::string& name, const std::string& programName);
std::unique_ptr<LogSource> MemoryLogSource(std::string_view bytes);

}  // namespace kolv
