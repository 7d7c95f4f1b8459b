// Where a day's report starts reading a log it can read at any offset: the
// lines it reports stand near the log's end, behind the last line that no
// line behind it can be reported with. The log is scanned from its end
// backwards for that line; only the lines behind it are read, forwards,
// as a reading from the first byte reads them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "feed/log_block.h"

namespace kolv {

// Whether the lines in front of a line, and the line itself, are of no use
// to the day's report, given the line's first kLineHeadSize bytes (fewer on
// a shorter line).
using EndsTheLinesInFront = std::function<bool(std::string_view lineHead)>;

// Up to size bytes from offset on; fewer only where the bytes end. May throw.
using ReadBytesAt = std::function<size_t(uint64_t offset, unsigned char* into, size_t size)>;

// The offset behind the last line among the first `size` bytes for which
// endsTheLinesInFront holds: right behind the byte below 0x20 that ends it,
// or `size` where the line runs to the end. None when no line does. The
// bytes are read backwards from `size`, pieceSize at a time.
std::optional<uint64_t> FindDayStart(uint64_t size, size_t pieceSize, const ReadBytesAt& readAt,
                                     const EndsTheLinesInFront& endsTheLinesInFront);

}  // namespace kolv
