// The whole run held against the plain model of it (support/reference_run.h),
// through the real reading path: each log is read from its file in small and
// odd pieces, by the analysis's own thread and ahead of it by a thread of its
// own, so that piece ends and the control-byte marks copied across them fall
// at every kind of offset. Both builds; exit code, standard output, standard
// error and report, byte for byte.
#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/log_source.h"
#include "run/build_profile.h"
#include "run/program_run.h"
#include "support/process_runner.h"
#include "support/reference_run.h"

namespace kolv::test {
namespace {

// Pieces around the 64 bytes of a mark word and around the 4096 bytes of a
// block, of an odd size between them, of a large odd size and of the
// program's own size; pieces of one, three and seven bytes for the smaller
// logs, where a hand-over every few bytes stays cheap.
constexpr size_t kPieceSizes[] = {61, 64, 65, 1000, 4095, 4096, 4097, 65521, kLogPieceSize};
constexpr size_t kTinyPieceSizes[] = {1, 3, 7};
constexpr size_t kLargestLogInTinyPieces = 10000;

std::vector<std::string> LogsIn(const std::string& folder, const std::string& extension = {}) {
  std::vector<std::string> paths;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    if (!extension.empty() && entry.path().extension() != extension) continue;
    paths.push_back(entry.path().string());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

void ReplayAgainstModel(const std::string& path) {
  const std::string bytes = ReadFileBytes(path);
  for (const BuildProfile* profile : {&kDosProfile, &kOs2Profile}) {
    const reference::Outcome want = reference::Run(*profile, bytes, path).Go();
    std::vector<size_t> pieceSizes(std::begin(kPieceSizes), std::end(kPieceSizes));
    if (bytes.size() <= kLargestLogInTinyPieces) {
      pieceSizes.insert(pieceSizes.begin(), std::begin(kTinyPieceSizes), std::end(kTinyPieceSizes));
    }
    for (const ReadingThread thread : {ReadingThread::ForCompressedLogs, ReadingThread::Always}) {
      for (const size_t pieceSize : pieceSizes) {
        SCOPED_TRACE(path + ", " + std::string(profile->programName) + ", pieces of " + std::to_string(pieceSize) +
                     (thread == ReadingThread::Always ? ", read ahead" : ", read in the analysis's thread"));
        CapturedRun got;
        EXPECT_EQ(RunOnFile(*profile, path, pieceSize, thread, path, got), want.exitCode);
        EXPECT_EQ(got.standardOutput, want.standardOutput);
        EXPECT_EQ(got.standardError, want.standardError);
        EXPECT_EQ(got.report, want.report);
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
}

void ReplayAll(const std::vector<std::string>& paths) {
  ASSERT_FALSE(paths.empty());
  for (const std::string& path : paths) {
    ReplayAgainstModel(path);
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(ModelReplay, FuzzSeedLogs) { ReplayAll(LogsIn(KOLV_FUZZ_PIPELINE_CORPUS)); }

TEST(ModelReplay, ReportFixtureLogs) { ReplayAll(LogsIn(DataFile("report"), ".log")); }

TEST(ModelReplay, ExampleLogs) { ReplayAll(LogsIn(KOLV_EXAMPLES_DIR)); }

#ifdef KOLV_GENERATED_LOGS_DIR
// Sessions of many nodes over several days, with LF and with CR LF line ends.
TEST(ModelReplay, GeneratedLogs) { ReplayAll(LogsIn(KOLV_GENERATED_LOGS_DIR)); }
#endif

}  // namespace
}  // namespace kolv::test
