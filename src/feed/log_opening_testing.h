// What the opening offers tests alone: a log read in smaller pieces, to put
// piece ends everywhere, and read ahead in a thread whatever its bytes.
// Included by the tests, the fuzz targets and the run's captured runs,
// which exist for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "feed/day_start.h"
#include "feed/log_block.h"
#include "feed/log_blocks.h"
#include "feed/log_opening.h"

namespace kolv {

enum class ReadingThread : uint8_t {
  ForCompressedLogs,  // as the programs read: a thread only for bytes that are decompressed
  Always,             // a thread for every log
};

struct TestReading {
  // The most bytes read at once, 1 to kLogPieceSize; for a log in pieces,
  // the size of a piece.
  size_t pieceSize = kLogPieceSize;
  ReadingThread thread = ReadingThread::ForCompressedLogs;
  // The threads that cut a whole log in pieces: 0 as the programs choose
  // (one reader for a log not worth pieces); 1 or more, that many, and the
  // log in pieces whatever it is (1: the counting thread alone).
  int cuttingThreads = 0;
};

std::unique_ptr<LogBlocks> OpenLogBlocks(const std::string& name, const std::string& programName, ByteMarking marking,
                                         const TestReading& reading);
// The scan from the end reads pieces of reading.pieceSize bytes too.
std::unique_ptr<LogBlocks> OpenDayLog(const std::string& name, const std::string& programName, ByteMarking marking,
                                      const EndsTheLinesInFront& endsTheLinesInFront, const TestReading& reading);
// A log held in memory read as a day's report reads a plain file: from
// behind the last line for which endsTheLinesInFront holds, found from the
// end in pieces of pieceSize bytes. The bytes must outlive the blocks.
std::unique_ptr<LogBlocks> DayLogInMemory(std::string_view bytes, const EndsTheLinesInFront& endsTheLinesInFront,
                                          size_t pieceSize = kLogPieceSize);
// threads: as the programs choose them; reading.cuttingThreads, where not
// 0, takes their place.
LogToAnalyse OpenLogToAnalyse(const std::string& name, const std::string& programName, ByteMarking marking,
                              int threads, const TestReading& reading);

}  // namespace kolv
