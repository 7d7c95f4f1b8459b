// What the run offers tests and fuzz targets alone: the whole job with
// every output captured.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "feed/log_opening_testing.h"
#include "platform/local_clock.h"
#include "run/build_profile.h"

namespace kolv {

// What a run writes, captured.
struct CapturedRun {
  std::string standardOutput;
  std::string report;
  std::string standardError;
};

// The whole job as RunProgram does it, with every output captured and the
// report kept apart from standard output: on a log held in memory, or on
// the log file at logPath read in pieces of pieceSize bytes, in the thread
// that thread says. Gives the exit code the program would end with. logName
// is the name the report gives the log. lastDayStart, when given, makes it
// a "-LASTDAY" run started then; the log file's predecessor is read first,
// as for a log named on the command line.
int RunOnMemory(const BuildProfile& profile, std::string_view logBytes, std::string_view logName, CapturedRun& run,
                const LocalTime* lastDayStart = nullptr);
int RunOnFile(const BuildProfile& profile, const std::string& logPath, size_t pieceSize, ReadingThread thread,
              std::string_view logName, CapturedRun& run, const LocalTime* lastDayStart = nullptr);
// A "-LASTDAY" run on a log held in memory, read from its end as a plain
// file is (pieceSize: of the scan).
int RunDayOnMemoryFromTheEnd(const BuildProfile& profile, std::string_view logBytes, std::string_view logName,
                             CapturedRun& run, const LocalTime& lastDayStart, size_t pieceSize = kLogPieceSize);
// The log file read as `reading` says: in pieces cut by a given number of
// threads, among others.
int RunOnFile(const BuildProfile& profile, const std::string& logPath, const TestReading& reading,
              std::string_view logName, CapturedRun& run, const LocalTime* lastDayStart = nullptr);
// The whole log in memory, in pieces of pieceSize bytes cut by `threads`
// threads (1 to 8), however short it is.
int RunOnMemoryInPieces(const BuildProfile& profile, std::string_view logBytes, std::string_view logName,
                        size_t pieceSize, int threads, CapturedRun& run);

}  // namespace kolv
