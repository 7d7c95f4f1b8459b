/*
 * Hands the command line to the shared run with the OS/2 profile.
 */
#include "platform/process.h"
#include "run/program_run.h"

int main(int argc, char** argv) {
  kolv::CommandLine commandLine(argc, argv);
  return kolv::RunProgram(kolv::kOs2Profile, commandLine.Count(), commandLine.Values());
}
