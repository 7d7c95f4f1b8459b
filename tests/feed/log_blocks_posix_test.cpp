// The log as a file that changes under the reader: deleted while it is open,
// and growing while it is read. The reader reads through the descriptor it
// opened and asks the size afresh, so neither loses a byte.
#include "feed/log_blocks.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "feed/log_opening.h"
#include "feed/log_opening_testing.h"
#include "log/log_reader.h"
#include "support/process_runner.h"
#include "support/recorded_progress.h"
#include "support/run_texts.h"

namespace kolv {
namespace {

using test::ScratchDir;
using Lines = std::vector<std::string>;
using Positions = std::vector<long long>;

constexpr size_t kLineWidth = 50;  // bytes per numbered line, CR LF included

// The numbered lines first .. first + count - 1 of kLineWidth bytes.
Lines NumberedTexts(size_t first, size_t count) { return test::NumberedTexts(first, count, kLineWidth); }
std::string NumberedLines(size_t first, size_t count) { return test::NumberedLines(first, count, kLineWidth); }

Lines Concat(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

void Append(const std::string& path, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
}

// A log source opened on a file, its reader and the progress it reported.
struct OpenLog {
  explicit OpenLog(const std::string& path) : source(OpenLogBlocks(path, "kolvos2")), reader(*source, progress) {}

  // Lines up to the point where the reader says the log has ended.
  Lines ReadToEnd() {
    Lines lines;
    while (!reader.LogAtEnd()) lines.emplace_back(reader.ReadLogLine());
    return lines;
  }

  // The progress the reader reported so far.
  const Positions& ProgressSoFar() const { return progress.positions; }

  test::RecordedProgress progress;
  std::unique_ptr<LogBlocks> source;
  LogReader reader;
};

TEST(LogBlocks, ALogDeletedAfterItsOpenIsReadToItsEnd) {
  ScratchDir dir;
  const std::string path = dir.File("binkd.log");
  // 30000 lines of 50 bytes, more than the reader takes from the system in
  // one piece, so that reads of the deleted file follow.
  const size_t count = 30000;
  test::WriteFileBytes(path, NumberedLines(0, count));
  OpenLog log(path);
  ASSERT_EQ(unlink(path.c_str()), 0);
  ASSERT_FALSE(test::FileExists(path));

  // The last line's CR ends it, its LF is skipped, and the zero byte
  // behind the data gives one last, empty line.
  EXPECT_EQ(log.ReadToEnd(), Concat(NumberedTexts(0, count), {""}));
  // 1500000 bytes: 366 full blocks and one of 864 bytes.
  EXPECT_EQ(log.ProgressSoFar(), test::ProgressOfCrLfLog(1500000));
}

TEST(LogBlocks, BytesAppendedBeforeTheReaderHasReachedTheEndAreReadWithTheRest) {
  ScratchDir dir;
  const std::string path = dir.File("binkd.log");
  test::WriteFileBytes(path, NumberedLines(0, 100));  // 5000 bytes
  OpenLog log(path);
  ASSERT_FALSE(log.reader.LogAtEnd());
  EXPECT_EQ(std::string(log.reader.ReadLogLine()), NumberedTexts(0, 1)[0]);
  EXPECT_EQ(log.ProgressSoFar(), (Positions{4096}));

  // Two more lines arrive while the first block is being handed out: the
  // second block then reads up to the new end, 5100.
  Append(path, NumberedLines(100, 2));
  EXPECT_EQ(log.ReadToEnd(), Concat(NumberedTexts(1, 101), {""}));
  EXPECT_EQ(log.ProgressSoFar(), (Positions{4096, 5100}));
}

TEST(LogBlocks, ALogThatGrowsAfterItsEndIsReadOnFromTheNewBytes) {
  ScratchDir dir;
  const std::string path = dir.File("binkd.log");
  test::WriteFileBytes(path, NumberedLines(0, 102));  // 5100 bytes
  OpenLog log(path);
  EXPECT_EQ(log.ReadToEnd(), Concat(NumberedTexts(0, 102), {""}));
  EXPECT_EQ(log.ProgressSoFar(), (Positions{4096, 5100}));
  ASSERT_TRUE(log.reader.LogAtEnd());

  // One more line. The second block holds 1004 bytes of the log; the empty
  // line after the last text line consumed the zero byte at block position
  // 1005 (1-based). The block is not used up: the zero bytes at positions
  // 1006 to 4096 each give an empty line first, 3091 of them. Then the next
  // block is read from the read position 5100 on and gets the 50 new bytes.
  Append(path, NumberedLines(102, 1));
  EXPECT_FALSE(log.reader.LogAtEnd());
  EXPECT_EQ(log.ReadToEnd(), Concat(Lines(3091, ""), Concat(NumberedTexts(102, 1), {""})));
  EXPECT_EQ(log.ProgressSoFar(), (Positions{4096, 5100, 5150}));
  EXPECT_TRUE(log.reader.LogAtEnd());

  // Once more, now with more than a block: 4096 - 51 = 4045 zero bytes of
  // the third block, then reads from 5150 of a full block (9246) and of the
  // rest (10150).
  Append(path, NumberedLines(103, 100));
  EXPECT_FALSE(log.reader.LogAtEnd());
  EXPECT_EQ(log.ReadToEnd(), Concat(Lines(4045, ""), Concat(NumberedTexts(103, 100), {""})));
  EXPECT_EQ(log.ProgressSoFar(), (Positions{4096, 5100, 5150, 9246, 10150}));
}

// A log larger than 4 GiB opens by name and is not at its end after the
// first block, also where off_t would be 32 bits without large-file support.
TEST(LogBlocks, ALogLargerThanFourGibibytesOpensByName) {
  ScratchDir dir;
  const std::string path = dir.File("binkd.log");
  test::WriteFileBytes(path, NumberedLines(0, 100));
  if (truncate(path.c_str(), (off_t{1} << 32) + 100) != 0) {
    GTEST_SKIP() << "the file system takes no file of 4 GiB: " << std::strerror(errno);
  }
  const std::unique_ptr<LogBlocks> source = OpenLogBlocks(path, "kolvos2");
  ASSERT_FALSE(source->AtEnd());
  const LogBlock block = source->ReadBlock(4096);
  ASSERT_EQ(block.size, 4096u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data), 50), NumberedLines(0, 1));
  EXPECT_EQ(source->Position(), 4096u);
  EXPECT_FALSE(source->AtEnd());
}

// Standard input that starts at an odd offset of its file, handed out in
// blocks of an odd length: every byte from that offset on arrives once.
TEST(LogBlocks, StandardInputFromAnOddOffsetIsReadWhole) {
  ScratchDir dir;
  const std::string path = dir.File("odd.log");
  std::string bytes = "x";  // appended: GCC 12 warns wrongly of "x" + a temporary
  bytes += NumberedLines(0, 300);
  test::WriteFileBytes(path, bytes);
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(lseek(fd, 1, SEEK_SET), 1);
  const int savedInput = dup(0);
  ASSERT_EQ(dup2(fd, 0), 0);
  close(fd);
  std::string read;
  {
    const std::unique_ptr<LogBlocks> source = OpenLogBlocks("", "kolvos2");
    while (!source->AtEnd()) {
      const LogBlock block = source->ReadBlock(4096 - 17);
      read.append(reinterpret_cast<const char*>(block.data), block.size);
    }
  }
  dup2(savedInput, 0);
  close(savedInput);
  EXPECT_EQ(read, NumberedLines(0, 300));
}

size_t OpenDescriptors() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// A log read ahead to its end is closed when its source is, and a rotated
// predecessor at the joint, though the reading thread may not yet have
// ended: a caller that removes and writes the files afresh (as logrotate
// does, and a test run after run) must not meet a file still open. Many
// rounds, since the thread's end and the caller's close race.
TEST(LogBlocks, AFileReadAheadToItsEndIsClosedWithItsSource) {
  ScratchDir dir;
  const std::string log = dir.File("binkd");
  test::WriteFileBytes(log, NumberedLines(0, 20));
  test::WriteFileBytes(log + ".1", NumberedLines(20, 20));
  const size_t before = OpenDescriptors();
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    {
      const std::unique_ptr<LogBlocks> source = OpenLogBlocks(log, "kolvos2", nullptr, {64, ReadingThread::Always});
      while (!source->AtEnd()) source->ReadBlock(4096);
    }
    ASSERT_EQ(OpenDescriptors(), before);
    const std::unique_ptr<LogBlocks> joined =
        OpenDayLog(log, "kolvos2", nullptr, [](std::string_view) { return false; }, {64, ReadingThread::Always});
    while (!joined->AtEnd()) joined->ReadBlock(4096);
    ASSERT_EQ(OpenDescriptors(), before + 1);  // the log alone
  }
}

}  // namespace
}  // namespace kolv
