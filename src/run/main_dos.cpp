/*
 * Starts the shared run with the DOS profile.
 */
#include "platform/process.h"
#include "text/short_string.h"
#include "run/program_run.h"

int main(int argc, char** argv) {
  // Comes before the run, whose figures depend on the working precision.
  kolv::UseFullPrecisionArithmetic();
  kolv::CommandLine commandLine(argc, argv, kolv::kShortStringLength);
  return kolv::RunProgram(kolv::kDosProfile, commandLine.Count(), commandLine.Values());
}
