// Whole files read and written as bytes, the same on every system.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/process_runner.h"

namespace kolv::test {

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream bytes;
  // For an empty file this inserts nothing and sets only the failbit of bytes; str() still returns
  // an empty string, so an empty file is not an error.
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  // Binary mode keeps line ends untranslated on Windows.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

}  // namespace kolv::test
