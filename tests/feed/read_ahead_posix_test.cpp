// The reading thread's owner may go while the thread is inside a read (a
// run stopped early by a speed too large for the 6-byte real, with a pipe
// still open): the log then stays the thread's, open and with its
// decompressor, until the thread has left the read. The test holds the
// thread inside its read while the owner goes, every time.
#include "feed/read_ahead.h"

#include <fcntl.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "feed/log_bytes.h"
#include "feed/read_ahead_testing.h"
#include "platform/system_io.h"
#include "support/compressed.h"
#include "support/process_runner.h"
#include "support/run_texts.h"

namespace kolv {
namespace {

// A gate the reading thread waits at, inside its read, until the test opens it.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool reached = false;
  bool open = false;
};
Gate gate;

void WaitAtTheGate() {
  std::unique_lock lock(gate.mutex);
  gate.reached = true;
  gate.changed.notify_all();
  gate.changed.wait(lock, [] { return gate.open; });
}

bool DescriptorOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

TEST(ReadAhead, AnOwnerThatGoesWhileTheThreadReadsLeavesTheLogOpenToTheThread) {
  test::ScratchDir dir;
  const std::string path = dir.File("binkd.log.gz");
  test::WriteFileBytes(path, test::Compress(test::AllCompressions().front(), test::LogOfSize(200000, "\r\n")));
  sysio::OpenedLog log;
  int error = 0;
  ASSERT_TRUE(sysio::OpenLog(path, log, error));
  const int fd = static_cast<int>(log.handle);
  ReadAheadTesting::HoldInsideEachRead(WaitAtTheGate);
  auto owner = std::make_unique<ReadAhead>(
      std::make_unique<LogBytes>(log, LogBytes::Start::Compressed, CompressionFormat::Gzip, path, "kolvos2"), nullptr,
      4096, true);
  ASSERT_TRUE(owner->Running());
  {
    std::unique_lock lock(gate.mutex);
    ASSERT_TRUE(gate.changed.wait_for(lock, std::chrono::seconds(10), [] { return gate.reached; }));
  }
  owner.reset();
  EXPECT_TRUE(DescriptorOpen(fd)) << "the log was closed under the reading thread";
  {
    const std::lock_guard lock(gate.mutex);
    gate.open = true;
    gate.changed.notify_all();
  }
  ReadAheadTesting::HoldInsideEachRead(nullptr);
  // Out of its read, the thread sees that the owner has gone, and closes the log.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (DescriptorOpen(fd) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(DescriptorOpen(fd)) << "the reading thread kept the log open";
}

}  // namespace
}  // namespace kolv
