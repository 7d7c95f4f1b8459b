// A program started as a child process on Windows, with pipes on its standard
// streams, read on threads of their own so that neither can fill up and stall
// it. The tests' way to start a program where there is no fork.
#pragma once

#include <windows.h>

#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kolv::test {

inline std::wstring WideText(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
  return wide;
}

// A path CMake wrote as a POSIX path, as Wine sees it: its root is drive Z:.
inline std::wstring SystemPath(const std::string& path) {
  std::wstring wide = WideText(path);
  if (!wide.empty() && wide[0] == L'/') wide = L"Z:" + wide;
  return wide;
}

// One parameter quoted so that CommandLineToArgvW gives it back unchanged.
inline std::wstring Quoted(const std::wstring& word) {
  std::wstring text = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : word) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    text.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    text += c;
  }
  text.append(backslashes * 2, L'\\');
  return text + L"\"";
}

struct WindowsChildOptions {
  std::optional<std::string> stdinData;  // fed through a pipe; standard input is NUL without it
  bool keepStdinOpen = false;            // the pipe stays open after stdinData until CloseInput()
  std::wstring stdinPath;                // a file as standard input
  std::wstring stdoutPath;               // a file as standard output instead of a pipe
  std::wstring workDir;
  bool newProcessGroup = false;  // so that Ctrl-Break can be sent to the child alone
};

class WindowsChild {
 public:
  WindowsChild(const std::string& program, const std::vector<std::string>& args,
               const WindowsChildOptions& options = {}) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE childIn = INVALID_HANDLE_VALUE;
    HANDLE childOut = INVALID_HANDLE_VALUE;
    HANDLE childErr = INVALID_HANDLE_VALUE;
    if (options.stdinData) {
      Pipe(inherit, childIn, input_);
      SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
    } else {
      const std::wstring path = options.stdinPath.empty() ? L"NUL" : options.stdinPath;
      childIn = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                            0, nullptr);
    }
    if (options.stdoutPath.empty()) {
      Pipe(inherit, output_, childOut);
      SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
    } else {
      childOut = CreateFileW(options.stdoutPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0,
                             nullptr);
    }
    Pipe(inherit, error_, childErr);
    SetHandleInformation(error_, HANDLE_FLAG_INHERIT, 0);

    std::wstring commandLine = Quoted(SystemPath(program));
    for (const std::string& arg : args) commandLine += L" " + Quoted(WideText(arg));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childIn;
    startup.hStdOutput = childOut;
    startup.hStdError = childErr;
    const DWORD flags = options.newProcessGroup ? CREATE_NEW_PROCESS_GROUP : 0;
    const bool started =
        CreateProcessW(SystemPath(program).c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags, nullptr,
                       options.workDir.empty() ? nullptr : options.workDir.c_str(), &startup, &process_);
    CloseHandle(childIn);
    CloseHandle(childOut);
    CloseHandle(childErr);
    if (!started) throw std::runtime_error("CreateProcessW failed: " + std::to_string(GetLastError()));
    if (output_ != INVALID_HANDLE_VALUE) outReader_ = std::thread(Collect, output_, &out_, &mutex_);
    errReader_ = std::thread(Collect, error_, &err_, &mutex_);
    if (options.stdinData) {
      Feed(*options.stdinData);
      if (!options.keepStdinOpen) CloseInput();
    }
  }
  ~WindowsChild() {
    if (process_.hProcess != nullptr) {
      if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process_.hProcess, 1);
      Wait();
    }
  }
  WindowsChild(const WindowsChild&) = delete;
  WindowsChild& operator=(const WindowsChild&) = delete;

  void Feed(const std::string& bytes) {
    DWORD written = 0;
    for (size_t done = 0; done < bytes.size(); done += written) {
      if (!WriteFile(input_, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written, nullptr)) return;
    }
  }
  void CloseInput() {
    if (input_ != INVALID_HANDLE_VALUE) CloseHandle(input_);
    input_ = INVALID_HANDLE_VALUE;
  }
  DWORD ProcessId() const { return process_.dwProcessId; }
  // Ctrl-C or Ctrl-Break, as the console delivers it: a thread started in
  // the process at the system's CtrlRoutine, which runs the process's
  // console control handlers. Works without a console (as under Wine).
  bool SendControl(DWORD event) {
    FARPROC routine = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "CtrlRoutine");
    if (routine == nullptr) routine = GetProcAddress(GetModuleHandleW(L"kernelbase.dll"), "CtrlRoutine");
    if (routine == nullptr) return false;
    HANDLE thread = CreateRemoteThread(process_.hProcess, nullptr, 0,
                                       reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void*>(routine)),
                                       reinterpret_cast<void*>(static_cast<uintptr_t>(event)), 0, nullptr);
    if (thread == nullptr) return false;
    CloseHandle(thread);
    return true;
  }
  // The key pressed again, from a thread the caller does not wait for: the
  // child may be ending already, and Wine may never answer a thread started
  // in a process that is ending.
  void SendControlWithoutWaiting(DWORD event) {
    HANDLE process = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), process_.hProcess, GetCurrentProcess(), &process, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
      return;
    }
    std::thread([process, event] {
      FARPROC routine = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "CtrlRoutine");
      if (routine == nullptr) routine = GetProcAddress(GetModuleHandleW(L"kernelbase.dll"), "CtrlRoutine");
      HANDLE thread = routine == nullptr ? nullptr
                                         : CreateRemoteThread(process, nullptr, 0,
                                                              reinterpret_cast<LPTHREAD_START_ROUTINE>(
                                                                  reinterpret_cast<void*>(routine)),
                                                              reinterpret_cast<void*>(static_cast<uintptr_t>(event)), 0,
                                                              nullptr);
      if (thread != nullptr) CloseHandle(thread);
      CloseHandle(process);
    }).detach();
  }
  // False when the child has not ended within the time.
  bool WaitFor(DWORD milliseconds) { return WaitForSingleObject(process_.hProcess, milliseconds) == WAIT_OBJECT_0; }

  // Waits for the end of the child and of its output; gives its exit code.
  int Wait() {
    CloseInput();
    WaitForSingleObject(process_.hProcess, INFINITE);
    if (outReader_.joinable()) outReader_.join();
    if (errReader_.joinable()) errReader_.join();
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    CloseHandle(process_.hProcess);
    CloseHandle(process_.hThread);
    process_.hProcess = nullptr;
    return static_cast<int>(code);
  }
  // Standard output so far, while the child runs.
  std::string OutSoFar() {
    const std::lock_guard lock(mutex_);
    return out_;
  }
  const std::string& Out() const { return out_; }
  const std::string& Err() const { return err_; }

 private:
  static void Pipe(SECURITY_ATTRIBUTES& inherit, HANDLE& readEnd, HANDLE& writeEnd) {
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) throw std::runtime_error("CreatePipe failed");
  }
  static void Collect(HANDLE from, std::string* into, std::mutex* mutex) {
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(from, buffer, sizeof buffer, &got, nullptr) && got > 0) {
      const std::lock_guard lock(*mutex);
      into->append(buffer, got);
    }
    CloseHandle(from);
  }

  PROCESS_INFORMATION process_{};
  HANDLE input_ = INVALID_HANDLE_VALUE;
  HANDLE output_ = INVALID_HANDLE_VALUE;
  HANDLE error_ = INVALID_HANDLE_VALUE;
  std::mutex mutex_;
  std::thread outReader_;
  std::thread errReader_;
  std::string out_;
  std::string err_;
};

}  // namespace kolv::test
