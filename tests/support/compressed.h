// Compressed copies of test logs, made at run time by the usual commands
// (gzip, xz, bzip2, zstd), so that no binary fixture is kept.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/decompression.h"
#include "support/process_runner.h"

namespace kolv::test {

struct CompressionCase {
  CompressionFormat format;
  std::string command;  // compresses standard input to standard output
  std::string suffix;
};

inline std::vector<CompressionCase> AllCompressions() {
  return {{CompressionFormat::Gzip, "gzip", ".gz"},
          {CompressionFormat::Xz, "xz", ".xz"},
          {CompressionFormat::Bzip2, "bzip2", ".bz2"},
          {CompressionFormat::Zstd, "zstd", ".zst"}};
}

inline void PrintTo(const CompressionCase& compression, std::ostream* out) { *out << compression.command; }

inline std::string FindCommand(const std::string& name) {
  for (const char* dir : {"/usr/bin/", "/bin/", "/usr/local/bin/"}) {
    if (FileExists(dir + name)) return dir + name;
  }
  return {};
}

// The bytes compressed by the case's command; an empty text (and a test
// failure) when the command is missing or fails.
inline std::string Compress(const CompressionCase& compression, const std::string& bytes) {
  const std::string command = FindCommand(compression.command);
  if (command.empty()) {
    ADD_FAILURE() << "the command " << compression.command << " is needed to make the test data";
    return {};
  }
  ProcessOptions options;
  options.stdinData = bytes;
  const ProcessResult run = RunProcess(command, {"-c", "-q"}, options);
  EXPECT_EQ(run.exitCode, 0) << compression.command << ": " << run.err;
  return run.out;
}

}  // namespace kolv::test
