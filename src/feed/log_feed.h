// The log's bytes as the analysis sees them: read from the system as they
// are, or decompressed as they are read. A file's format is known when it is
// opened; a pipe's or a terminal's only from its first bytes, which are then
// part of the first read, so that nothing is read that would not be anyway.
// Every message about reading the log is worded here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "compression/decompression.h"
#include "failure/run_ends.h"
#include "platform/log_access.h"
#include "platform/system_io.h"

namespace kolv {

// "standard input" for an empty name, else the name between quotes.
std::string DescribeLog(const std::string& name);

// The log cannot be opened: what it is, or the system's words for the
// error, and where a permission was refused, who may read it.
IoFailure CannotOpenLog(const std::string& description, const sysio::OpenRefusal& refusal);
// A read of the log failed, with the system's words for error.
IoFailure CannotReadLog(const std::string& description, int error);

// The format announced by a file's first bytes from `offset` on, read
// without moving the read position. A file that cannot be read here is
// taken as plain: its read reports the error.
CompressionFormat FileFormat(sysio::Handle handle, uint64_t offset);

class LogFeed final : public ByteInput {
 public:
  enum class Start { Plain, Undecided, Compressed };

  // name: the log's name as given, empty for standard input.
  LogFeed(const sysio::OpenedLog& log, Start start, CompressionFormat format, std::string name,
          std::string programName);
  ~LogFeed() override;
  LogFeed(const LogFeed&) = delete;
  LogFeed& operator=(const LogFeed&) = delete;

  sysio::Handle Handle() const { return handle_; }
  // The bytes read so far are compressed data: the rest is decompressed.
  bool Compressed() const { return start_ == Start::Compressed; }

  // Up to capacity bytes of the log; 0 at its end (for now). Throws IoFailure.
  size_t Read(unsigned char* into, size_t capacity);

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
};

}  // namespace kolv
