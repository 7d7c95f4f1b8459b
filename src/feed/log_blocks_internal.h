// The blocks of an opened log and of two logs read as one, as the opening
// (log_opening.cpp) puts them together.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "feed/log_block.h"
#include "feed/log_blocks.h"
#include "feed/log_bytes.h"

namespace kolv {

// How an opened log is read.
struct BlockReading {
  bool threadFromTheStart;    // a thread reads ahead from the first byte on
  bool threadOnceCompressed;  // or from the moment the first bytes show compressed data
  bool regularFile;           // a file with a size, asked afresh for its end
  uint64_t startPosition;     // where standard input stood when the run began, or where a range starts
  uint64_t linesStartAt = 0;  // see LogBlocks::LinesStartAt
  // A regular file read up to the size it had at the start alone
  // (LogBytes::ReadRange); none: to its end, as it grows.
  std::optional<uint64_t> fixedEnd = std::nullopt;
};

// The blocks of the log's bytes, read in pieces of at most pieceSize bytes
// (1 to kLogPieceSize); marking: run on every piece read ahead (none: the
// blocks come unmarked).
std::unique_ptr<LogBlocks> BlocksOf(std::unique_ptr<LogBytes> bytes, ByteMarking marking, size_t pieceSize,
                                    const BlockReading& reading);

// The bytes from start on as a log whose first start bytes have been read
// already: positions count from the bytes' first.
std::unique_ptr<LogBlocks> MemoryLogBlocksFrom(std::string_view bytes, size_t start);

// The first log up to its end, then the second; the first is closed once
// its last block is read.
std::unique_ptr<LogBlocks> JoinLogBlocks(std::unique_ptr<LogBlocks> first, std::unique_ptr<LogBlocks> second);

}  // namespace kolv
