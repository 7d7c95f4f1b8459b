// The whole run held against the plain model of it (support/reference_run.h),
// through the real reading path: each log is read from its file in small and
// odd pieces, by the analysis's own thread and ahead of it by a thread of its
// own, so that piece ends and the control-byte marks copied across them fall
// at every kind of offset. Both builds; exit code, standard output, standard
// error and report, byte for byte; the whole log, and the last day before
// given starts in given zones.
#include <algorithm>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/day_window.h"
#include "feed/log_source.h"
#include "run/build_profile.h"
#include "run/program_run.h"
#include "support/process_runner.h"
#include "support/reference_run.h"
#include "support/zone_rules.h"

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

void ReplayAgainstModel(const std::string& path, const reference::LastDay* lastDay = nullptr) {
  const std::string bytes = ReadFileBytes(path);
  for (const BuildProfile* profile : {&kDosProfile, &kOs2Profile}) {
    const reference::Outcome want = reference::Run(*profile, bytes, path, lastDay).Go();
    std::vector<size_t> pieceSizes(std::begin(kPieceSizes), std::end(kPieceSizes));
    if (bytes.size() <= kLargestLogInTinyPieces) {
      pieceSizes.insert(pieceSizes.begin(), std::begin(kTinyPieceSizes), std::end(kTinyPieceSizes));
    }
    for (const ReadingThread thread : {ReadingThread::ForCompressedLogs, ReadingThread::Always}) {
      for (const size_t pieceSize : pieceSizes) {
        SCOPED_TRACE(path + ", " + std::string(profile->programName) + ", pieces of " + std::to_string(pieceSize) +
                     (thread == ReadingThread::Always ? ", read ahead" : ", read in the analysis's thread"));
        CapturedRun got;
        std::optional<DayWindow> window;
        if (lastDay) window.emplace(lastDay->start, lastDay->localTimeOf);
        EXPECT_EQ(RunOnFile(*profile, path, pieceSize, thread, path, got, window ? &*window : nullptr),
                  want.exitCode);
        EXPECT_EQ(got.standardOutput, want.standardOutput);
        EXPECT_EQ(got.standardError, want.standardError);
        EXPECT_EQ(got.report, want.report);
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
}

void ReplayAll(const std::vector<std::string>& paths, const reference::LastDay* lastDay = nullptr) {
  ASSERT_FALSE(paths.empty());
  for (const std::string& path : paths) {
    ReplayAgainstModel(path, lastDay);
    if (::testing::Test::HasFailure()) return;
  }
}

// Starts of a "-LASTDAY" run among the days of the logs, which are written
// without a year: the fixtures' 15 Mar, the example's 14 Dec, the generated
// logs' 15 to 19 Mar; and a new year, in which no line falls.
const reference::LastDay kFixtureDay = {test::Utc(2027, 3, 15, 17, 0, 0), test::BerlinTime};   // 15 Mar 18:00 CET
const reference::LastDay kExampleDay = {test::Utc(2026, 12, 14, 12, 0, 0), test::BerlinTime};  // 14 Dec 13:00 CET
const reference::LastDay kGeneratedDays[] = {
    {test::Utc(2027, 3, 16, 23, 30, 0), test::BerlinTime},  // 17 Mar 00:30 CET
    {test::Utc(2027, 3, 18, 3, 15, 0), test::UtcTime},      // 18 Mar 03:15 UTC
    {test::Utc(2027, 3, 15, 17, 0, 0), test::BerlinTime},   // 15 Mar 18:00 CET
    {test::Utc(2027, 1, 1, 0, 0, 0), test::UtcTime}};       // 1 Jan 00:00 UTC

void ReplayAllOnLastDay(const std::vector<std::string>& paths, const reference::LastDay& lastDay) {
  SCOPED_TRACE("-LASTDAY, started at " + std::to_string(lastDay.start));
  ReplayAll(paths, &lastDay);
}

TEST(ModelReplay, FuzzSeedLogs) { ReplayAll(LogsIn(KOLV_FUZZ_PIPELINE_CORPUS)); }

TEST(ModelReplay, ReportFixtureLogs) { ReplayAll(LogsIn(DataFile("report"), ".log")); }

TEST(ModelReplay, ExampleLogs) { ReplayAll(LogsIn(KOLV_EXAMPLES_DIR)); }

TEST(ModelReplay, LastDayOfReportFixtureAndExampleLogs) {
  ReplayAllOnLastDay(LogsIn(DataFile("report"), ".log"), kFixtureDay);
  ReplayAllOnLastDay(LogsIn(KOLV_EXAMPLES_DIR), kExampleDay);
}

#ifdef KOLV_GENERATED_LOGS_DIR
// Sessions of many nodes over several days, with LF and with CR LF line ends.
TEST(ModelReplay, GeneratedLogs) { ReplayAll(LogsIn(KOLV_GENERATED_LOGS_DIR)); }

TEST(ModelReplay, LastDayOfGeneratedLogs) {
  for (const reference::LastDay& lastDay : kGeneratedDays) {
    ReplayAllOnLastDay(LogsIn(KOLV_GENERATED_LOGS_DIR), lastDay);
    if (::testing::Test::HasFailure()) return;
  }
}
#endif

}  // namespace
}  // namespace kolv::test
