// Log sources. A file is read from the system in large pieces and handed out
// in blocks; whether the log has ended is asked of the system only when no
// byte already read is left. A pipe or terminal has no size: it has ended
// when a read behind the blocks handed out finds nothing more. A compressed
// log is decompressed as it is read, ahead of the analysis in a thread of
// its own (from a pipe: once its first bytes have shown the compression),
// and has no size either, like a pipe.
#include "feed/log_source.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "feed/log_feed.h"
#include "feed/read_ahead.h"
#include "platform/system_io.h"

namespace kolv {
namespace {

// How an opened log is read.
struct DescriptorReading {
  bool threadFromTheStart;    // a thread reads ahead from the first byte on
  bool threadOnceCompressed;  // or from the moment the first bytes show compressed data
  bool regularFile;           // a file with a size, asked afresh for its end
  uint64_t startPosition;     // where standard input stood when the run began
};

class DescriptorLogSource final : public LogSource {
 public:
  DescriptorLogSource(std::unique_ptr<LogFeed> feed, ByteMarking marking, size_t pieceSize,
                      const DescriptorReading& reading, std::string description)
      : readAhead_(std::move(feed), marking, pieceSize, reading.threadFromTheStart),
        readingAhead_(readAhead_.Running()),
        aheadOnceCompressed_(reading.threadOnceCompressed && !readingAhead_),
        regularFile_(reading.regularFile),
        position_(reading.startPosition),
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
    if (!sysio::FileSize(readAhead_.Feed().Handle(), size, error)) throw CannotReadLog(description_, error);
    return position_ >= size;
  }

  uint64_t Position() const override { return position_; }

  // Asked once the log has ended: the feed is this thread's alone then.
  std::vector<std::string> Warnings() const override {
    const std::string warning = readingAhead_ ? std::string() : readAhead_.Feed().Warning();
    if (warning.empty()) return {};
    return {warning};
  }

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

  ReadAhead readAhead_;
  bool readingAhead_;
  bool aheadOnceCompressed_;
  bool regularFile_;
  uint64_t position_;
  std::string description_;
  int buffer_ = -1;           // the read-ahead buffer in use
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

// Two logs read as one, the first up to its end, then the second. The block
// in which they meet is put together here, and the first log is closed
// there.
class JoinedLogSource final : public LogSource {
 public:
  JoinedLogSource(std::unique_ptr<LogSource> first, std::unique_ptr<LogSource> second)
      : first_(std::move(first)), second_(std::move(second)) {}

  LogBlock ReadBlock(size_t size) override {
    if (!first_) return second_->ReadBlock(size);
    const LogBlock head = first_->ReadBlock(size);
    if (head.size > 0) lastByteOfFirst_ = head.data[head.size - 1];
    // Only its end gives fewer bytes: a rotated log is written no more.
    if (head.size == size) return head;
    joint_.assign(head.data, head.data + head.size);
    CloseFirst();
    const LogBlock tail = second_->ReadBlock(size - joint_.size());
    const size_t firstPart = joint_.size();
    joint_.insert(joint_.end(), tail.data, tail.data + tail.size);
    const size_t joined = joint_.size();
    joint_.resize(joined + kBlockSlack);
    LogBlock block{joint_.data(), joined};
    if (lastByteOfFirst_ >= 0x20) block.lineBreakAt = firstPart;
    return block;
  }

  bool AtEnd() override {
    if (first_ && !first_->AtEnd()) return false;
    return second_->AtEnd();
  }

  uint64_t Position() const override { return (first_ ? first_->Position() : firstSize_) + second_->Position(); }

  std::vector<std::string> Warnings() const override {
    std::vector<std::string> warnings = first_ ? first_->Warnings() : firstWarnings_;
    for (std::string& warning : second_->Warnings()) warnings.push_back(std::move(warning));
    return warnings;
  }

 private:
  void CloseFirst() {
    firstSize_ = first_->Position();
    firstWarnings_ = first_->Warnings();
    first_.reset();
  }

  std::unique_ptr<LogSource> first_;
  std::unique_ptr<LogSource> second_;
  uint64_t firstSize_ = 0;
  std::vector<std::string> firstWarnings_;
  // A byte below 0x20 ends a line; an empty first log leaves none open.
  unsigned char lastByteOfFirst_ = 0;
  std::vector<unsigned char> joint_;
};

}  // namespace

namespace {

// The source of an opened log, which it owns from here on; name is the
// log's name as given, empty for standard input.
std::unique_ptr<LogSource> SourceOf(const sysio::OpenedLog& log, const std::string& name,
                                    const std::string& programName, ByteMarking marking, size_t pieceSize,
                                    ReadingThread thread) {
  pieceSize = std::clamp<size_t>(pieceSize, 1, kChunkSize);
  const std::string description = DescribeLog(name);
  auto feed = [&](LogFeed::Start how, CompressionFormat format) {
    return std::make_unique<LogFeed>(log, how, format, name, programName);
  };
  const bool always = thread == ReadingThread::Always;
  // A pipe's format is known from its first bytes only: they are read here,
  // and a thread of its own reads and decompresses the rest when they show
  // compressed data.
  if (!log.regular) {
    const DescriptorReading pipe{
        .threadFromTheStart = always, .threadOnceCompressed = true, .regularFile = false, .startPosition = 0};
    return std::make_unique<DescriptorLogSource>(feed(LogFeed::Start::Undecided, {}), marking, pieceSize, pipe,
                                                 description);
  }
  const CompressionFormat format = FileFormat(log.handle, log.start);
  if (format == CompressionFormat::None) {
    const DescriptorReading plainFile{
        .threadFromTheStart = always, .threadOnceCompressed = false, .regularFile = true, .startPosition = log.start};
    return std::make_unique<DescriptorLogSource>(feed(LogFeed::Start::Plain, {}), marking, pieceSize, plainFile,
                                                 description);
  }
  // Decompressed, a file has no size known in advance: it is read like a pipe.
  auto compressed = feed(LogFeed::Start::Compressed, format);
  if (!CanDecompress(format)) throw compressed->Unreadable();
  const DescriptorReading compressedFile{
      .threadFromTheStart = true, .threadOnceCompressed = false, .regularFile = false, .startPosition = 0};
  return std::make_unique<DescriptorLogSource>(std::move(compressed), marking, pieceSize, compressedFile, description);
}

sysio::OpenedLog OpenOrFail(const std::string& name) {
  sysio::OpenedLog log;
  int error = 0;
  if (!sysio::OpenLog(name, log, error)) throw CannotOpenLog(DescribeLog(name), sysio::WhyNotOpened(name, error));
  return log;
}

// logrotate's names for the log before: LOG.1 with delaycompress, then
// LOG.1 compressed.
std::vector<std::string> PredecessorNames(const std::string& name) {
  std::vector<std::string> names = {name + ".1"};
  for (const std::string_view suffix : CompressedFileSuffixes()) names.push_back(name + ".1" + std::string(suffix));
  return names;
}

// The log's predecessor, opened; none when there is none.
std::optional<std::pair<std::string, sysio::OpenedLog>> OpenPredecessor(const std::string& name,
                                                                        const sysio::OpenedLog& log) {
  for (std::string& predecessorName : PredecessorNames(name)) {
    sysio::OpenedLog predecessor;
    int error = 0;
    if (!sysio::OpenLog(predecessorName, predecessor, error)) {
      if (sysio::NoSuchFile(error)) continue;
      throw CannotOpenLog(DescribeLog(predecessorName), sysio::WhyNotOpened(predecessorName, error));
    }
    if (sysio::SameFile(predecessor.handle, log.handle)) {
      sysio::CloseHandle(predecessor.handle, error);
      return std::nullopt;
    }
    return std::pair{std::move(predecessorName), predecessor};
  }
  return std::nullopt;
}

}  // namespace

std::unique_ptr<LogSource> OpenLogSource(const std::string& name, const std::string& programName, ByteMarking marking,
                                         size_t pieceSize, ReadingThread thread) {
  return SourceOf(OpenOrFail(name), name, programName, marking, pieceSize, thread);
}

std::unique_ptr<LogSource> OpenLogAfterPredecessor(const std::string& name, const std::string& programName,
                                                   ByteMarking marking, size_t pieceSize, ReadingThread thread) {
  const sysio::OpenedLog log = OpenOrFail(name);
  std::unique_ptr<LogSource> source = SourceOf(log, name, programName, marking, pieceSize, thread);
  const auto predecessor = OpenPredecessor(name, log);
  if (!predecessor) return source;
  const auto& [predecessorName, opened] = *predecessor;
  auto first = SourceOf(opened, predecessorName, programName, marking, pieceSize, thread);
  return std::make_unique<JoinedLogSource>(std::move(first), std::move(source));
}

std::unique_ptr<LogSource> MemoryLogSource(std::string_view bytes) { return std::make_unique<MemorySource>(bytes); }

}  // namespace kolv
