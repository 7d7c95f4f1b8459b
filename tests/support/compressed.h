// Compressed copies of test logs, made at run time by the usual commands
// (gzip, xz, bzip2, zstd), so that no binary fixture is kept.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compression/decompression.h"
#include "support/process_runner.h"

#if defined(_WIN32)
#include <zlib.h>
#endif

namespace kolv::test {

struct CompressionCase {
  CompressionFormat format;
  std::string command;  // compresses standard input to standard output
  std::string suffix;
  // Options of the command before -c -q, and what they make of the data
  // (a name for the tests); none for the command's defaults.
  std::vector<std::string> options = {};
  std::string variant = {};
};

inline std::vector<CompressionCase> AllCompressions() {
  return {{CompressionFormat::Gzip, "gzip", ".gz"},
          {CompressionFormat::Xz, "xz", ".xz"},
          {CompressionFormat::Bzip2, "bzip2", ".bz2"},
          {CompressionFormat::Zstd, "zstd", ".zst"}};
}

// The formats this build reads: the tests of reading run for these only; a
// format the build was made without is refused, which the run tests check.
inline std::vector<CompressionCase> ReadableCompressions() {
  std::vector<CompressionCase> readable;
  for (const CompressionCase& compression : AllCompressions()) {
    if (CanDecompress(compression.format)) readable.push_back(compression);
  }
  return readable;
}

// A plain log (format None, the command cat), then every format this build
// reads.
inline std::vector<CompressionCase> PlainAndReadableCompressions() {
  std::vector<CompressionCase> all = {{CompressionFormat::None, "cat", ""}};
  for (const CompressionCase& compression : ReadableCompressions()) all.push_back(compression);
  return all;
}

inline void PrintTo(const CompressionCase& compression, std::ostream* out) { *out << compression.command; }

inline std::string FindCommand(const std::string& name) {
  for (const char* dir : {"/usr/bin/", "/bin/", "/usr/local/bin/"}) {
    if (FileExists(dir + name)) return dir + name;
  }
  return {};
}

#if defined(_WIN32)
inline std::string GzipWithZlib(const std::string& bytes) {
  z_stream stream{};
  constexpr int kGzipWindow = 15 + 16;  // window bits, plus 16 for a gzip header and trailer
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, kGzipWindow, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    ADD_FAILURE() << "zlib cannot start a gzip stream";
    return {};
  }
  std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())) + 64, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  EXPECT_EQ(result, Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}
#endif

// The bytes compressed by the case's command; an empty text (and a test
// failure) when the command is missing or fails.
inline std::string Compress(const CompressionCase& compression, const std::string& bytes) {
#if defined(_WIN32)
  // Under Wine, a Unix command's output does not come back intact through
  // the Windows pipes of the test; gzip is the one format the Windows build
  // reads, and zlib writes it.
  if (compression.format == CompressionFormat::Gzip) return GzipWithZlib(bytes);
#endif
  const std::string command = FindCommand(compression.command);
  if (command.empty()) {
    ADD_FAILURE() << "the command " << compression.command << " is needed to make the test data";
    return {};
  }
  ProcessOptions options;
  options.stdinData = bytes;
  std::vector<std::string> arguments = compression.options;
  arguments.insert(arguments.end(), {"-c", "-q"});
  const ProcessResult run = RunProcess(command, arguments, options);
  EXPECT_EQ(run.exitCode, 0) << compression.command << ": " << run.err;
  return run.out;
}

}  // namespace kolv::test
