// The reads of a plain log as the system gets them. A regular file with more
// bytes left than a read asks for gives exactly as many as asked, so what a
// read of the log's bytes returns here is what it asked of the system.
#include "feed/log_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/read_size.h"
#include "platform/system_io.h"
#include "support/process_runner.h"

namespace kolv {
namespace {

// A read into a place 1 to 31 bytes past a page start asks only for what
// the rule allows there; the next read, which starts where that one ended,
// asks for all the room left.
TEST(LogBytes, AReadJustPastAPageStartEndsWhereTheNextReadIsFast) {
  constexpr size_t kCapacity = 65536;
  const std::vector<size_t> offsets = {1, 5, 31};
  alignas(kPageSize) static unsigned char page[kPageSize + kCapacity];
  test::ScratchDir dir;
  const std::string path = dir.File("binkd.log");
  // Numbered lines, so that a byte out of its place shows.
  std::string bytes;
  for (size_t line = 0; bytes.size() < offsets.size() * kCapacity + kPageSize; ++line) {
    bytes += std::to_string(line) + "\r\n";
  }
  test::WriteFileBytes(path, bytes);
  sysio::OpenedLog log;
  int error = 0;
  ASSERT_TRUE(sysio::OpenLog(path, log, error)) << error;
  LogBytes logBytes(log, LogBytes::Start::Plain, CompressionFormat::None, path, "kolvos2");

  size_t position = 0;
  for (const size_t offset : offsets) {
    SCOPED_TRACE("into offset " + std::to_string(offset) + " of a page");
    unsigned char* into = page + offset;
    const size_t allowed = ReadSizeAt(into, kCapacity);
    ASSERT_LT(allowed, kCapacity) << "the rule cuts no read here";
    const size_t first = logBytes.Read(into, kCapacity);
    EXPECT_EQ(first, allowed);
    ASSERT_LE(first, kCapacity);
    const size_t room = kCapacity - first;
    ASSERT_EQ(ReadSizeAt(into + first, room), room) << "the rule leaves the next read on a slow place";
    const size_t second = logBytes.Read(into + first, room);
    EXPECT_EQ(second, room);
    EXPECT_EQ(std::string(into, into + first + second), bytes.substr(position, first + second));
    position += first + second;
  }
}

}  // namespace
}  // namespace kolv
