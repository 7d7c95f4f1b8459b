// The log in blocks, as the reader takes it. The reader asks for blocks and
// whether the read position has reached the size of the log; a pipe answers
// that by reading ahead, so that it gives the same blocks and the same
// answers as a file of the same bytes. Which files make up the log, and how
// each is read, is the opening's (log_opening.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "failure/run_ends.h"
#include "feed/log_block.h"

namespace kolv {

class LogBlocks {
 public:
  virtual ~LogBlocks() = default;
  // The next up to `size` bytes (at most kLogBlockSize) from the read
  // position on, valid until the next call; fewer only where the log ends
  // (for now). Throws IoFailure on a read error.
  virtual LogBlock ReadBlock(size_t size) = 0;
  // True when the read position has reached the size of the log, asked afresh.
  virtual bool AtEnd() = 0;
  // Bytes delivered by ReadBlock so far.
  virtual uint64_t Position() const = 0;
  // Once the log has ended: warnings about how it was read, for standard
  // error (bytes after compressed data that were ignored).
  virtual std::vector<std::string> Warnings() const { return {}; }
  // Where in the log its first line to be read starts (a day's report read
  // from the end needs the lines behind a point alone). The blocks start at
  // the block boundary in front of it, where a reading from the log's first
  // byte puts them: Position() is that boundary before the first block, and
  // the first block holds the bytes from it on. The reader takes the blocks
  // in front of it as read, without their bytes.
  virtual uint64_t LinesStartAt() const { return 0; }
};

// The bytes as a log, unmarked; they must outlive the blocks. linesStartAt:
// as LinesStartAt says, the lines behind that point alone.
std::unique_ptr<LogBlocks> MemoryLogBlocks(std::string_view bytes, uint64_t linesStartAt = 0);

}  // namespace kolv
