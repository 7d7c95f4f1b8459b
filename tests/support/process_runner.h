// Runs a built program as a child process and collects what it wrote,
// so that tests can check output streams and exit codes byte for byte.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kolv::test {

struct ProcessResult {
  std::string out;    // everything written to standard output
  std::string err;    // everything written to standard error
  int exitCode = -1;  // exit status, or -1 when ended by a signal
  int signal = 0;     // the signal that ended it, 0 when it exited
};

struct ProcessOptions {
  // Bytes fed to standard input through a pipe; without them standard input
  // is /dev/null unless stdinPath names a file to open instead.
  std::optional<std::string> stdinData;
  std::string stdinPath;
  // Redirect standard output to this file instead of capturing it.
  std::string stdoutPath;
  std::string workDir;
  // Set in the program's environment, each "NAME=VALUE".
  std::vector<std::string> environment;
  // A library loaded into the program before its own (LD_PRELOAD; given to
  // the emulator for a build for another processor, so that the emulator
  // itself runs without it).
  std::string preload;
  // POSIX systems: when the test runs as root, the program runs as the user
  // and group 65534 instead (it must be a copy other users can run:
  // CopyForOtherUsers).
  bool unprivileged = false;
};

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const ProcessOptions& options = {});

// In a forked child whose standard streams are set up: restores the default
// reactions to the interrupt key and broken pipes and runs the program
// (through ProgramCommand), with the library preload, when given, loaded
// first. Returns only when it cannot be run.
void ExecProgram(const std::string& program, const std::vector<std::string>& args, const std::string& preload = {});

// The command that runs the program: kolvdos and kolvos2 of a build for
// another processor run through the emulator; other programs (the shell)
// are the host's own.
std::vector<std::string> ProgramCommand(const std::string& program);

// POSIX systems: the same command with the library preload loaded first, as
// a shell line runs it (through env(1) for the host's own processor).
std::vector<std::string> PreloadedCommand(const std::string& program, const std::string& preload);

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);

// A fresh empty directory below the system's temporary directory,
// removed with everything in it when the object goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline const char* kDosProgram = KOLVDOS_PATH;
inline const char* kOs2Program = KOLVOS2_PATH;
inline std::string DataFile(const std::string& name) { return std::string(TEST_DATA_DIR) + "/" + name; }

}  // namespace kolv::test
