// Why a log was not opened, on Windows: a folder cannot be opened as a file
// and gives "access denied" like a permission refused; its attributes tell
// the two apart. Who may read a file is in its security descriptor, which
// the message leaves to the user.
#include <windows.h>

#include "platform/log_access.h"
#include "platform/windows_internal.h"

namespace kolv::sysio {

OpenRefusal WhyNotOpened(const std::string& name, int error) {
  OpenRefusal refusal;
  refusal.error = error;
  if (static_cast<DWORD>(error) != ERROR_ACCESS_DENIED) return refusal;
  const DWORD attributes = name.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(windows::Wide(name).c_str());
  const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  refusal.cause = folder ? OpenRefusal::Cause::Directory : OpenRefusal::Cause::Permission;
  return refusal;
}

}  // namespace kolv::sysio
