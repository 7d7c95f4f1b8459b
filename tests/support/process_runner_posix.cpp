// Starting the programs on POSIX systems: fork, the standard streams
// redirected, exec.
#include "support/process_runner.h"

#include "support/program_emulator.h"

#include <fcntl.h>
#include <poll.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace kolv::test {
namespace {

// Runs a program in a forked child and collects its output and its exit code or signal. RunProcess
// makes the pipes and forks; the child redirects its standard streams, changes user and
// environment as the options ask, and ends in exec, while the parent feeds input and drains both
// outputs in one poll loop before it waits. The command line comes from ProgramCommand, which puts
// the emulator in front of built programs, and a preload goes to the emulator's arguments where
// there is one, otherwise into the environment.
void MoveFd(int from, int to) {
  if (from != to) {
    dup2(from, to);
    close(from);
  }
}

[[noreturn]] void ExecChild(const std::string& program, const std::vector<std::string>& args,
                            const ProcessOptions& options, int inRead, int outWrite, int errWrite) {
  // Comes first, so relative stdin and stdout paths resolve against the new directory. A setup
  // step that fails here exits with 126, a failed exec with 127.
  if (!options.workDir.empty() && chdir(options.workDir.c_str()) != 0) _exit(126);
  if (inRead >= 0) {
    MoveFd(inRead, 0);
  } else {
    const char* path = options.stdinPath.empty() ? "/dev/null" : options.stdinPath.c_str();
    int fd = open(path, O_RDONLY);
    if (fd < 0) _exit(126);
    MoveFd(fd, 0);
  }
  if (!options.stdoutPath.empty()) {
    int fd = open(options.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) _exit(126);
    MoveFd(fd, 1);
    // With the pipe's write end closed, the parent reads end of file at once and result.out stays
    // empty.
    close(outWrite);
  } else {
    MoveFd(outWrite, 1);
  }
  MoveFd(errWrite, 2);
  if (options.unprivileged && geteuid() == 0) {
    // The user id goes last: once it is given up, the process may no longer change its groups.
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(126);
  }
  for (const std::string& variable : options.environment) {
    const size_t equals = variable.find('=');
    setenv(variable.substr(0, equals).c_str(), variable.substr(equals + 1).c_str(), 1);
  }
  ExecProgram(program, args, options.preload);
  _exit(127);
}

}  // namespace

// The emulator of a cross build sets the preload for the program it runs,
// not for itself.
static bool PreloadThroughEmulator(std::vector<std::string>& command, const std::string& preload) {
  if (command.size() < 2) return false;
  // {emulator, program} becomes {emulator, -E, LD_PRELOAD=..., program}. A command of one word has
  // no emulator and is left for the caller to handle.
  command.insert(command.begin() + 1, {"-E", "LD_PRELOAD=" + preload});
  return true;
}

void ExecProgram(const std::string& program, const std::vector<std::string>& args, const std::string& preload) {
  // An ignored signal stays ignored across exec, so both are put back to their defaults for the
  // new program.
  signal(SIGINT, SIG_DFL);
  signal(SIGPIPE, SIG_DFL);
  std::vector<std::string> command = ProgramCommand(program);
  if (!preload.empty() && !PreloadThroughEmulator(command, preload)) setenv("LD_PRELOAD", preload.c_str(), 1);
  command.insert(command.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of command, so it must not change from here on.
  for (auto& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
}

// The built programs, and copies of them under their own names (for another
// user, say), run through the emulator of a cross build.
static bool IsABuiltProgram(const std::string& program) {
  const std::filesystem::path name = std::filesystem::path(program).filename();
  return name == std::filesystem::path(kDosProgram).filename() || name == std::filesystem::path(kOs2Program).filename();
}

std::vector<std::string> ProgramCommand(const std::string& program) {
  std::vector<std::string> command;
  if (IsABuiltProgram(program)) command = kProgramEmulator;
  command.push_back(program);
  return command;
}

std::vector<std::string> PreloadedCommand(const std::string& program, const std::string& preload) {
  std::vector<std::string> command = ProgramCommand(program);
  if (!preload.empty() && !PreloadThroughEmulator(command, preload)) {
    // Without an emulator, env sets the variable and then starts the program, so the words work as
    // a plain command line.
    command.insert(command.begin(), {"/usr/bin/env", "LD_PRELOAD=" + preload});
  }
  return command;
}

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const ProcessOptions& options) {
  int inPipe[2] = {-1, -1}, outPipe[2], errPipe[2];
  if (options.stdinData && pipe(inPipe) != 0) throw std::runtime_error("pipe");
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0) throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    // A write end left open in the child would keep its own standard input from ever reaching end
    // of file.
    if (inPipe[1] >= 0) close(inPipe[1]);
    close(outPipe[0]);
    close(errPipe[0]);
    ExecChild(program, args, options, inPipe[0], outPipe[1], errPipe[1]);
  }
  // The reads below see end of file only when no write end is left open, the parent's copies
  // included.
  close(outPipe[1]);
  close(errPipe[1]);
  if (inPipe[0] >= 0) close(inPipe[0]);

  ProcessResult result;
  const std::string input = options.stdinData.value_or("");
  size_t inputSent = 0;
  int inFd = inPipe[1];
  if (inFd >= 0) {
    // A blocking write of a large input could hang while the child itself waits for its full
    // output pipe to be drained.
    fcntl(inFd, F_SETFL, O_NONBLOCK);
    if (input.empty()) {
      close(inFd);
      inFd = -1;
    }
  }
  int outFd = outPipe[0], errFd = errPipe[0];
  // A child that stops reading early then makes write fail with EPIPE instead of killing the test
  // process.
  auto previousPipe = signal(SIGPIPE, SIG_IGN);
  while (outFd >= 0 || errFd >= 0 || inFd >= 0) {
    pollfd fds[3];
    int n = 0;
    if (outFd >= 0) fds[n++] = {outFd, POLLIN, 0};
    if (errFd >= 0) fds[n++] = {errFd, POLLIN, 0};
    if (inFd >= 0) fds[n++] = {inFd, POLLOUT, 0};
    if (poll(fds, static_cast<nfds_t>(n), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      int fd = fds[i].fd;
      if (fd == inFd) {
        ssize_t w = write(fd, input.data() + inputSent, input.size() - inputSent);
        if (w > 0) inputSent += static_cast<size_t>(w);
        // On a real error the rest of the input is given up by counting it as sent, which closes
        // the pipe just below.
        if (w < 0 && errno != EAGAIN) inputSent = input.size();
        if (inputSent == input.size()) {
          close(inFd);
          inFd = -1;
        }
        continue;
      }
      char buffer[65536];
      ssize_t r = read(fd, buffer, sizeof buffer);
      if (r > 0) {
        (fd == outFd ? result.out : result.err).append(buffer, static_cast<size_t>(r));
      } else if (r == 0 || errno != EINTR) {
        close(fd);
        (fd == outFd ? outFd : errFd) = -1;
      }
    }
  }
  signal(SIGPIPE, previousPipe);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kolv-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern holds the real name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // A test may have taken away the owner's rights to the directory, which removal needs. The
  // error_code overloads keep the destructor from throwing on file system errors.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace kolv::test
