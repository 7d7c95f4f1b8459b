// Runs of the built programs at a fixed time of Berlin's clock, through
// libfaketime of the programs' processor: the "-LASTDAY" runs are tested at
// the hours they are meant for.
#pragma once

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "support/process_runner.h"

namespace kolv::test {

// Empty when the clock can be fixed, otherwise why not.
inline std::string FixedClockMissing() {
#ifndef KOLV_FAKETIME_LIBRARY
  return "libfaketime for the programs' processor is not installed (Debian package libfaketime)";
#else
  if (!FileExists("/usr/share/zoneinfo/Europe/Berlin")) return "the zone Europe/Berlin is not installed (Debian package tzdata)";
  return {};
#endif
}

// The program started at a time of Berlin's clock, "YYYY-MM-DD HH:MM:SS".
inline ProcessOptions At(const std::string& localTime, ProcessOptions options = {}) {
#ifdef KOLV_FAKETIME_LIBRARY
  options.preload = KOLV_FAKETIME_LIBRARY;
#endif
  options.environment = {"TZ=Europe/Berlin", "FAKETIME=" + localTime,
                         // Timed waits of the reading thread keep the real clock.
                         "FAKETIME_DONT_FAKE_MONOTONIC=1"};
  // AddressSanitizer wants its runtime loaded first, before the preload.
  // libfaketime wraps the condition variables of the reading thread with a
  // lock of its own, which ThreadSanitizer would report from inside it; the
  // program's own code stays watched.
  const auto appended = [](const char* name, const char* option) {
    const char* value = std::getenv(name);
    return std::string(name) + "=" + (value ? value : "") + ":" + option;
  };
  options.environment.push_back(appended("ASAN_OPTIONS", "verify_asan_link_order=0"));
  options.environment.push_back(appended("TSAN_OPTIONS", "ignore_noninstrumented_modules=1"));
  return options;
}

}  // namespace kolv::test
