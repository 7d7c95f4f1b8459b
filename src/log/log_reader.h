// Reads the binkd log in 4096-byte blocks and hands it out one line at a
// time. Every byte below 0x20 ends a line; runs of CR and LF are skipped;
// the bytes behind the data of the last block read as zero. After every block
// read, a progress line goes to standard output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/log_source.h"
#include "platform/output_stream.h"

namespace kolv {

inline constexpr size_t kLogBlockSize = 4096;
inline constexpr size_t kMaxLineLength = 255;

class LogReader {
 public:
  LogReader(LogSource& source, OutputStream& progress);

  bool LogAtEnd();
  // The next line, valid until the next call; at most 255 characters (the
  // rest of a longer line is dropped up to the byte that ends it).
  std::string_view ReadLogLine();

 private:
  unsigned char ReadLogByte();
  void ReadNextBlock();
  void WriteProgressLine();

  LogSource& source_;
  OutputStream& progress_;
  // The block and a zero byte behind it, which stops the line scan.
  alignas(64) unsigned char block_[kLogBlockSize + 16];
  size_t blockPos_ = kLogBlockSize;  // 0-based index of the next byte; kLogBlockSize: used up
  size_t blockFill_ = 0;
  char line_[kMaxLineLength];
};

}  // namespace kolv
