// The report target on Windows: a new file under an unpredictable name in the
// target's folder, created exclusively, flushed and moved over the target
// when the report is complete; the target itself where a move would lose a
// link or is not possible (a device such as NUL, a folder refusing new files).
#define _CRT_RAND_S  // rand_s: the system's random source
#include <windows.h>

#include <cstdlib>

#include "platform/process_internal.h"
#include "platform/report_file.h"
#include "platform/windows_internal.h"

namespace kolv {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE Win(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
intptr_t Own(HANDLE handle) { return reinterpret_cast<intptr_t>(handle); }
int LastError() { return static_cast<int>(GetLastError()); }

// An existing file opened only to ask about it; INVALID_HANDLE_VALUE with the
// system's error set when there is none.
HANDLE OpenToInspect(const std::string& name) {
  return CreateFileW(windows::Wide(name).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                     nullptr);
}

// What a file is, asked through a handle; nothing when the handle is no file
// on a disk (a console, a pipe, a device).
bool DiskFileInformation(HANDLE file, BY_HANDLE_FILE_INFORMATION& information) {
  return GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &information) != 0;
}

bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

bool IsPlainFile(const BY_HANDLE_FILE_INFORMATION& information) {
  return (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

// The first bytes of a file; empty when it cannot be read.
std::string HeadOf(const std::string& name, DWORD size) {
  HANDLE file = CreateFileW(windows::Wide(name).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::string head(size, '\0');
  DWORD got = 0;
  while (got < size) {
    DWORD n = 0;
    if (ReadFile(file, head.data() + got, size - got, &n, nullptr) == 0 || n == 0) break;
    got += n;
  }
  CloseHandle(file);
  head.resize(got);
  return head;
}

// The full name of the folder holding a file, without a final separator.
std::wstring FolderOf(const std::wstring& fullPath) {
  const size_t separator = fullPath.find_last_of(L"\\/");
  return separator == std::wstring::npos ? L"." : fullPath.substr(0, separator);
}

std::wstring FullPath(const std::string& name) {
  const std::wstring wide = windows::Wide(name);
  const DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (length == 0) return {};
  std::wstring full(length, L'\0');
  const DWORD written = GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
  if (written == 0 || written >= length) return {};
  full.resize(written);
  return full;
}

// A name no one can guess in advance: ".kolv-" and 16 hexadecimal digits
// from the system's random source.
std::wstring UnpredictableName() {
  static constexpr wchar_t kDigits[] = L"0123456789abcdef";
  std::wstring name = L".kolv-";
  for (int half = 0; half < 2; ++half) {
    unsigned int value = 0;
    rand_s(&value);
    for (int digit = 0; digit < 8; ++digit, value >>= 4) name += kDigits[value & 15];
  }
  return name;
}

// Errors of creating a file that mean the folder takes no new file, while
// the target itself may still be written.
bool FolderRefusesNewFiles(int error) { return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT; }

}  // namespace

std::optional<ExistingTarget> InspectExistingTarget(const std::string& reportName, const std::string& logName,
                                                    size_t headSize) {
  if (reportName.empty()) return std::nullopt;
  HANDLE targetFile = OpenToInspect(reportName);
  if (targetFile == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION target;
  const bool plain = DiskFileInformation(targetFile, target) && IsPlainFile(target);
  CloseHandle(targetFile);
  if (!plain) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION log;
  bool logKnown = false;
  if (logName.empty()) {
    logKnown = DiskFileInformation(GetStdHandle(STD_INPUT_HANDLE), log);
  } else if (HANDLE logFile = OpenToInspect(logName); logFile != INVALID_HANDLE_VALUE) {
    logKnown = DiskFileInformation(logFile, log);
    CloseHandle(logFile);
  }
  return ExistingTarget{logKnown && SameFile(target, log), HeadOf(reportName, static_cast<DWORD>(headSize))};
}

bool ReportFile::Open(const std::string& name) {
  HANDLE existing = OpenToInspect(name);
  bool replacing = false;
  if (existing == INVALID_HANDLE_VALUE) {
    if (GetLastError() != ERROR_FILE_NOT_FOUND) return OpenInPlace(name);
  } else {
    BY_HANDLE_FILE_INFORMATION target;
    const bool plain = DiskFileInformation(existing, target) && IsPlainFile(target) && target.nNumberOfLinks == 1;
    CloseHandle(existing);
    if (!plain) return OpenInPlace(name);
    // The move must not get around the target's own protection.
    HANDLE probe = CreateFileW(windows::Wide(name).c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) return Refused(LastError());
    CloseHandle(probe);
    replacing = true;
  }
  const std::wstring full = FullPath(name);
  if (full.empty()) return OpenInPlace(name);
  finalPath_ = windows::Utf8(full);
  handle_ = CreateReplacement(windows::Utf8(FolderOf(full)), replacing);
  if (handle_ != -1) return true;
  const int error = LastError();
  if (FolderRefusesNewFiles(error)) return OpenInPlace(name);
  return Refused(error);
}

bool ReportFile::OpenInPlace(const std::string& name) {
  finalPath_.clear();
  HANDLE file = CreateFileW(windows::Wide(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Refused(LastError());
  handle_ = Own(file);
  return true;
}

intptr_t ReportFile::CreateReplacement(const std::string& folder, bool replacing) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string path = folder + "\\" + windows::Utf8(UnpredictableName());
    // Shared for deletion: the interrupt handler removes it while it is open.
    HANDLE file = CreateFileW(windows::Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                              nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      return -1;
    }
    temporaryPath_ = path;
    folder_ = folder;
    keepAttributes_ = replacing;
    RemoveFileOnInterrupt(temporaryPath_);
    return Own(file);
  }
  SetLastError(ERROR_FILE_EXISTS);
  return -1;
}

bool ReportFile::Commit() {
  if (handle_ == -1) return true;
  HANDLE file = Win(handle_);
  handle_ = -1;
  DWORD error = 0;
  if (!temporaryPath_.empty() && FlushFileBuffers(file) == 0) error = GetLastError();
  if (CloseHandle(file) == 0 && error == 0) error = GetLastError();
  if (temporaryPath_.empty()) {
    errorNumber_ = static_cast<int>(error);
    return error == 0;
  }
  const std::wstring temporary = windows::Wide(temporaryPath_);
  const std::wstring final = windows::Wide(finalPath_);
  // MoveFileExW rather than ReplaceFileW, which leaves a file of its own
  // beside the target when it fails.
  if (error == 0 &&
      MoveFileExW(temporary.c_str(), final.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
    error = GetLastError();
  }
  if (error != 0) DeleteFileW(temporary.c_str());
  KeepFileOnInterrupt();
  temporaryPath_.clear();
  errorNumber_ = static_cast<int>(error);
  return error == 0;
}

void ReportFile::Abandon() {
  if (handle_ != -1) CloseHandle(Win(handle_));
  handle_ = -1;
  if (temporaryPath_.empty()) return;
  DeleteFileW(windows::Wide(temporaryPath_).c_str());
  KeepFileOnInterrupt();
  temporaryPath_.clear();
}

}  // namespace kolv
