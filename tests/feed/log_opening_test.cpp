// Which files a day's report reads: the log and the predecessor that the
// rotation left beside it, numbered or by date, and the log alone where it
// does not exist yet. Each file holds its own name, so the bytes read show
// which files were read, and in which order.
#include "feed/log_opening.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "failure/run_ends.h"
#include "feed/log_opening_testing.h"
#include "log/log_reader.h"
#include "support/process_runner.h"
#include "support/recorded_progress.h"

namespace kolv {
namespace {

using test::ScratchDir;

// Every byte of the log and its predecessor as a day's report reads them
// where no line ends the lines in front of it.
std::string BytesRead(const std::string& log) {
  const std::unique_ptr<LogBlocks> blocks = OpenDayLog(log, "kolvos2", nullptr, [](std::string_view) { return false; });
  std::string bytes;
  while (!blocks->AtEnd()) {
    const LogBlock block = blocks->ReadBlock(kLogBlockSize);
    bytes.append(reinterpret_cast<const char*>(block.data), block.size);
  }
  return bytes;
}

std::string Content(const std::string& name) { return name + "\n"; }

struct Case {
  const char* name;
  std::vector<std::string> files;  // beside the folder's "binkd"; "binkd" itself among them where it exists
  std::vector<std::string> read;   // in order
};

TEST(LogOpening, ThePredecessorIsTheFirstNameThatExists) {
  const Case cases[] = {
      {"no predecessor", {"binkd"}, {"binkd"}},
      {"LOG.1 first", {"binkd", "binkd.1", "binkd.1.gz"}, {"binkd.1", "binkd"}},
      {"LOG.1.gz before LOG.1.xz", {"binkd", "binkd.1.xz", "binkd.1.gz"}, {"binkd.1.gz", "binkd"}},
      {"LOG.1.xz before LOG.1.bz2", {"binkd", "binkd.1.bz2", "binkd.1.xz"}, {"binkd.1.xz", "binkd"}},
      {"LOG.1.bz2 before LOG.1.zst", {"binkd", "binkd.1.zst", "binkd.1.bz2"}, {"binkd.1.bz2", "binkd"}},
      {"LOG.1.zst before the names by date", {"binkd", "binkd-20260330", "binkd.1.zst"}, {"binkd.1.zst", "binkd"}},
      {"the newest date", {"binkd", "binkd-20260316", "binkd-20260330", "binkd-20260323"}, {"binkd-20260330", "binkd"}},
      {"the newest date, compressed or not",
       {"binkd", "binkd-20260323", "binkd-20260330.zst", "binkd-20260316.gz"},
       {"binkd-20260330.zst", "binkd"}},
      // By the day first: the 30th's name is newer than the 29th's hours,
      // though its number is smaller.
      {"a later day over an earlier day's hour",
       {"binkd", "binkd-2026032923", "binkd-20260330"},
       {"binkd-20260330", "binkd"}},
      {"an hour of the day over the day alone",
       {"binkd", "binkd-20260330", "binkd-2026033000"},
       {"binkd-2026033000", "binkd"}},
      {"the later hour", {"binkd", "binkd-2026033006", "binkd-2026033000"}, {"binkd-2026033006", "binkd"}},
      {"of one date the plain name first",
       {"binkd", "binkd-20260330.zst", "binkd-20260330.bz2", "binkd-20260330.xz", "binkd-20260330.gz",
        "binkd-20260330"},
       {"binkd-20260330", "binkd"}},
      {"then the compressed ones in their order: gz",
       {"binkd", "binkd-20260330.xz", "binkd-20260330.gz"},
       {"binkd-20260330.gz", "binkd"}},
      {"xz", {"binkd", "binkd-20260330.bz2", "binkd-20260330.xz"}, {"binkd-20260330.xz", "binkd"}},
      {"bz2", {"binkd", "binkd-20260330.zst", "binkd-20260330.bz2"}, {"binkd-20260330.bz2", "binkd"}},
      {"names that are not the log's by date",
       {"binkd", "binkd-2026033", "binkd-202603300", "binkd-20260330.txt", "binkd-20260330.gz.1", "binkd-2026-03-30",
        "binkd-20260330x", "binkdx-20260331", "binkd.20260331", "xbinkd-20260331", "binkd.2", "binkd-"},
       {"binkd"}},
      // Between a rotation and its writer's next line.
      {"the log missing: LOG.1 alone", {"binkd.1", "binkd-20260330"}, {"binkd.1"}},
      {"the log missing: the newest by date alone", {"binkd-20260323", "binkd-20260330.gz"}, {"binkd-20260330.gz"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    for (const std::string& file : c.files) test::WriteFileBytes(dir.File(file), Content(dir.File(file)));
    std::string expected;
    for (const std::string& file : c.read) expected += Content(dir.File(file));
    EXPECT_EQ(BytesRead(dir.File("binkd")), expected);
  }
}

// A log that exists is read alone, whatever lies beside it, when the day's
// report is not asked for; a missing log with no predecessor cannot be
// opened, and the failure names the log.
TEST(LogOpening, AMissingLogWithoutAPredecessorIsNotOpened) {
  ScratchDir dir;
  test::WriteFileBytes(dir.File("binkd.log.1"), "older\n");
  for (const std::string& log : {dir.File("binkd"), dir.File("none/binkd")}) {
    SCOPED_TRACE(log);
    try {
      BytesRead(log);
      ADD_FAILURE() << "opened";
    } catch (const IoFailure& failure) {
      EXPECT_EQ(failure.exitCode, kExitCannotOpenLog);
      EXPECT_NE(failure.message.find("cannot open log '" + log + "'"), std::string::npos) << failure.message;
    }
  }
  test::WriteFileBytes(dir.File("binkd"), "now\n");
  test::WriteFileBytes(dir.File("binkd.1"), "before\n");
  const std::unique_ptr<LogBlocks> alone = OpenLogBlocks(dir.File("binkd"), "kolvos2");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(alone->ReadBlock(kLogBlockSize).data), 4), "now\n");
}

// The newest name by date that exists but cannot be read fails in its own
// name; the search does not go on to an older one.
TEST(LogOpening, ThePredecessorByDateThatCannotBeReadFailsInItsName) {
  ScratchDir dir;
  test::WriteFileBytes(dir.File("binkd"), "now\n");
  test::WriteFileBytes(dir.File("binkd-20260323"), "older\n");
  // gzip's signature, then no gzip data.
  test::WriteFileBytes(dir.File("binkd-20260330.gz"), std::string("\x1f\x8b\x08\x00", 4) + "not gzip at all");
  try {
    BytesRead(dir.File("binkd"));
    ADD_FAILURE() << "read";
  } catch (const IoFailure& failure) {
    EXPECT_EQ(failure.exitCode, kExitDataError);
    EXPECT_NE(failure.message.find("'" + dir.File("binkd-20260330.gz") + "'"), std::string::npos) << failure.message;
  }
}

// A day's report reads a plain log from behind the last line that ends the
// lines in front (here: a line that begins with "x"), to the size the log
// had when it was opened: lines its writer adds meanwhile are not read, and
// the progress counts that size. The blocks in front count as read.
TEST(LogOpening, ADayReadFromTheEndStopsAtTheSizeTheLogHadWhenOpened) {
  ScratchDir dir;
  const std::string log = dir.File("binkd");
  std::string bytes;
  for (int i = 0; i < 100; ++i) bytes += "o an older line, read by no day's report\n";  // 42 bytes each
  bytes += "x the last line that ends the lines in front\n";
  const std::vector<std::string> day = {"d the first line behind it", "d the second"};
  for (const std::string& line : day) bytes += line + "\n";
  test::WriteFileBytes(log, bytes);
  const auto endsTheLinesInFront = [](std::string_view head) { return head.starts_with("x"); };
  for (const size_t pieceSize : {size_t{7}, size_t{4096}, kLogPieceSize}) {
    for (const ReadingThread thread : {ReadingThread::ForCompressedLogs, ReadingThread::Always}) {
      SCOPED_TRACE(std::to_string(pieceSize) + (thread == ReadingThread::Always ? ", read ahead" : ""));
      test::WriteFileBytes(log, bytes);
      const std::unique_ptr<LogBlocks> blocks =
          OpenDayLog(log, "kolvos2", MarkLogBytes, endsTheLinesInFront, {pieceSize, thread});
      test::RecordedProgress progress;
      LogReader reader(*blocks, progress);
      // The block in front of the one the first line stands in: as read.
      EXPECT_EQ(progress.positions, (std::vector<long long>{4096}));
      {
        std::ofstream writer(log, std::ios::binary | std::ios::app);
        writer << "d written while the report was read\n";
      }
      std::vector<std::string> lines;
      while (!reader.LogAtEnd()) lines.emplace_back(reader.ReadLogLine());
      EXPECT_EQ(lines, day);
      EXPECT_EQ(progress.positions, (std::vector<long long>{4096, static_cast<long long>(bytes.size())}));
    }
  }
}

}  // namespace
}  // namespace kolv
