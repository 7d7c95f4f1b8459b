// Standard streams, the interrupt key and the end of the process on Windows.
// The interrupt key (Ctrl-C, Ctrl-Break) reaches a console control handler
// that Windows runs on a thread of its own: it waits until no write is under
// way, stops the main thread where it stands, and ends the process as the
// signal handler does on POSIX systems.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <string>

#include "platform/process.h"
#include "platform/process_internal.h"
#include "platform/system_io_internal.h"
#include "platform/windows_internal.h"

namespace kolv {
namespace {

InterruptState interrupt;
HANDLE mainThread = nullptr;
// The file the interrupt removes, a report not yet complete; the lock keeps
// the handler from seeing the name half changed.
SRWLOCK fileToRemoveLock = SRWLOCK_INIT;
std::wstring fileToRemove;

BOOL WINAPI OnConsoleControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  // A second key press waits here for good: the process ends once.
  windows::HoldEveryWrite();
  AcquireSRWLockExclusive(&fileToRemoveLock);
  if (mainThread != nullptr) SuspendThread(mainThread);
  interrupt.standardOutput->EmergencyClose();
  interrupt.reportOutput->EmergencyClose();
  // Still open, shared for deletion: gone when the process has ended.
  if (!fileToRemove.empty()) DeleteFileW(fileToRemove.c_str());
  int ignored = 0;
  sysio::WriteAll(sysio::StandardHandle(2), interrupt.message, interrupt.messageLength, ignored);
  // No clean-up of the runtime: the main thread stands still where it was.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(interrupt.exitCode));
  return TRUE;
}

bool Usable(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  return GetFileType(handle) != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR;
}

// 0 standard input, 1 standard output, 2 standard error.
bool IsTerminal(int standardStream) {
  DWORD mode = 0;
  const sysio::Handle handle = sysio::StandardHandle(standardStream);
  return handle != sysio::kNoHandle && GetConsoleMode(reinterpret_cast<HANDLE>(handle), &mode) != 0;
}

}  // namespace

void UseFullPrecisionArithmetic() { windows::UseFullPrecision(); }

CommandLine::CommandLine(int argc, char** argv, size_t limit) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide != nullptr) {
    for (int i = 0; i < count; ++i) words_.push_back(windows::CutUtf8(windows::Utf8(wide[i]), limit));
    LocalFree(wide);
  } else {
    for (int i = 0; i < argc; ++i) words_.emplace_back(argv[i] != nullptr ? argv[i] : "");
  }
  for (std::string& word : words_) pointers_.push_back(word.data());
  pointers_.push_back(nullptr);
}

void KeepStandardStreamsBound() {
  static constexpr DWORD kOutputs[] = {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (DWORD which : kOutputs) {
    if (Usable(GetStdHandle(which))) continue;
    HANDLE null = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    if (null != INVALID_HANDLE_VALUE) SetStdHandle(which, null);
  }
}

void OpenStandardOutput(OutputStream& out) { out.Open(sysio::StandardHandle(1), IsTerminal(1)); }

void OpenStandardError(OutputStream& out) { out.Open(sysio::StandardHandle(2), true); }

void InstallInterruptHandler(OutputStream& standardOutput, OutputStream& reportOutput,
                             const InterruptReaction& reaction) {
  interrupt.Remember(standardOutput, reportOutput, reaction);
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &mainThread, 0, FALSE,
                  DUPLICATE_SAME_ACCESS);
  // Ctrl-C may have been turned off for the process by the one that started
  // it; the run reacts to it wherever it runs, as with SIGINT.
  SetConsoleCtrlHandler(nullptr, FALSE);
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

void RemoveFileOnInterrupt(const std::string& path) {
  std::wstring wide = windows::Wide(path);
  AcquireSRWLockExclusive(&fileToRemoveLock);
  fileToRemove.swap(wide);
  ReleaseSRWLockExclusive(&fileToRemoveLock);
}

void KeepFileOnInterrupt() {
  std::wstring none;
  AcquireSRWLockExclusive(&fileToRemoveLock);
  fileToRemove.swap(none);
  ReleaseSRWLockExclusive(&fileToRemoveLock);
}

// Windows reports a write to a closed pipe as an error of that write.
void IgnoreBrokenPipes() {}

}  // namespace kolv
