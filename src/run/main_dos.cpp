#include "run/program_run.h"

int main(int argc, char** argv) { return kolv::RunProgram(kolv::kDosProfile, argc, argv); }
