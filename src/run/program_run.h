// The run: banner, analysis of the log, the report, the end of the process.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "analysis/day_window.h"
#include "feed/log_source.h"
#include "run/build_profile.h"
#include "text/short_string.h"

namespace kolv {

// argv[1..] as the system hands them over, each cut to 255 characters;
// a missing parameter is an empty text.
std::string Parameter(int argc, char** argv, int number);

// a to z turned into A to Z; every other byte as it is.
std::string UpperCased(std::string_view text);

// " " then every parameter upper-cased and followed by a blank, at most 255
// characters.
std::string UpperParameterLine(int argc, char** argv);

// The switch that limits the report to the last 24 hours: a whole parameter,
// in any position, "-LASTDAY" in any letter case.
bool IsLastDaySwitch(std::string_view parameter);

// The command line as the run takes it: the switch taken out wherever it
// stands, the log's and the report's names are the first two of the other
// parameters, in their order; further ones are ignored.
struct RunParameters {
  std::string logName;
  std::string reportName;
  bool lastDay = false;
  // UpperParameterLine, switch included; made as the classic programs made
  // it, though nothing of the run depends on what it holds.
  std::string upperParameters;
};
RunParameters ReadRunParameters(int argc, char** argv);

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
// is the name the report gives the log; lastDay, when given, is the window
// of a "-LASTDAY" run.
int RunOnMemory(const BuildProfile& profile, std::string_view logBytes, std::string_view logName, CapturedRun& run,
                DayWindow* lastDay = nullptr);
int RunOnFile(const BuildProfile& profile, const std::string& logPath, size_t pieceSize, ReadingThread thread,
              std::string_view logName, CapturedRun& run, DayWindow* lastDay = nullptr);

}  // namespace kolv
