// The clock and the time zone of Windows. The C library's localtime would
// follow a TZ variable with US summer-time dates; the zone the system is set
// to is what the user chose. Its current rules serve: the run converts only
// moments within days of now.
#include <windows.h>

#include "platform/local_clock.h"

namespace kolv {
namespace {

// FILETIME counts 100 ns from 1601-01-01, 11644473600 s before 1970.
constexpr int64_t kTicksPerSecond = 10000000;
constexpr int64_t kSecondsFrom1601To1970 = 11644473600;

}  // namespace

int64_t CurrentMoment() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const uint64_t ticks = (uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
  return static_cast<int64_t>(ticks / kTicksPerSecond) - kSecondsFrom1601To1970;
}

LocalTime SystemLocalTime(int64_t moment) {
  const uint64_t ticks = static_cast<uint64_t>(moment + kSecondsFrom1601To1970) * kTicksPerSecond;
  FILETIME utcTicks{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
  SYSTEMTIME utc{};
  SYSTEMTIME local{};
  FileTimeToSystemTime(&utcTicks, &utc);
  SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local);
  return {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond};
}

}  // namespace kolv
