// Starting the programs on Windows: CreateProcessW with pipes, behind the
// same interface as fork and exec on POSIX systems.
#include <windows.h>

#include <filesystem>
#include <random>
#include <stdexcept>

#include "support/process_runner.h"
#include "support/windows_child.h"

namespace kolv::test {

// Runs a program by copying the portable options into a WindowsChild, waiting for it, then
// collecting its exit code and both output texts. Empty paths are not converted, so those child
// options keep their defaults. ScratchDir gives a test its own directory for the object's
// lifetime.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const ProcessOptions& options) {
  WindowsChildOptions childOptions;
  childOptions.stdinData = options.stdinData;
  if (!options.stdinPath.empty()) childOptions.stdinPath = SystemPath(options.stdinPath);
  if (!options.stdoutPath.empty()) childOptions.stdoutPath = SystemPath(options.stdoutPath);
  if (!options.workDir.empty()) childOptions.workDir = SystemPath(options.workDir);
  WindowsChild child(program, args, childOptions);
  ProcessResult result;
  result.exitCode = child.Wait();
  result.out = child.Out();
  result.err = child.Err();
  return result;
}

ScratchDir::ScratchDir() {
  std::random_device seed;
  std::mt19937_64 random(seed() ^ GetCurrentProcessId());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto candidate = std::filesystem::temp_directory_path() / ("kolv-test-" + std::to_string(random() % 1000000000));
    std::error_code error;
    // False without an error when the directory already exists, so a name in use is never shared;
    // any failure here just draws another number, up to 100 times.
    if (std::filesystem::create_directory(candidate, error)) {
      path_ = candidate.string();
      return;
    }
  }
  throw std::runtime_error("no scratch directory");
}

ScratchDir::~ScratchDir() {
  // Keeps remove_all from throwing a filesystem error out of the destructor, which would end the
  // test process; files still held open may stay behind.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace kolv::test
