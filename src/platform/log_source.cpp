// Log sources. A file is read from the system in large pieces and handed out
// in blocks; whether the log has ended is asked of the system only when no
// byte already read is left. A pipe or terminal has no size: it has ended
// when a read behind the blocks handed out finds nothing more. A compressed
// log is decompressed as it is read, ahead of the analysis in a thread of
// its own (from a pipe: once its first bytes have shown the compression),
// and has no size either, like a pipe.
#include "platform/log_source.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "platform/decompression.h"
#include "platform/process.h"
#include "platform/system_io.h"

namespace kolv {
namespace {

std::string DescribeLog(const std::string& name) {
  return name.empty() ? std::string("standard input") : QuotedName(name);
}

// The format announced by a file's first bytes from `offset` on, read
// without moving the read position. A file that cannot be read here is
// taken as plain: its read reports the error.
CompressionFormat FileFormat(sysio::Handle handle, uint64_t offset) {
  unsigned char head[kLongestMagic];
  int ignored = 0;
  const ptrdiff_t got = sysio::ReadAt(handle, head, sizeof head, offset, ignored);
  bool undecided = false;
  return got > 0 ? DetectCompression(head, static_cast<size_t>(got), undecided) : CompressionFormat::None;
}

}  // namespace

size_t ReadSizeAt(const unsigned char* into, size_t capacity) {
  const size_t offset = reinterpret_cast<uintptr_t>(into) % kPageSize;
  if (FastReadDestination(offset)) return capacity;
  // A short read up to the next fast offset: the reads behind it land there.
  return std::min(capacity, kFirstFastOffset - offset);
}

namespace {

constexpr size_t kChunkSize = kLogPieceSize;
// Room in front of a piece for the bytes left over from the piece before,
// fewer than one block.
constexpr size_t kHeadroom = 4096;
constexpr size_t kBufferSize = kHeadroom + kChunkSize + kBlockSlack;
// The buffers start on a page, and so does every piece read ahead into them.
static_assert(kHeadroom % kPageSize == 0);
static_assert(FastReadDestination(kHeadroom));
// The marks of a buffer's bytes: one bit a byte in each plane, and a word behind.
constexpr size_t kMarkWords = kBufferSize / 64 + 2;
constexpr size_t kReadAheadBuffers = 4;
constexpr size_t kRefillBatch = kReadAheadBuffers / 2;

// The log's bytes as the analysis sees them: read from the descriptor as
// they are, or decompressed from it. A file's format is known when it is
// opened; a pipe's or a terminal's only from its first bytes, which are then
// part of the first read, so that nothing is read that would not be anyway.
class LogFeed final : public ByteInput {
 public:
  enum class Start { Plain, Undecided, Compressed };

  LogFeed(const sysio::OpenedLog& log, Start start, CompressionFormat format, std::string description,
          std::string programName)
      : handle_(log.handle),
        own_(log.own),
        start_(start),
        format_(format),
        description_(std::move(description)),
        programName_(std::move(programName)) {}
  ~LogFeed() override {
    int ignored = 0;
    if (own_) sysio::CloseHandle(handle_, ignored);
  }
  LogFeed(const LogFeed&) = delete;
  LogFeed& operator=(const LogFeed&) = delete;

  sysio::Handle Handle() const { return handle_; }
  // The bytes read so far are compressed data: the rest is decompressed.
  bool Compressed() const { return start_ == Start::Compressed; }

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
    capacity = ReadSizeAt(into, capacity);
    int error = 0;
    const ptrdiff_t got = sysio::ReadSome(handle_, into, capacity, error);
    if (got < 0) throw IoFailure{kExitIoError, "cannot read log " + description_ + ": " + SystemErrorText(error)};
    return static_cast<size_t>(got);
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
    const std::string pipeline = !own_ ? "... | " + command : command + " " + description_;
    return pipeline + " | " + programName_ + " \"\" REPORT";
  }

  sysio::Handle handle_;
  bool own_;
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

  // Without a thread (none wanted, or none to be had) the caller's thread
  // reads everything, into the first buffer; none other is made unless a
  // thread is wanted.
  ReadAhead(std::unique_ptr<LogFeed> feed, ByteMarking marking, size_t pieceSize, bool wanted)
      : state_(std::make_shared<State>(std::move(feed), marking, pieceSize, wanted ? kReadAheadBuffers : 1)) {
    if (wanted) running_ = sysio::StartThread([state = state_] { Produce(state); });
  }
  // The thread started once the caller's thread has read some of the log
  // itself, into the first buffer, which it keeps until it gives it back.
  // False when no thread can be had: the caller's thread reads on.
  bool StartLate() {
    state_->free.clear();
    while (state_->buffers.size() < kReadAheadBuffers) state_->AddBuffer();
    running_ = sysio::StartThread([state = state_] { Produce(state); });
    return running_;
  }
  ~ReadAhead() {
    // A thread blocked in a read of a pipe cannot be waited for; it ends on
    // its own, and the descriptor stays open until it has.
    const std::lock_guard lock(state_->mutex);
    state_->stop = true;
    state_->roomReady.notify_one();
  }
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // False when no thread was started.
  bool Running() const { return running_; }
  size_t PieceSize() const { return state_->pieceSize; }
  // For the caller's thread once the read-ahead has stopped.
  LogFeed& Feed() const { return *state_->feed; }
  unsigned char* Buffer(int index) const { return state_->buffers[static_cast<size_t>(index)].get(); }
  ByteMarking Marking() const { return state_->marking; }
  // The planes of the buffer's marks, for the bytes read into it (and for
  // those the caller has marked in front of them); all nullptr without a marking.
  uint64_t* const* Marks(int index) const { return state_->markPlanes[static_cast<size_t>(index)].data(); }
  // The same planes from the word of the buffer's byte `at` on.
  void MarksFrom(int index, size_t at, uint64_t* planes[kMarkPlanes]) const {
    for (size_t p = 0; p < kMarkPlanes; ++p) planes[p] = Marks(index)[p] + at / 64;
  }

  Piece Take() {
    std::unique_lock lock(state_->mutex);
    if (state_->filled.empty()) {
      state_->takerWaits = true;
      state_->pieceReady.wait(lock, [&] { return !state_->filled.empty(); });
      state_->takerWaits = false;
    }
    Piece piece = std::move(state_->filled.front());
    state_->filled.pop_front();
    return piece;
  }
  void Give(int buffer) {
    const std::lock_guard lock(state_->mutex);
    state_->free.push_back(buffer);
    // A reader that waits for room is woken once it has room for a batch
    // of reads: half the hand-overs of waking it for every buffer.
    if (state_->readerWaits && state_->free.size() >= kRefillBatch) state_->roomReady.notify_one();
  }

 private:
  struct State {
    State(std::unique_ptr<LogFeed> logFeed, ByteMarking byteMarking, size_t readSize, size_t bufferCount)
        : feed(std::move(logFeed)), marking(byteMarking), pieceSize(readSize) {
      while (buffers.size() < bufferCount) AddBuffer();
    }
    // One more buffer, free for reading into.
    void AddBuffer() {
      free.push_back(static_cast<int>(buffers.size()));
      buffers.emplace_back(new (std::align_val_t{kPageSize}) unsigned char[kBufferSize]());
      std::array<uint64_t*, kMarkPlanes> planes{};
      if (marking != nullptr) {
        marks.emplace_back(new uint64_t[kMarkPlanes * kMarkWords]());
        for (size_t p = 0; p < kMarkPlanes; ++p) planes[p] = marks.back().get() + p * kMarkWords;
      }
      markPlanes.push_back(planes);
    }
    const std::unique_ptr<LogFeed> feed;
    const ByteMarking marking;
    const size_t pieceSize;
    struct PageDelete {
      void operator()(unsigned char* bytes) const { operator delete[](bytes, std::align_val_t{kPageSize}); }
    };
    std::vector<std::unique_ptr<unsigned char[], PageDelete>> buffers;
    std::vector<std::unique_ptr<uint64_t[]>> marks;
    std::vector<std::array<uint64_t*, kMarkPlanes>> markPlanes;
    std::mutex mutex;
    std::condition_variable roomReady;   // for the reading thread
    std::condition_variable pieceReady;  // for the caller's thread
    std::deque<int> free;
    std::deque<Piece> filled;
    bool stop = false;
    // Who sleeps: only a sleeper is notified.
    bool readerWaits = false;
    bool takerWaits = false;
  };

  static void Produce(std::shared_ptr<State> state) {
    for (;;) {
      int buffer;
      {
        std::unique_lock lock(state->mutex);
        if (!state->stop && state->free.empty()) {
          state->readerWaits = true;
          state->roomReady.wait(lock, [&] { return state->stop || state->free.size() >= kRefillBatch; });
          state->readerWaits = false;
        }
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
      if (piece.size > 0 && state->marking != nullptr) {
        uint64_t* planes[kMarkPlanes];
        for (size_t p = 0; p < kMarkPlanes; ++p) planes[p] = state->markPlanes[static_cast<size_t>(buffer)][p] + kHeadroom / 64;
        state->marking(state->buffers[static_cast<size_t>(buffer)].get() + kHeadroom, (piece.size + 63) / 64, planes);
      }
      // Moved, so that a failure is released by the caller's thread alone.
      const bool last = piece.size == 0;
      const std::lock_guard lock(state->mutex);
      state->filled.push_back(std::move(piece));
      if (state->takerWaits) state->pieceReady.notify_one();
      if (last) return;
    }
  }

  std::shared_ptr<State> state_;
  bool running_ = false;
};

class DescriptorLogSource final : public LogSource {
 public:
  // readAhead: a thread from the start; aheadOnceCompressed: from the
  // moment the first bytes read show compressed data.
  DescriptorLogSource(std::unique_ptr<LogFeed> feed, ByteMarking marking, size_t pieceSize, bool readAhead,
                      bool aheadOnceCompressed, bool regularFile, uint64_t startPosition, std::string description)
      : readAhead_(std::move(feed), marking, pieceSize, readAhead),
        readingAhead_(readAhead_.Running()),
        aheadOnceCompressed_(aheadOnceCompressed && !readingAhead_),
        regularFile_(regularFile),
        position_(startPosition),
        description_(std::move(description)) {}

  LogBlock ReadBlock(size_t size) override {
    if (Buffered() < size) Refill(size);
    LogBlock block{chunk_ + chunkPos_, std::min(size, Buffered())};
    if (chunkMarked_) {
      for (size_t p = 0; p < kMarkPlanes; ++p) block.marks[p] = readAhead_.Marks(buffer_)[p];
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
    uint64_t size = 0;
    int error = 0;
    if (!sysio::FileSize(readAhead_.Feed().Handle(), size, error)) Fail(error);
    return position_ >= size;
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
    // The thread started by ReadHere takes over.
    while (Buffered() < wanted && readingAhead_) TakePiece();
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
      if (readAhead_.Marking() != nullptr) {
        // Marked afresh, now that the bytes behind them are those of the new piece.
        const size_t firstWord = (kHeadroom - left) / 64;
        uint64_t* planes[kMarkPlanes];
        readAhead_.MarksFrom(piece.buffer, firstWord * 64, planes);
        readAhead_.Marking()(next + firstWord * 64, kHeadroom / 64 - firstWord, planes);
      }
    }
    if (buffer_ >= 0) readAhead_.Give(buffer_);
    UseBuffer(piece.buffer, kHeadroom - left);
    chunkEnd_ = kHeadroom + piece.size;
    chunkMarked_ = readAhead_.Marking() != nullptr;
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
    chunkMarked_ = false;  // the bytes move, and new ones come unmarked
    if (chunkPos_ > 0) {
      std::memmove(chunk_, chunk_ + chunkPos_, Buffered());
      chunkEnd_ -= chunkPos_;
      chunkPos_ = 0;
    }
    while (chunkEnd_ < wanted && !endSeen_) {
      const size_t room = std::min(kCapacity - chunkEnd_, readAhead_.PieceSize());
      const size_t got = readAhead_.Feed().Read(chunk_ + chunkEnd_, room);
      if (got == 0) {
        endSeen_ = !regularFile_;
        return;
      }
      chunkEnd_ += got;
      if (aheadOnceCompressed_ && readAhead_.Feed().Compressed()) {
        // Decided by the first bytes; from now on the thread reads alone.
        aheadOnceCompressed_ = false;
        readingAhead_ = readAhead_.StartLate();
        if (readingAhead_) return;
      }
    }
  }

  [[noreturn]] void Fail(int error) {
    throw IoFailure{kExitIoError, "cannot read log " + description_ + ": " + SystemErrorText(error)};
  }

  ReadAhead readAhead_;
  bool readingAhead_;
  bool aheadOnceCompressed_;
  bool regularFile_;
  uint64_t position_;
  std::string description_;
  int buffer_ = -1;  // the read-ahead buffer in use
  bool chunkMarked_ = false;  // its bytes were marked as they were read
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

std::unique_ptr<LogSource> OpenLogSource(const std::string& name, const std::string& programName, ByteMarking marking,
                                         size_t pieceSize, ReadingThread thread) {
  const std::string description = DescribeLog(name);
  pieceSize = std::clamp<size_t>(pieceSize, 1, kChunkSize);
  sysio::OpenedLog log;
  int error = 0;
  if (!sysio::OpenLog(name, log, error)) {
    throw IoFailure{kExitCannotOpenLog, "cannot open log " + description + ": " + SystemErrorText(error)};
  }
  auto feed = [&](LogFeed::Start how, CompressionFormat format) {
    return std::make_unique<LogFeed>(log, how, format, description, programName);
  };
  const bool always = thread == ReadingThread::Always;
  // A pipe's format is known from its first bytes only: they are read here,
  // and a thread of its own reads and decompresses the rest when they show
  // compressed data.
  if (!log.regular) {
    return std::make_unique<DescriptorLogSource>(feed(LogFeed::Start::Undecided, {}), marking, pieceSize, always,
                                                 true, false, 0, description);
  }
  const CompressionFormat format = FileFormat(log.handle, log.start);
  if (format == CompressionFormat::None) {
    return std::make_unique<DescriptorLogSource>(feed(LogFeed::Start::Plain, {}), marking, pieceSize, always, false,
                                                 true, log.start, description);
  }
  // Decompressed, a file has no size known in advance: it is read like a pipe.
  auto compressed = feed(LogFeed::Start::Compressed, format);
  if (!CanDecompress(format)) throw compressed->Unreadable();
  return std::make_unique<DescriptorLogSource>(std::move(compressed), marking, pieceSize, true, false, false, 0,
                                               description);
}

std::unique_ptr<LogSource> MemoryLogSource(std::string_view bytes) { return std::make_unique<MemorySource>(bytes); }

}  // namespace kolv
