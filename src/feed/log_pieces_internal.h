// The pieces of an opened log, as the opening (log_opening.cpp) makes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <variant>

#include "feed/log_bytes.h"
#include "feed/log_pieces.h"

namespace kolv {

// A plain regular file from origin on (where standard input stood), in
// pieces of pieceSize bytes read by the threads that take them.
std::unique_ptr<LogPieces> FileLogPieces(std::unique_ptr<LogBytes> bytes, uint64_t origin, size_t pieceSize);

// A pipe or a compressed file, read in pieces of at most pieceSize bytes
// by the reading thread, into `buffers` buffers of its own. Where no thread
// can be had, the bytes come back, to be read by one thread.
std::variant<std::unique_ptr<LogPieces>, std::unique_ptr<LogBytes>> StreamLogPieces(std::unique_ptr<LogBytes> bytes,
                                                                                     size_t pieceSize, size_t buffers);

}  // namespace kolv
