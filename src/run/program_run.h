// The run: banner, analysis of the log, the report, the end of the process.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/log_source.h"
#include "run/build_profile.h"
#include "text/short_string.h"

namespace kolv {

// argv[1..] as the system hands them over, each cut to 255 characters;
// a missing parameter is an empty text.
std::string Parameter(int argc, char** argv, int number);

// " " then every parameter upper-cased (a-z only) and followed by a blank,
// at most 255 characters: what a future line filter looks at.
std::string UpperParameterLine(int argc, char** argv);

// "Runtime error 205 at 0000:0000." (DOS) or "Runtime error 205 at 00000000 TID=1."
// (OS/2), with CR LF; exception is put between the location and " TID=".
std::string RunErrorLine(const BuildProfile& profile, int errorNumber, std::string_view exception = {});

int RunProgram(const BuildProfile& profile, int argc, char** argv);

// What a run writes, captured: for tests and fuzzing.
struct CapturedRun {
  std::string standardOutput;
  std::string report;
  std::string standardError;
};

// The whole job as RunProgram does it, with every output captured and the
// report kept apart from standard output: on a log held in memory, or on
// the log file at logPath read in pieces of pieceSize bytes, in the thread
// that thread says. Gives the exit code the program would end with. logName
// is the name the report gives the log.
int RunOnMemory(const BuildProfile& profile, std::string_view logBytes, std::string_view logName, CapturedRun& run);
int RunOnFile(const BuildProfile& profile, const std::string& logPath, size_t pieceSize, ReadingThread thread,
              std::string_view logName, CapturedRun& run);

}  // namespace kolv
