// Compressed logs as the built programs read them: a log in gzip (and in xz,
// bzip2 or zstd where the build reads them) gives the progress lines and the
// report of its decompressed bytes read through a pipe; data that cannot be
// read ends the run with 65 and leaves the report target alone. Each case
// runs on the processors the machine gives (where the log is cut in pieces
// by several threads) and on one, where one reader reads it.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/compressed.h"
#include "support/process_runner.h"
#include "support/run_texts.h"

namespace kolv::test {
namespace {

struct Combination {
  Build build;
  CompressionCase compression;
  bool oneProcessor;
};

void PrintTo(const Combination& c, std::ostream* out) {
  *out << c.build.name << " " << c.compression.command << (c.oneProcessor ? " on one processor" : "");
}

std::vector<Combination> CombinationsWith(const std::vector<CompressionCase>& compressions) {
  std::vector<Combination> all;
  for (const bool one : {false, true}) {
    for (const Build& build : AllBuilds()) {
      for (const CompressionCase& compression : compressions) all.push_back({build, compression, one});
    }
  }
  return all;
}

// The programs a case starts run on one processor where it says so.
class OnProcessorsOfTheCase : public ::testing::TestWithParam<Combination> {
 protected:
  void SetUp() override { pin_.emplace(GetParam().oneProcessor); }
  void TearDown() override { pin_.reset(); }

 private:
  std::optional<OnOneProcessor> pin_;
};

class CompressedLog : public OnProcessorsOfTheCase {
 protected:
  const Build& build() const { return GetParam().build; }
  const CompressionCase& compression() const { return GetParam().compression; }
  bool Readable() const { return CanDecompress(compression().format); }
  std::string Compressed(const std::string& bytes) const { return Compress(compression(), bytes); }
};

std::string CombinationName(const ::testing::TestParamInfo<Combination>& instance) {
  return instance.param.build.name + "_" + instance.param.compression.command +
         (instance.param.oneProcessor ? "_one_processor" : "");
}

// Every format, read or refused as this build can.
INSTANTIATE_TEST_SUITE_P(Formats, CompressedLog, ::testing::ValuesIn(CombinationsWith(AllCompressions())),
                         CombinationName);

// The formats this build reads.
class ReadableCompressedLog : public CompressedLog {};

INSTANTIATE_TEST_SUITE_P(Formats, ReadableCompressedLog, ::testing::ValuesIn(CombinationsWith(ReadableCompressions())),
                         CombinationName);

class CompressedGzipLog : public OnProcessorsOfTheCase {};

INSTANTIATE_TEST_SUITE_P(Builds, CompressedGzipLog, ::testing::ValuesIn(CombinationsWith({AllCompressions()[0]})),
                         [](const auto& instance) {
                           return BuildName(instance.param.build) +
                                  (instance.param.oneProcessor ? "_one_processor" : "");
                         });

const CompressionCase kGzip = AllCompressions()[0];

const std::string kOlderReport = "an older report\r\n";

// The report with the log's name put into the line that names the log.
std::string WithLogName(const std::string& reportOfStandardInput, const std::string& logName) {
  std::string report = reportOfStandardInput;
  const std::string line = kAnalysisOf + "\r\n";
  const size_t at = report.find(line);
  EXPECT_NE(at, std::string::npos);
  if (at != std::string::npos) report.replace(at, line.size(), kAnalysisOf + logName + "\r\n");
  return report;
}

// How the plain bytes read through a pipe: standard output and report.
struct PlainRun {
  std::string out;
  std::string report;
};

PlainRun ThroughAPipe(const Build& build, const std::string& plain, const ScratchDir& dir) {
  const ProcessResult run = RunProcess(build.program, {"", dir.File("plain-report.txt")}, StdinBytes(plain));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  // A pipe gives the progress lines of a file of the same bytes.
  EXPECT_EQ(run.out, Banner(build) + Progress(ProgressOfCrLfLog(static_cast<long long>(plain.size()))));
  return {run.out, ReadFileBytes(dir.File("plain-report.txt"))};
}

// The three ways a log reaches the program: named, as standard input from
// a file, and through a pipe. Each runs with an older report in place.
struct Way {
  const char* what;
  std::vector<std::string> args;
  ProcessOptions options;
  std::string logName;  // as the report and the messages name it
};

std::vector<Way> Ways(const ScratchDir& dir, const std::string& path, const std::string& bytes) {
  const std::string report = dir.File("report.txt");
  return {{"named", {path, report}, {}, path},
          {"standard input from the file", {"", report}, StdinFile(path), ""},
          {"standard input from a pipe", {"", report}, StdinBytes(bytes), ""}};
}

const std::string& TrafficLog(size_t size) {
  static std::map<size_t, std::string> logs;
  auto& log = logs[size];
  if (log.empty() && size > 0) log = LogOfSize(size, "\r\n", kTrafficLines);
  return log;
}

TEST_P(CompressedLog, ReadsLikeItsDecompressedBytesThroughAPipeOrIsRefusedWith65) {
  // 8192 bytes: the log's end is found by one more read, as for a pipe.
  for (const size_t size : {size_t{0}, size_t{8192}, size_t{70000}}) {
    SCOPED_TRACE("a log of " + std::to_string(size) + " bytes");
    ScratchDir dir;
    const std::string& plain = TrafficLog(size);
    const PlainRun expected = ThroughAPipe(build(), plain, dir);
    const std::string path = dir.File("binkd.log" + compression().suffix);
    const std::string compressed = Compressed(plain);
    WriteFileBytes(path, compressed);
    for (const Way& way : Ways(dir, path, compressed)) {
      SCOPED_TRACE(way.what);
      WriteFileBytes(dir.File("report.txt"), kOlderReport);
      const ProcessResult run = RunProcess(build().program, way.args, way.options);
      if (Readable()) {
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, expected.out);
        EXPECT_EQ(ReadFileBytes(dir.File("report.txt")), WithLogName(expected.report, way.logName));
      } else {
        EXPECT_EQ(run.exitCode, 65);
        EXPECT_EQ(run.out, Banner(build()));
        const std::string format(FormatName(compression().format));
        const std::string command(DecompressCommand(compression().format));
        const std::string pipeline = way.logName.empty() ? "| " + command + " |" : command + " '" + path + "' |";
        ExpectOneMessageLine(run.err, build(),
                             {"is " + format + "-compressed", "cannot read " + format + " data",
                              pipeline + " " + build().name + " \"\" REPORT"});
        EXPECT_EQ(ReadFileBytes(dir.File("report.txt")), kOlderReport);
      }
    }
  }
}

TEST_P(ReadableCompressedLog, ConcatenatedStreamsAreReadWhole) {
  ScratchDir dir;
  const std::string& plain = TrafficLog(70000);
  const PlainRun expected = ThroughAPipe(build(), plain, dir);
  // Cut inside a line and inside a block, as appending to a compressed log cuts.
  const std::string compressed = Compressed(plain.substr(0, 5000)) + Compressed(plain.substr(5000, 0)) +
                                 Compressed(plain.substr(5000, 30000)) + Compressed(plain.substr(35000));
  const std::string path = dir.File("binkd.log" + compression().suffix);
  WriteFileBytes(path, compressed);
  for (const Way& way : Ways(dir, path, compressed)) {
    SCOPED_TRACE(way.what);
    const ProcessResult run = RunProcess(build().program, way.args, way.options);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, expected.out);
    EXPECT_EQ(ReadFileBytes(dir.File("report.txt")), WithLogName(expected.report, way.logName));
  }
}

// Truncated and damaged data: 65 with one line that says what was found and
// how to analyse what can be read; the older report stays as it was.
TEST_P(ReadableCompressedLog, TruncatedOrDamagedDataEndsWith65AndLeavesTheReportAlone) {
  const std::string format(FormatName(compression().format));
  const std::string& plain = TrafficLog(70000);
  const std::string compressed = Compressed(plain);
  std::string damaged = compressed;
  for (size_t i = damaged.size() / 2; i < damaged.size() / 2 + 16; ++i) damaged[i] = static_cast<char>(~damaged[i]);
  struct Case {
    const char* what;
    std::string bytes;
    std::string found;
  };
  const std::vector<Case> cases = {
      {"cut in the middle", compressed.substr(0, compressed.size() / 2), "is truncated: its " + format + " data ends early"},
      {"the last byte missing", compressed.substr(0, compressed.size() - 1), "is truncated"},
      {"a second stream cut after its first bytes", compressed + compressed.substr(0, 3), "is truncated"},
      {"a second stream cut after its first byte (gzip: a lone 0x1F)", compressed + compressed.substr(0, 1),
       "is truncated"},
      {"damaged in the middle", damaged, "holds damaged " + format + " data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const std::string path = dir.File("binkd.log" + compression().suffix);
    WriteFileBytes(path, c.bytes);
    for (const Way& way : Ways(dir, path, c.bytes)) {
      SCOPED_TRACE(way.what);
      WriteFileBytes(dir.File("report.txt"), kOlderReport);
      const ProcessResult run = RunProcess(build().program, way.args, way.options);
      EXPECT_EQ(run.exitCode, 65);
      EXPECT_TRUE(StartsWith(run.out, Banner(build())));
      EXPECT_EQ(run.out.find("Hello All!"), std::string::npos);
      const std::string command(DecompressCommand(compression().format));
      const std::string log = way.logName.empty() ? "standard input" : "'" + path + "'";
      const std::string pipeline = way.logName.empty() ? "| " + command + " |" : command + " '" + path + "' |";
      ExpectOneMessageLine(run.err, build(),
                           {"log " + log + " " + c.found, pipeline + " " + build().name + " \"\" REPORT"});
      EXPECT_EQ(ReadFileBytes(dir.File("report.txt")), kOlderReport);
    }
  }
}

// Bytes after the last stream: zero bytes pass in silence; anything else is
// ignored with a warning, and the run ends as it would without them.
TEST_P(ReadableCompressedLog, BytesAfterTheDataAreIgnored) {
  ScratchDir dir;
  const std::string& plain = TrafficLog(10000);
  const PlainRun expected = ThroughAPipe(build(), plain, dir);
  const std::string compressed = Compressed(plain);
  struct Case {
    const char* what;
    std::string tail;
    bool warned;
  };
  const std::vector<Case> cases = {
      {"zero bytes", std::string(1024, '\0'), false},
      {"text", "garbage\r\n", true},
      {"a plain log", plain, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.File("binkd.log" + compression().suffix);
    WriteFileBytes(path, compressed + c.tail);
    for (const Way& way : Ways(dir, path, compressed + c.tail)) {
      SCOPED_TRACE(way.what);
      const ProcessResult run = RunProcess(build().program, way.args, way.options);
      EXPECT_EQ(run.exitCode, 0);
      EXPECT_EQ(run.out, expected.out);
      const std::string log = way.logName.empty() ? "standard input" : "'" + path + "'";
      EXPECT_EQ(run.err,
                c.warned ? build().name + ": log " + log + ": decompression OK, trailing garbage ignored" + kMessageLineEnd : "");
      EXPECT_EQ(ReadFileBytes(dir.File("report.txt")), WithLogName(expected.report, way.logName));
    }
  }
}

// The exit code stays what the log gives: a full node table still ends with
// 1 and its own message, after the warning.
TEST_P(CompressedGzipLog, TrailingGarbageKeepsTheExitCodeOfAFullNodeTable) {
  const Build& build = GetParam().build;
  ScratchDir dir;
  std::string plain;
  for (size_t node = 1; node <= build.nodeSlots + 1; ++node) {
    plain += "+ 15 Mar 10:00:00 [1] call to 1:1/" + std::to_string(node) + "@fidonet\r\n";
  }
  const std::string path = dir.File("binkd.log.gz");
  WriteFileBytes(path, Compress(kGzip, plain) + "garbage");
  const ProcessResult run = RunProcess(build.program, {path, dir.File("report.txt")});
  EXPECT_EQ(run.exitCode, 1);
  // The one node beyond the table's slots made one call.
  EXPECT_EQ(run.err, build.name + ": log '" + path + "': decompression OK, trailing garbage ignored" +
                         kMessageLineEnd + build.name +
                         ": 1 calls or file transfers were not counted: the node table is full (" +
                         std::to_string(build.nodeSlots) + " nodes)" + kMessageLineEnd);
  EXPECT_TRUE(EndsWith(ReadFileBytes(dir.File("report.txt")), ReportTail(build)));
}

// Logs that only look like the start of compressed data are plain logs.
TEST_P(CompressedGzipLog, PlainLogsThatBeginLikeCompressedDataReadAsBefore) {
  const Build& build = GetParam().build;
  const std::vector<std::string> heads = {std::string(1, '\x1F'), "\x1F" "a", "BZh9 ", "\xFD" "7zX"};
  for (const std::string& head : heads) {
    SCOPED_TRACE("a log that begins with " + testing::PrintToString(head));
    ScratchDir dir;
    const std::string plain = head + "\r\n" + TrafficLog(5000);
    const PlainRun expected = ThroughAPipe(build, plain, dir);
    const std::string path = dir.File("binkd.log");
    WriteFileBytes(path, plain);
    const ProcessResult run = RunProcess(build.program, {path, dir.File("report.txt")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, expected.out);
    EXPECT_EQ(ReadFileBytes(dir.File("report.txt")), WithLogName(expected.report, path));
  }
}

// A log of many pieces, by name and through a pipe: the reading thread
// reads ahead into all its buffers and waits for them to come back.
TEST_P(CompressedGzipLog, ALogOfManyPiecesIsReadWhole) {
  const Build& build = GetParam().build;
  ScratchDir dir;
  const std::string& plain = TrafficLog(3000000);
  const PlainRun expected = ThroughAPipe(build, plain, dir);
  const std::string path = dir.File("binkd.log.gz");
  const std::string compressed = Compress(kGzip, plain);
  WriteFileBytes(path, compressed);
  for (const Way& way : Ways(dir, path, compressed)) {
    SCOPED_TRACE(way.what);
    const ProcessResult run = RunProcess(build.program, way.args, way.options);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, expected.out);
    EXPECT_EQ(ReadFileBytes(dir.File("report.txt")), WithLogName(expected.report, way.logName));
  }
}

// A pipe that delivers the first byte of a gzip log alone, and the rest
// later: the format is decided on the bytes together.
TEST_P(CompressedGzipLog, APipeThatGivesTheFirstByteAloneIsStillReadAsGzip) {
  const Build& build = GetParam().build;
  ScratchDir dir;
  const std::string& plain = TrafficLog(10000);
  const PlainRun expected = ThroughAPipe(build, plain, dir);
  const std::string compressed = Compress(kGzip, plain);
  ChildProcess child(build.program, {"", dir.File("report.txt")});
  ASSERT_EQ(child.startError(), "");
  ASSERT_TRUE(FeedUntilTheProgramWaits(child, compressed.substr(0, 1)));
  child.Feed(compressed.substr(1));
  child.CloseInput();
  const ProcessResult run = child.Finish();
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, expected.out);
  EXPECT_EQ(ReadFileBytes(dir.File("report.txt")), expected.report);
}

// A read error of the compressed file itself stays a read error: 74.
TEST_P(CompressedGzipLog, AReadErrorOfTheCompressedFileEndsWith74) {
  const Build& build = GetParam().build;
  ScratchDir dir;
  const std::string path = dir.File("binkd.log.gz");
  WriteFileBytes(path, Compress(kGzip, TrafficLog(10000)));
  const int writeOnly = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writeOnly, 0);
  ChildProcess child(build.program, {"", dir.File("report.txt")}, StdinDescriptor(writeOnly));
  ASSERT_EQ(child.startError(), "");
  const ProcessResult run = child.Finish();
  close(writeOnly);
  EXPECT_EQ(run.exitCode, 74);
  ExpectOneMessageLine(run.err, build, {"cannot read log standard input"});
  EXPECT_FALSE(FileExists(dir.File("report.txt")));
}

// The interrupt key while the decompression waits for the last bytes of a
// gzip log in a pipe that stays open: the program ends as on a plain log.
TEST_P(CompressedGzipLog, InterruptWhileWaitingForTheRestOfTheCompressedData) {
  const Build& build = GetParam().build;
  ScratchDir dir;
  const std::string compressed = Compress(kGzip, TrafficLog(5000));
  // All but the checksum and length at the end: every byte of the log can be
  // handed out, and the end of the data is still to come.
  const std::string held = compressed.substr(0, compressed.size() - 8);
  InterruptedRun interrupted;
  ASSERT_NO_FATAL_FAILURE(InterruptOnceThePipeIsDrained(build.program, {"", dir.File("report.txt")}, held, interrupted));
  if (!interrupted.skipped.empty()) GTEST_SKIP() << interrupted.skipped;
  const ProcessResult& run = interrupted.run;
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.out, Banner(build) + Progress({4096}));
  if (build.name == "kolvdos") {
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_EQ(run.err, "");
  } else {
    EXPECT_EQ(run.exitCode, 217);
    EXPECT_TRUE(StartsWith(run.err, "Runtime error 217 at ")) << run.err;
  }
  EXPECT_FALSE(FileExists(dir.File("report.txt")));
}

// The sizes the program asked for in its reads of standard input, thread by
// thread, as strace wrote them (one file per thread, prefix.<thread id>).
std::vector<std::vector<size_t>> StandardInputReads(const std::string& prefix) {
  const std::regex read(R"(^read\(0, .*, (\d+)\) +=)");
  std::vector<std::vector<size_t>> threads;
  const std::filesystem::path folder = std::filesystem::path(prefix).parent_path();
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.path().string().starts_with(prefix + ".")) continue;
    std::vector<size_t> sizes;
    std::istringstream lines(ReadFileBytes(entry.path().string()));
    std::smatch match;
    for (std::string line; std::getline(lines, line);) {
      if (std::regex_search(line, match, read)) sizes.push_back(std::stoul(match[1]));
    }
    threads.push_back(sizes);
  }
  return threads;
}

class ReadSizes : public ::testing::TestWithParam<CompressionCase> {};

INSTANTIATE_TEST_SUITE_P(Formats, ReadSizes, ::testing::ValuesIn(PlainAndReadableCompressions()),
                         [](const auto& instance) { return instance.param.command; });

// Lines of pseudo-random hexadecimal digits, which every format compresses
// to about half: a log whose compressed form is still large.
std::string HardToCompressLog(size_t lines) {
  std::string log;
  uint64_t state = 0x9E3779B97F4A7C15u;
  for (size_t line = 0; line < lines; ++line) {
    for (int digit = 0; digit < 62; ++digit) {
      state = state * 6364136223846793005u + 1442695040888963407u;
      log += "0123456789abcdef"[state >> 60];
    }
    log += "\r\n";
  }
  return log;
}

// A pipe that holds all of the bytes, its writing end closed; -1 when the
// system does not give a pipe that large.
int FilledPipe(const std::string& bytes) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  if (fcntl(fds[1], F_SETPIPE_SZ, static_cast<int>(bytes.size())) < static_cast<int>(bytes.size()) ||
      write(fds[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    close(fds[0]);
    close(fds[1]);
    return -1;
  }
  close(fds[1]);
  return fds[0];
}

// A log, plain or compressed, with much more than a page waiting is read in
// pieces of a page and more: the only smaller read allowed is one of under
// 32 bytes, which brings the next read to a place where the system copies
// fast, and the next read is a large one again. The pipe holds the whole
// log before the program starts, so that its first read takes as much as
// it asks for (a quarter of a megabyte), as from a fast writer.
TEST_P(ReadSizes, EveryReadOfAWaitingLogAsksForAPageOrMore) {
  const CompressionCase& compression = GetParam();
  const bool plainLog = compression.format == CompressionFormat::None;
  const Build build = AllBuilds()[0];
  const char* strace = "/usr/bin/strace";
  if (const std::string why = WhyStraceCannotHoldTheProgram(build.program, strace); !why.empty()) GTEST_SKIP() << why;
  ScratchDir dir;
  // Under a megabyte, what an unprivileged process may make a pipe hold;
  // compressed, still more than the first read takes.
  const std::string plain = HardToCompressLog(15000);
  const std::string bytes = plainLog ? plain : Compress(compression, plain);
  ASSERT_LT(bytes.size(), size_t{1} << 20);
  ASSERT_GT(bytes.size(), size_t{300000});
  const std::string path = dir.File("binkd.log" + compression.suffix);
  WriteFileBytes(path, bytes);
  for (const bool fromPipe : {true, false}) {
    SCOPED_TRACE(fromPipe ? "standard input from a pipe" : "standard input from the file");
    const int input = fromPipe ? FilledPipe(bytes) : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(input, 0) << "no pipe of " << bytes.size() << " bytes";
    const std::string prefix = dir.File(fromPipe ? "reads-pipe" : "reads-file");
    ChildProcess child(strace,
                       {"-f", "-ff", "-qq", "-s", "0", "-e", "trace=read", "-o", prefix, "-E",
                        "ASAN_OPTIONS=detect_leaks=0", build.program, "", dir.File("report.txt")},
                       StdinDescriptor(input));
    close(input);
    ASSERT_EQ(child.startError(), "");
    const ProcessResult run = child.Finish();
    ASSERT_EQ(run.exitCode, 0) << run.err;
    size_t reads = 0;
    std::vector<std::string> smallReads;
    for (const std::vector<size_t>& sizes : StandardInputReads(prefix)) {
      reads += sizes.size();
      for (size_t i = 0; i < sizes.size(); ++i) {
        const bool alignment = sizes[i] < 32 && (i + 1 == sizes.size() || sizes[i + 1] >= 4096);
        if (sizes[i] < 4096 && !alignment) smallReads.push_back(std::to_string(sizes[i]));
      }
    }
    EXPECT_TRUE(smallReads.empty()) << smallReads.size() << " reads of less than a page, the first of "
                                    << smallReads.front() << " bytes, of " << reads;
    EXPECT_GT(reads, 0u) << "strace saw no read of standard input";
  }
}

}  // namespace
}  // namespace kolv::test
