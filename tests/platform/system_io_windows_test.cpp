// Threads started for the run on Windows: each one runs its work, however
// soon the threads started before it end. MinGW-w64's thread library gives
// the record of a thread that has ended before it is detached to the next
// thread started, while the first still has its exit to run: that exit
// frees the next thread's record, and the next thread never runs its work,
// or crashes at its start (a crash fails the test program at once: CI's
// Wine starts no debugger).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/system_io.h"
#include "support/process_runner.h"

namespace kolv::test {
namespace {

TEST(WindowsThreadStart, EveryThreadStartedRunsItsWorkWhileOthersStartAndEnd) {
  // Many starters, each starting threads that end as soon as they begin:
  // threads end while their starter has still to let them go, and while
  // other threads are being started.
  constexpr int kStarters = 64;
  constexpr int kThreadsEach = 32;
  constexpr int kThreads = kStarters * kThreadsEach;
  // Shared with the threads, which may outlive a failed test.
  const auto ran = std::make_shared<std::atomic<int>>(0);
  std::atomic<int> started{0};
  std::vector<std::thread> starters;
  for (int s = 0; s < kStarters; ++s) {
    starters.emplace_back([&] {
      for (int i = 0; i < kThreadsEach; ++i) {
        if (sysio::StartThread([ran] { ran->fetch_add(1); })) ++started;
      }
    });
  }
  for (std::thread& starter : starters) starter.join();
  EXPECT_EQ(started.load(), kThreads);
  // A thread that never runs leaves the count short for good; one that
  // runs late on a loaded machine has this long to do so.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (ran->load() < started.load() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(ran->load(), started.load());
}

// Windows compares names letter case aside, and its paths take either
// slash: a predecessor by date is found as the system would open it.
TEST(WindowsNameEndingsBeside, CompareNamesAsWindowsDoes) {
  ScratchDir dir;
  for (const char* name : {"BINKD.LOG-20260330", "binkd.log.1", "other.log-20260330"})
    WriteFileBytes(dir.File(name), "x");
  std::string backslashed = dir.File("binkd.log");
  std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
  for (const std::string& log : {dir.File("binkd.log"), dir.File("Binkd.Log"), backslashed}) {
    SCOPED_TRACE(log);
    std::vector<std::string> endings = sysio::NameEndingsBeside(log);
    std::sort(endings.begin(), endings.end());
    EXPECT_EQ(endings, (std::vector<std::string>{"-20260330", ".1"}));
  }
}

}  // namespace
}  // namespace kolv::test
