// Which files make up the log, and how each is opened and read: the named
// log or standard input, the rotated predecessor read before it, each read
// as it is or decompressed, from its first byte or, for a day's report,
// from its end, in the caller's thread or ahead of it, in blocks for one
// reader or in pieces for several threads.
#pragma once

#include <memory>
#include <string>

#include "feed/day_start.h"
#include "feed/log_block.h"
#include "feed/log_blocks.h"
#include "feed/log_pieces.h"

namespace kolv {

// Opens the named log read-only, or takes standard input for an empty name.
// Throws IoFailure (kExitCannotOpenLog) when it cannot be opened. A log
// compressed with gzip, xz, bzip2 or zstd is handed out decompressed; when
// it cannot be (a format this build lacks, damaged or truncated data) the
// failure is kExitDataError, and its message names the command that would
// decompress it for programName.
// marking: run on every piece read ahead (none: the blocks come unmarked).
std::unique_ptr<LogBlocks> OpenLogBlocks(const std::string& name, const std::string& programName,
                                         ByteMarking marking = nullptr);

// The log as the analysis of a whole log takes it: in blocks, by one
// reader, or in pieces, cut by several threads. Exactly one is set.
struct LogToAnalyse {
  std::unique_ptr<LogBlocks> blocks;
  std::unique_ptr<LogPieces> pieces;
  int cuttingThreads = 1;  // for pieces: the threads they were made for
};

// As OpenLogBlocks, but in pieces where `threads` threads may cut the log
// (more than one) and the log is worth it: a plain file of at least
// kLogWorthPieces bytes, a compressed file, a pipe. A terminal, where a
// person types the log, and a smaller file are read in blocks.
inline constexpr uint64_t kLogWorthPieces = 4 * kLogPieceSize;
LogToAnalyse OpenLogToAnalyse(const std::string& name, const std::string& programName, ByteMarking marking,
                              int threads);

// A day's report of the named log: the log read after its rotated
// predecessor, as one log, and of their lines only those behind the last
// line for which endsTheLinesInFront holds.
//
// The predecessor is the first that exists of LOG.1, LOG.1.gz, LOG.1.xz,
// LOG.1.bz2 and LOG.1.zst, logrotate's names with and without
// delaycompress; where none does, the newest of the names of rotation by
// date beside the log (dateext): LOG- and 8 or 10 digits (-%Y%m%d,
// -%Y%m%d%H), plain or with one of those suffixes. The log is opened first,
// then the predecessor. A predecessor that is the log itself (a rotation
// renamed the log between the two opens) counts as missing, like one of
// none of those names; one that exists but cannot be opened, read or
// decompressed fails as the log would, in its own name. A log that does not
// exist, while its predecessor does, is the predecessor alone: the log
// between a rotation and its writer's next line. Otherwise as
// OpenLogBlocks.
//
// A plain file (log or predecessor) is scanned from its end for the line
// and read from behind it on, to the size it had when it was opened: bytes
// added meanwhile are not read. When the log holds such a line, the
// predecessor is not opened. The blocks in front of the lines read count as
// read (LogBlocks::LinesStartAt). Compressed data, pipes and terminals are
// read from their first byte, as ever.
std::unique_ptr<LogBlocks> OpenDayLog(const std::string& name, const std::string& programName, ByteMarking marking,
                                      const EndsTheLinesInFront& endsTheLinesInFront);

}  // namespace kolv
