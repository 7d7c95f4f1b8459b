// System services on Windows: handles, read and written as bytes (no text
// mode of the C runtime anywhere), names opened as wide text. The interrupt
// handler runs on a thread of its own there, so a lock takes the place of a
// blocked signal.
#include <windows.h>

#include <algorithm>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/system_io_internal.h"
#include "platform/windows_internal.h"

namespace kolv {
namespace {

SRWLOCK writeLock = SRWLOCK_INIT;

HANDLE Win(sysio::Handle handle) { return reinterpret_cast<HANDLE>(handle); }
sysio::Handle Own(HANDLE handle) { return reinterpret_cast<sysio::Handle>(handle); }
int LastError() { return static_cast<int>(GetLastError()); }

// One call moves at most this much: the sizes of ReadFile and WriteFile are 32-bit.
constexpr size_t kLargestTransfer = size_t{1} << 30;

}  // namespace

namespace windows {

std::wstring Wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
  return wide;
}

std::string Utf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

std::string Oem(std::string_view utf8) {
  const std::wstring wide = Wide(utf8);
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int length = WideCharToMultiByte(CP_OEMCP, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string oem(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_OEMCP, 0, wide.data(), size, oem.data(), length, nullptr, nullptr);
  return oem;
}

void HoldEveryWrite() { AcquireSRWLockExclusive(&writeLock); }

void UseFullPrecision() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned short control;
  __asm__ volatile("fnstcw %0" : "=m"(control));
  control = static_cast<unsigned short>(control | 0x0300);  // precision control 11: 64-bit significand
  __asm__ volatile("fldcw %0" : : "m"(control));
#endif
}

}  // namespace windows

namespace sysio {

Handle StandardHandle(int number) {
  static constexpr DWORD kWhich[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  HANDLE handle = GetStdHandle(kWhich[number]);
  return handle == nullptr ? kNoHandle : Own(handle);
}

ptrdiff_t ReadSome(Handle handle, void* data, size_t size, int& error) {
  for (;;) {
    DWORD got = 0;
    SetLastError(NO_ERROR);
    const bool done = ReadFile(Win(handle), data, static_cast<DWORD>(std::min(size, kLargestTransfer)), &got, nullptr);
    const DWORD reason = GetLastError();
    // The interrupt key ends a console read with this reason while its
    // handler ends the run: read on meanwhile, as after EINTR.
    if (reason == ERROR_OPERATION_ABORTED && got == 0 && GetFileType(Win(handle)) == FILE_TYPE_CHAR) continue;
    if (done) return static_cast<ptrdiff_t>(got);
    // A pipe whose writer has closed it has ended, as on POSIX systems.
    if (reason == ERROR_BROKEN_PIPE || reason == ERROR_HANDLE_EOF) return 0;
    error = static_cast<int>(reason);
    return -1;
  }
}

ptrdiff_t ReadAt(Handle handle, void* data, size_t size, uint64_t offset, int& error) {
  // A read at an offset moves a synchronous handle's position: put it back.
  LARGE_INTEGER position{};
  const LARGE_INTEGER none{};
  if (!SetFilePointerEx(Win(handle), none, &position, FILE_CURRENT)) {
    error = LastError();
    return -1;
  }
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  const bool done = ReadFile(Win(handle), data, static_cast<DWORD>(std::min(size, kLargestTransfer)), &got, &at);
  const DWORD reason = GetLastError();
  SetFilePointerEx(Win(handle), position, nullptr, FILE_BEGIN);
  if (done) return static_cast<ptrdiff_t>(got);
  if (reason == ERROR_HANDLE_EOF) return 0;
  error = static_cast<int>(reason);
  return -1;
}

ptrdiff_t ReadPieceAt(Handle handle, void* data, size_t size, uint64_t offset, int& error) {
  // The offset goes with the read: several threads may read one handle at
  // once, and its position, which each read moves, is nobody's.
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  if (ReadFile(Win(handle), data, static_cast<DWORD>(std::min(size, kLargestTransfer)), &got, &at)) {
    return static_cast<ptrdiff_t>(got);
  }
  const DWORD reason = GetLastError();
  if (reason == ERROR_HANDLE_EOF) return 0;
  error = static_cast<int>(reason);
  return -1;
}

bool WriteAll(Handle handle, const char* data, size_t size, int& error) {
  while (size > 0) {
    DWORD written = 0;
    if (!WriteFile(Win(handle), data, static_cast<DWORD>(std::min(size, kLargestTransfer)), &written, nullptr)) {
      error = LastError();
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}

bool CloseHandle(Handle handle, int& error) {
  if (::CloseHandle(Win(handle))) return true;
  error = LastError();
  return false;
}

bool OpenLog(const std::string& name, OpenedLog& log, int& error) {
  const bool standardInput = name.empty();
  HANDLE handle = INVALID_HANDLE_VALUE;
  if (standardInput) {
    handle = GetStdHandle(STD_INPUT_HANDLE);
    if (handle == nullptr) handle = INVALID_HANDLE_VALUE;
    if (handle == INVALID_HANDLE_VALUE) SetLastError(ERROR_INVALID_HANDLE);
  } else {
    // Read-only, and sharing everything, so that binkd goes on writing (and
    // may rotate) the log while it is read.
    handle = CreateFileW(windows::Wide(name).c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  }
  if (handle == INVALID_HANDLE_VALUE) {
    error = LastError();
    return false;
  }
  const DWORD type = GetFileType(handle);
  if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) {
    error = LastError();
    if (!standardInput) ::CloseHandle(handle);
    return false;
  }
  log.handle = Own(handle);
  log.own = !standardInput;
  log.regular = type == FILE_TYPE_DISK;
  log.terminal = type == FILE_TYPE_CHAR;
  log.start = 0;
  if (log.regular && standardInput) {
    LARGE_INTEGER position{};
    const LARGE_INTEGER none{};
    if (SetFilePointerEx(handle, none, &position, FILE_CURRENT) && position.QuadPart > 0) {
      log.start = static_cast<uint64_t>(position.QuadPart);
    }
  }
  return true;
}

bool NoSuchFile(int error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

bool SameFile(Handle a, Handle b) {
  BY_HANDLE_FILE_INFORMATION first{};
  BY_HANDLE_FILE_INFORMATION second{};
  return GetFileInformationByHandle(Win(a), &first) && GetFileInformationByHandle(Win(b), &second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber && first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

bool FileSize(Handle handle, uint64_t& size, int& error) {
  LARGE_INTEGER bytes{};
  if (!GetFileSizeEx(Win(handle), &bytes)) {
    error = LastError();
    return false;
  }
  size = static_cast<uint64_t>(bytes.QuadPart);
  return true;
}

std::vector<std::string> NameEndingsBeside(const std::string& path) {
  const std::wstring wide = windows::Wide(path);
  const size_t separator = wide.find_last_of(L"/\\:");
  const size_t nameStart = separator == std::wstring::npos ? 0 : separator + 1;
  const std::wstring fileName = wide.substr(nameStart);
  std::vector<std::string> endings;
  if (fileName.empty()) return endings;
  // The pattern also matches short 8.3 names: each long name found is
  // compared again.
  WIN32_FIND_DATAW entry;
  HANDLE listing = FindFirstFileW((wide + L"*").c_str(), &entry);
  if (listing == INVALID_HANDLE_VALUE) return endings;
  const int length = static_cast<int>(fileName.size());
  do {
    const std::wstring_view entryName = entry.cFileName;
    if (entryName.size() > fileName.size() &&
        CompareStringOrdinal(entryName.data(), length, fileName.data(), length, TRUE) == CSTR_EQUAL) {
      endings.push_back(windows::Utf8(entryName.substr(fileName.size())));
    }
  } while (FindNextFileW(listing, &entry));
  FindClose(listing);
  return endings;
}

int UsableProcessors() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    int count = 0;
    for (; process != 0; process &= process - 1) ++count;
    return count;
  }
  return 1;
}

bool StartThread(std::function<void()> work) {
  // The thread waits at this gate until it has been detached. MinGW-w64's
  // thread library (winpthreads, 10.0) takes a thread that has returned from
  // its function by then as one whose record detach() may hand to the next
  // thread started, though it has still to run its exit callbacks; these then
  // free the next thread's record, and that thread never runs its work.
  HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (gate == nullptr) return false;
  try {
    std::thread([gate, work = std::move(work)] {
      WaitForSingleObject(gate, INFINITE);
      ::CloseHandle(gate);
      windows::UseFullPrecision();
      work();
    }).detach();
  } catch (const std::system_error&) {
    ::CloseHandle(gate);
    return false;
  }
  SetEvent(gate);
  return true;
}

OutputGuard::OutputGuard() : saved_{} { AcquireSRWLockExclusive(&writeLock); }
OutputGuard::~OutputGuard() { ReleaseSRWLockExclusive(&writeLock); }

}  // namespace sysio
}  // namespace kolv
