// The log's bytes as the analysis sees them: read from the system as they
// are, or decompressed as they are read. A file's format is known when it is
// opened; a pipe's or a terminal's only from its first bytes, which are then
// part of the first read, so that nothing is read that would not be anyway.
// The log's description in messages ("standard input", or its name between
// quotes) and the messages of a log that cannot be opened, read or
// decompressed are worded here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "compression/decompression.h"
#include "failure/run_ends.h"
#include "platform/system_io.h"

namespace kolv {

// The log as messages name it: "standard input" for an empty name, else the
// name between quotes.
std::string DescribeLog(const std::string& name);

// The log of that name (empty for standard input) cannot be opened: what it
// is, or the system's words for error, and where a permission was refused,
// who may read it.
IoFailure CannotOpenLog(const std::string& name, int error);

class LogBytes final : public ByteInput {
 public:
  enum class Start { Plain, Undecided, Compressed };

  // name: the log's name as given, empty for standard input.
  LogBytes(const sysio::OpenedLog& log, Start start, CompressionFormat format, std::string name,
           std::string programName);
  ~LogBytes() override;
  LogBytes(const LogBytes&) = delete;
  LogBytes& operator=(const LogBytes&) = delete;

  // The size of the file now, asked afresh, so that a log that grows is
  // read to its new end. Throws IoFailure.
  uint64_t FileSize() const;
  // The bytes read so far are compressed data: the rest is decompressed.
  bool Compressed() const { return start_ == Start::Compressed; }

  // Up to capacity bytes of the log; 0 at its end (for now). Throws IoFailure.
  size_t Read(unsigned char* into, size_t capacity);
  // A plain file's bytes from `from` to `to` alone, whatever its read
  // position and however it grows: Read hands out these, read at their
  // offsets, and nothing behind them.
  void ReadRange(uint64_t from, uint64_t to);
  // From now on Read reads a plain file at offsets, from this one on and to
  // its end as it grows; the file's own read position is left alone.
  void ReadOnFrom(uint64_t offset) { ReadRange(offset, UINT64_MAX); }
  // Up to size bytes of a plain file from offset on, whatever its read
  // position, and by any of several threads at once; fewer only at its end.
  // Throws IoFailure.
  size_t ReadAt(uint64_t offset, unsigned char* into, size_t size) const;

  // The warning for bytes left unread behind the compressed data; empty for none.
  std::string Warning() const;

  // Refusal of a log in a format this build cannot read.
  IoFailure Unreadable() const;

  // The raw bytes, as the decompressor takes them.
  size_t ReadInput(unsigned char* into, size_t capacity) override;

 private:
  size_t ReadFirst(unsigned char* into, size_t capacity);
  void StartDecompressing(std::string_view head);
  size_t Decompress(unsigned char* into, size_t capacity);
  std::string FaultMessage(const DecompressionFault& fault) const;
  std::string Suggestion() const;

  sysio::Handle handle_;
  bool own_;
  Start start_;
  CompressionFormat format_;
  std::string name_;
  std::string description_;
  std::string programName_;
  std::unique_ptr<Decompressor> decompressor_;
  bool ranged_ = false;
  uint64_t next_ = 0;  // of a range: the offset of the next byte, and its end
  uint64_t end_ = 0;
};

}  // namespace kolv
