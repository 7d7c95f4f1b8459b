// The clock and the time zone of Windows. The C library's localtime would
// follow a TZ variable with US summer-time dates; the zone the system is set
// to is what the user chose.
#include <windows.h>

#include "platform/local_clock.h"

namespace kolv {

LocalTime CurrentLocalTime() {
  SYSTEMTIME local{};
  GetLocalTime(&local);
  return {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond};
}

}  // namespace kolv
