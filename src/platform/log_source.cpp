// Log sources. A file is read from the system in large pieces and handed out
// in blocks; whether the log has ended is asked of the system only when no
// byte already read is left. A pipe or terminal has no size: it has ended
// when a read ahead of the blocks finds nothing more.
#include "platform/log_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/process.h"

namespace kolv {
namespace {

constexpr size_t kPipeSize = size_t{1} << 20;

std::string DescribeLog(const std::string& name) { return name.empty() ? "standard input" : "'" + name + "'"; }

class DescriptorLogSource final : public LogSource {
 public:
  DescriptorLogSource(int fd, bool ownFd, bool regularFile, uint64_t startPosition, std::string description)
      : fd_(fd),
        ownFd_(ownFd),
        regularFile_(regularFile),
        position_(startPosition),
        description_(std::move(description)),
        chunk_(kChunkSize + kBlockSlack) {}

  ~DescriptorLogSource() override {
    if (ownFd_) close(fd_);
  }

  LogBlock ReadBlock(size_t size) override {
    if (Buffered() < size) Refill(size);
    const LogBlock block{chunk_.data() + chunkPos_, std::min(size, Buffered())};
    chunkPos_ += block.size;
    position_ += block.size;
    return block;
  }

  bool AtEnd() override {
    if (Buffered() > 0) return false;
    if (!regularFile_) {
      Refill(1);
      return Buffered() == 0;
    }
    // Asked afresh every time, so that a log that grows is read to its new end.
    struct stat status;
    if (fstat(fd_, &status) != 0) Fail();
    return position_ >= static_cast<uint64_t>(status.st_size);
  }

  uint64_t Position() const override { return position_; }

 private:
  static constexpr size_t kChunkSize = size_t{1} << 18;

  size_t Buffered() const { return chunkEnd_ - chunkPos_; }

  // Read until at least `wanted` bytes are buffered or the source has nothing
  // more for now. A pipe delivers in pieces, so one short read proves nothing.
  void Refill(size_t wanted) {
    if (chunkPos_ > 0) {
      std::memmove(chunk_.data(), chunk_.data() + chunkPos_, Buffered());
      chunkEnd_ -= chunkPos_;
      chunkPos_ = 0;
    }
    while (chunkEnd_ < wanted && !endSeen_) {
      const ssize_t got = read(fd_, chunk_.data() + chunkEnd_, kChunkSize - chunkEnd_);
      if (got < 0) {
        if (errno == EINTR) continue;
        Fail();
      }
      if (got == 0) {
        // A file may still grow; a pipe or a terminal has said its last word.
        endSeen_ = !regularFile_;
        return;
      }
      chunkEnd_ += static_cast<size_t>(got);
    }
  }

  [[noreturn]] void Fail() {
    throw IoFailure{kExitIoError, "cannot read log " + description_ + ": " + SystemErrorText(errno)};
  }

  int fd_;
  bool ownFd_;
  bool regularFile_;
  uint64_t position_;
  std::string description_;
  std::vector<unsigned char> chunk_;
  size_t chunkPos_ = 0;
  size_t chunkEnd_ = 0;
  bool endSeen_ = false;
};

class MemorySource final : public LogSource {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  LogBlock ReadBlock(size_t size) override {
    // The caller's bytes have no slack behind them: hand out a padded copy.
    const size_t taken = std::min(size, bytes_.size() - position_);
    copy_.assign(bytes_.data() + position_, bytes_.data() + position_ + taken);
    copy_.resize(taken + kBlockSlack);
    position_ += taken;
    return {copy_.data(), taken};
  }
  bool AtEnd() override { return position_ >= bytes_.size(); }
  uint64_t Position() const override { return position_; }

 private:
  std::string_view bytes_;
  size_t position_ = 0;
  std::vector<unsigned char> copy_;
};

}  // namespace

std::unique_ptr<LogSource> OpenLogSource(const std::string& name) {
  const std::string description = DescribeLog(name);
  const bool standardInput = name.empty();
  const int fd = standardInput ? 0 : open(name.c_str(), O_RDONLY | O_CLOEXEC);
  auto refuse = [&](int error) {
    if (!standardInput && fd >= 0) close(fd);
    return IoFailure{kExitCannotOpenLog, "cannot open log " + description + ": " + SystemErrorText(error)};
  };
  if (fd < 0) throw refuse(errno);
  struct stat status;
  if (fstat(fd, &status) != 0) throw refuse(errno);
  if (S_ISDIR(status.st_mode)) throw refuse(EISDIR);
  const bool regular = S_ISREG(status.st_mode);
#if defined(F_SETPIPE_SZ)
  // A larger pipe lets the writer run ahead in bigger pieces: fewer switches
  // between it and this process. Refused sizes leave the pipe as it was.
  if (S_ISFIFO(status.st_mode)) fcntl(fd, F_SETPIPE_SZ, static_cast<int>(kPipeSize));
#endif
  uint64_t start = 0;
  if (regular && standardInput) {
    const off_t offset = lseek(fd, 0, SEEK_CUR);
    if (offset > 0) start = static_cast<uint64_t>(offset);
  }
  return std::make_unique<DescriptorLogSource>(fd, !standardInput, regular, start, description);
}

std::unique_ptr<LogSource> MemoryLogSource(std::string_view bytes) { return std::make_unique<MemorySource>(bytes); }

}  // namespace kolv
