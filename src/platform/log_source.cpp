// Log sources. A file is read from the system in large pieces and handed out
// in blocks; whether the log has ended is asked of the system only when no
// byte already read is left. A pipe or terminal has no size: it has ended
// when a read ahead of the blocks finds nothing more. A compressed log is
// decompressed as it is read and has no size either, like a pipe.
#include "platform/log_source.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/decompression.h"
#include "platform/process.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kolv {
namespace {

constexpr size_t kPipeSize = size_t{1} << 20;

std::string DescribeLog(const std::string& name) { return name.empty() ? "standard input" : "'" + name + "'"; }

// The format announced by a file's first bytes from `offset` on, read
// without moving the read position. A file that cannot be read here is
// taken as plain: its read reports the error.
CompressionFormat FileFormat(int fd, uint64_t offset) {
  unsigned char head[kLongestMagic];
  const ssize_t got = pread(fd, head, sizeof head, static_cast<off_t>(offset));
  bool undecided = false;
  return got > 0 ? DetectCompression(head, static_cast<size_t>(got), undecided) : CompressionFormat::None;
}

}  // namespace

void MarkControlBytes(const unsigned char* bytes, size_t words, uint64_t* bits) {
#if defined(__SSE2__)
  // min(b, 0x1F) == b exactly when b <= 0x1F, comparing unsigned.
  const __m128i highestControl = _mm_set1_epi8(0x1F);
  for (size_t word = 0; word < words; ++word) {
    uint64_t mask = 0;
    for (size_t part = 0; part < 4; ++part) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + word * 64 + part * 16));
      const unsigned controls =
          static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(chunk, highestControl), chunk)));
      mask |= uint64_t{controls} << (part * 16);
    }
    bits[word] = mask;
  }
#else
  for (size_t word = 0; word < words; ++word) {
    uint64_t mask = 0;
    for (size_t bit = 0; bit < 64; ++bit) mask |= uint64_t{bytes[word * 64 + bit] < 0x20} << bit;
    bits[word] = mask;
  }
#endif
}

namespace {

constexpr size_t kChunkSize = kLogPieceSize;
// Room in front of a piece for the bytes left over from the piece before,
// fewer than one block.
constexpr size_t kHeadroom = 4096;
constexpr size_t kBufferSize = kHeadroom + kChunkSize + kBlockSlack;
// The marks of a buffer's control bytes: one bit a byte, and a word behind.
constexpr size_t kMarkWords = kBufferSize / 64 + 2;
constexpr size_t kReadAheadBuffers = 4;

// The log's bytes as the analysis sees them: read from the descriptor as
// they are, or decompressed from it. A file's format is known when it is
// opened; a pipe's or a terminal's only from its first bytes, which are then
// part of the first read, so that nothing is read that would not be anyway.
class LogFeed final : public ByteInput {
 public:
  enum class Start { Plain, Undecided, Compressed };

  LogFeed(int fd, bool standardInput, Start start, CompressionFormat format, std::string description,
          std::string programName)
      : fd_(fd),
        standardInput_(standardInput),
        start_(start),
        format_(format),
        description_(std::move(description)),
        programName_(std::move(programName)) {}
  ~LogFeed() override {
    if (!standardInput_) close(fd_);
  }
  LogFeed(const LogFeed&) = delete;
  LogFeed& operator=(const LogFeed&) = delete;

  int Descriptor() const { return fd_; }

  // Up to capacity bytes of the log; 0 at its end (for now). Throws IoFailure.
  size_t Read(unsigned char* into, size_t capacity) {
    if (start_ == Start::Plain) return ReadInput(into, capacity);
    if (start_ == Start::Undecided) return ReadFirst(into, capacity);
    if (!decompressor_) StartDecompressing({});
    return Decompress(into, capacity);
  }

  // The warning for bytes left unread behind the compressed data; empty for none.
  std::string Warning() const {
    if (!decompressor_ || !decompressor_->TrailingBytesIgnored()) return {};
    return "log " + description_ + ": decompression OK, trailing garbage ignored";
  }

  // Refusal of a log in a format this build cannot read.
  IoFailure Unreadable() const {
    return IoFailure{kExitDataError, "log " + description_ + " is " + std::string(FormatName(format_)) +
                                         "-compressed, and this build cannot read " + std::string(FormatName(format_)) +
                                         " data; decompress it first: " + Suggestion()};
  }

  size_t ReadInput(unsigned char* into, size_t capacity) override {
    for (;;) {
      const ssize_t got = read(fd_, into, capacity);
      if (got >= 0) return static_cast<size_t>(got);
      if (errno != EINTR) {
        throw IoFailure{kExitIoError, "cannot read log " + description_ + ": " + SystemErrorText(errno)};
      }
    }
  }

 private:
  // The first read decides: bytes that may still turn out to begin
  // compressed data are completed by further reads first.
  size_t ReadFirst(unsigned char* into, size_t capacity) {
    size_t size = ReadInput(into, capacity);
    bool undecided = size > 0;
    while (undecided && size < capacity) {
      format_ = DetectCompression(into, size, undecided);
      if (!undecided) break;
      const size_t more = ReadInput(into + size, capacity - size);
      if (more == 0) break;
      size += more;
    }
    format_ = DetectCompression(into, size, undecided);
    if (format_ == CompressionFormat::None) {
      start_ = Start::Plain;
      return size;
    }
    start_ = Start::Compressed;
    StartDecompressing(std::string_view(reinterpret_cast<const char*>(into), size));
    return Decompress(into, capacity);
  }

  void StartDecompressing(std::string_view head) {
    if (!CanDecompress(format_)) throw Unreadable();
    try {
      decompressor_ = std::make_unique<Decompressor>(format_, *this, head);
    } catch (const DecompressionFault& fault) {
      throw IoFailure{kExitDataError, FaultMessage(fault)};
    }
  }

  size_t Decompress(unsigned char* into, size_t capacity) {
    try {
      return decompressor_->Read(into, capacity);
    } catch (const DecompressionFault& fault) {
      throw IoFailure{kExitDataError, FaultMessage(fault)};
    }
  }

  std::string FaultMessage(const DecompressionFault& fault) const {
    const std::string format(FormatName(format_));
    const std::string detail = fault.detail.empty() ? std::string() : " (" + fault.detail + ")";
    std::string found;
    switch (fault.kind) {
      case DecompressionFault::Kind::Damaged: found = "holds damaged " + format + " data" + detail; break;
      case DecompressionFault::Kind::Truncated: found = "is truncated: its " + format + " data ends early"; break;
      case DecompressionFault::Kind::NoMemory: found = "cannot be decompressed: not enough memory" + detail; break;
    }
    return "log " + description_ + " " + found + "; to analyse what can be read of it: " + Suggestion();
  }

  std::string Suggestion() const {
    const std::string command(DecompressCommand(format_));
    const std::string pipeline = standardInput_ ? "... | " + command : command + " " + description_;
    return pipeline + " | " + programName_ + " \"\" REPORT";
  }

  int fd_;
  bool standardInput_;
  Start start_;
  CompressionFormat format_;
  std::string description_;
  std::string programName_;
  std::unique_ptr<Decompressor> decompressor_;
};

// A thread of its own reads the descriptor ahead of the analysis, one read
// call per buffer, so that the copying of the bytes out of the system
// overlaps the work on the bytes before them. It stops at the first read that
// gives nothing or fails; what comes after that is read by the caller's own
// thread, as every byte was before. The bytes and the order of reads are
// those of one thread reading in turn; only the moments differ.
class ReadAhead {
 public:
  struct Piece {
    int buffer = -1;
    size_t size = 0;
    std::exception_ptr failure;  // the read failed with this exception
    bool ended = false;          // the read gave nothing
  };

  ReadAhead(std::unique_ptr<LogFeed> feed, size_t pieceSize)
      : state_(std::make_shared<State>(std::move(feed), pieceSize)) {
    // The interrupt key is for the main thread alone: block every signal
    // in the new thread by starting it with them blocked here.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    try {
      std::thread(Produce, state_).detach();
      running_ = true;
    } catch (const std::system_error&) {
      // No thread to be had: the caller's thread reads everything.
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }
  ~ReadAhead() {
    // A thread blocked in a read of a pipe cannot be waited for; it ends on
    // its own, and the descriptor stays open until it has.
    const std::lock_guard lock(state_->mutex);
    state_->stop = true;
    state_->changed.notify_all();
  }
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // False when no thread could be started.
  bool Running() const { return running_; }
  // For the caller's thread once the read-ahead has stopped.
  LogFeed& Feed() const { return *state_->feed; }
  unsigned char* Buffer(int index) const { return state_->buffers[static_cast<size_t>(index)].get(); }
  // Bit i: byte i of the buffer is below 0x20, for the bytes read into it
  // (and for those the caller has marked in front of them).
  uint64_t* Marks(int index) const { return state_->marks[static_cast<size_t>(index)].get(); }

  Piece Take() {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [&] { return !state_->filled.empty(); });
    const Piece piece = state_->filled.front();
    state_->filled.pop_front();
    return piece;
  }
  void Give(int buffer) {
    const std::lock_guard lock(state_->mutex);
    state_->free.push_back(buffer);
    state_->changed.notify_all();
  }

 private:
  struct State {
    State(std::unique_ptr<LogFeed> logFeed, size_t readSize) : feed(std::move(logFeed)), pieceSize(readSize) {
      for (size_t i = 0; i < kReadAheadBuffers; ++i) {
        buffers.emplace_back(new unsigned char[kBufferSize]());
        marks.emplace_back(new uint64_t[kMarkWords]());
        free.push_back(static_cast<int>(i));
      }
    }
    const std::unique_ptr<LogFeed> feed;
    const size_t pieceSize;
    std::vector<std::unique_ptr<unsigned char[]>> buffers;
    std::vector<std::unique_ptr<uint64_t[]>> marks;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<int> free;
    std::deque<Piece> filled;
    bool stop = false;
  };

  static void Produce(std::shared_ptr<State> state) {
    for (;;) {
      int buffer;
      {
        std::unique_lock lock(state->mutex);
        state->changed.wait(lock, [&] { return state->stop || !state->free.empty(); });
        if (state->stop) return;
        buffer = state->free.front();
        state->free.pop_front();
      }
      Piece piece{buffer, 0, nullptr, false};
      try {
        piece.size = state->feed->Read(state->buffers[static_cast<size_t>(buffer)].get() + kHeadroom, state->pieceSize);
        piece.ended = piece.size == 0;
      } catch (...) {
        // Handed to the caller's thread, which meets it where it would have
        // met it reading itself.
        piece.failure = std::current_exception();
      }
      if (piece.size > 0) {
        // The reader of the blocks would mark these itself: done here, it
        // overlaps the work on the blocks before.
        MarkControlBytes(state->buffers[static_cast<size_t>(buffer)].get() + kHeadroom, (piece.size + 63) / 64,
                         state->marks[static_cast<size_t>(buffer)].get() + kHeadroom / 64);
      }
      // Moved, so that a failure is released by the caller's thread alone.
      const bool last = piece.size == 0;
      const std::lock_guard lock(state->mutex);
      state->filled.push_back(std::move(piece));
      state->changed.notify_all();
      if (last) return;
    }
  }

  std::shared_ptr<State> state_;
  bool running_ = false;
};

class DescriptorLogSource final : public LogSource {
 public:
  DescriptorLogSource(std::unique_ptr<LogFeed> feed, bool regularFile, uint64_t startPosition, std::string description,
                      size_t pieceSize)
      : readAhead_(std::move(feed), pieceSize),
        readingAhead_(readAhead_.Running()),
        regularFile_(regularFile),
        position_(startPosition),
        description_(std::move(description)) {}

  LogBlock ReadBlock(size_t size) override {
    if (Buffered() < size) Refill(size);
    LogBlock block{chunk_ + chunkPos_, std::min(size, Buffered())};
    if (readingAhead_) {
      block.controls = readAhead_.Marks(buffer_);
      block.firstBit = chunkPos_;
    }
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
    if (fstat(readAhead_.Feed().Descriptor(), &status) != 0) Fail(errno);
    return position_ >= static_cast<uint64_t>(status.st_size);
  }

  uint64_t Position() const override { return position_; }

  // Asked once the log has ended: the feed is this thread's alone then.
  std::string Warning() const override { return readingAhead_ ? std::string() : readAhead_.Feed().Warning(); }

 private:
  size_t Buffered() const { return chunkEnd_ - chunkPos_; }

  // Until at least `wanted` bytes (at most a block) are buffered or the
  // source has nothing more for now. A pipe delivers in pieces, so one short
  // read proves nothing.
  void Refill(size_t wanted) {
    while (Buffered() < wanted && readingAhead_) TakePiece();
    if (readingAhead_) return;
    if (buffer_ < 0) UseBuffer(0, 0);  // no thread ever ran: its first buffer is free
    ReadHere(wanted);
  }

  // The next piece read ahead, with the bytes left of this one in front.
  void TakePiece() {
    const ReadAhead::Piece piece = readAhead_.Take();
    if (piece.failure || piece.ended) {
      readingAhead_ = false;
      if (buffer_ < 0) {
        UseBuffer(piece.buffer, kHeadroom);
      } else {
        readAhead_.Give(piece.buffer);
      }
      if (piece.failure) std::rethrow_exception(piece.failure);
      // A file may still grow; a pipe or a terminal has said its last word.
      endSeen_ = !regularFile_;
      return;
    }
    const size_t left = Buffered();
    unsigned char* next = readAhead_.Buffer(piece.buffer);
    if (left > 0) {
      std::memcpy(next + kHeadroom - left, chunk_ + chunkPos_, left);
      const size_t firstWord = (kHeadroom - left) / 64;
      MarkControlBytes(next + firstWord * 64, kHeadroom / 64 - firstWord, readAhead_.Marks(piece.buffer) + firstWord);
    }
    if (buffer_ >= 0) readAhead_.Give(buffer_);
    UseBuffer(piece.buffer, kHeadroom - left);
    chunkEnd_ = kHeadroom + piece.size;
  }

  void UseBuffer(int buffer, size_t start) {
    buffer_ = buffer;
    chunk_ = readAhead_.Buffer(buffer);
    chunkPos_ = start;
    chunkEnd_ = start;
  }

  // Reading in this thread, once the read-ahead has stopped.
  void ReadHere(size_t wanted) {
    constexpr size_t kCapacity = kHeadroom + kChunkSize;
    if (chunkPos_ > 0) {
      std::memmove(chunk_, chunk_ + chunkPos_, Buffered());
      chunkEnd_ -= chunkPos_;
      chunkPos_ = 0;
    }
    while (chunkEnd_ < wanted && !endSeen_) {
      const size_t got = readAhead_.Feed().Read(chunk_ + chunkEnd_, kCapacity - chunkEnd_);
      if (got == 0) {
        endSeen_ = !regularFile_;
        return;
      }
      chunkEnd_ += got;
    }
  }

  [[noreturn]] void Fail(int error) {
    throw IoFailure{kExitIoError, "cannot read log " + description_ + ": " + SystemErrorText(error)};
  }

  ReadAhead readAhead_;
  bool readingAhead_;
  bool regularFile_;
  uint64_t position_;
  std::string description_;
  int buffer_ = -1;  // the read-ahead buffer in use
  unsigned char* chunk_ = nullptr;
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

std::unique_ptr<LogSource> OpenLogSource(const std::string& name, const std::string& programName, size_t pieceSize) {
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
  pieceSize = std::clamp<size_t>(pieceSize, 1, kChunkSize);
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
  auto feed = [&](LogFeed::Start how, CompressionFormat format) {
    return std::make_unique<LogFeed>(fd, standardInput, how, format, description, programName);
  };
  if (!regular) return std::make_unique<DescriptorLogSource>(feed(LogFeed::Start::Undecided, {}), false, 0, description, pieceSize);
  const CompressionFormat format = FileFormat(fd, start);
  if (format == CompressionFormat::None) {
    return std::make_unique<DescriptorLogSource>(feed(LogFeed::Start::Plain, {}), true, start, description, pieceSize);
  }
  // Decompressed, a file has no size known in advance: it is read like a pipe.
  auto compressed = feed(LogFeed::Start::Compressed, format);
  if (!CanDecompress(format)) throw compressed->Unreadable();
  return std::make_unique<DescriptorLogSource>(std::move(compressed), false, 0, description, pieceSize);
}

std::unique_ptr<LogSource> MemoryLogSource(std::string_view bytes) { return std::make_unique<MemorySource>(bytes); }

}  // namespace kolv
