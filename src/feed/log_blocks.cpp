// The blocks of the log. A file is read from the system in large pieces and
// handed out in blocks; whether the log has ended is asked of the system
// only when no byte already read is left. A pipe or terminal has no size: it
// has ended when a read behind the blocks handed out finds nothing more. A
// compressed log is decompressed as it is read, ahead of the analysis in a
// thread of its own (from a pipe: once its first bytes have shown the
// compression), and has no size either, like a pipe.
#include "feed/log_blocks.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "feed/log_blocks_internal.h"
#include "feed/cache_lines.h"
#include "feed/read_ahead.h"
#include "platform/system_io.h"

namespace kolv {
namespace {

// The bytes as a block, with the slack behind them that the caller's
// bytes lack.
LogBlock PaddedBlock(std::vector<unsigned char>& bytes) {
  const size_t size = bytes.size();
  bytes.resize(size + kScanSlack);
  return {bytes.data(), size};
}

// The blocks of an opened log, taken from its bytes by one of two paths:
// pieces read ahead by the reading thread (TakePieceReadAhead), for a
// compressed log, a pipe whose first bytes showed compressed data, and in
// the tests every log; or pieces read in the caller's thread
// (ReadInThisThread), for a plain file, a pipe or a terminal until its first
// bytes show compressed data, and whatever is left once the reading thread
// has stopped. Only the first path's pieces come marked.
class OpenedLogBlocks final : public LogBlocks {
 public:
  OpenedLogBlocks(std::unique_ptr<LogBytes> bytes, ByteMarking marking, size_t pieceSize, const BlockReading& reading)
      : readAhead_(std::move(bytes), marking, pieceSize, reading.threadFromTheStart),
        readingAhead_(readAhead_.Running()),
        aheadOnceCompressed_(reading.threadOnceCompressed && !readingAhead_),
        regularFile_(reading.regularFile),
        position_(reading.startPosition),
        linesStartAt_(reading.linesStartAt),
        fixedEnd_(reading.fixedEnd),
        dropGivenBuffers_(sysio::UsableProcessors() > 1) {}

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
    // A file cut short while it was read ends where its bytes end.
    if (fixedEnd_) return position_ >= *fixedEnd_ || endSeen_;
    return position_ >= readAhead_.Bytes().FileSize();
  }

  uint64_t Position() const override { return position_; }
  uint64_t LinesStartAt() const override { return linesStartAt_; }

  // Asked once the log has ended: its bytes are this thread's alone then.
  std::vector<std::string> Warnings() const override {
    const std::string warning = readingAhead_ ? std::string() : readAhead_.Bytes().Warning();
    if (warning.empty()) return {};
    return {warning};
  }

 private:
  size_t Buffered() const { return chunkEnd_ - chunkPos_; }

  // Until at least `wanted` bytes (at most a block) are buffered or the
  // source has nothing more for now. A pipe delivers in pieces, so one short
  // read proves nothing.
  void Refill(size_t wanted) {
    while (Buffered() < wanted && readingAhead_) TakePieceReadAhead();
    if (readingAhead_) return;
    if (buffer_ < 0) UseBuffer(0, 0);  // no thread ever ran: its first buffer is free
    ReadInThisThread(wanted);
    // The thread started by ReadInThisThread takes over.
    while (Buffered() < wanted && readingAhead_) TakePieceReadAhead();
  }

  // The next piece read ahead, with the bytes left of this one in front.
  void TakePieceReadAhead() {
    const ReadAhead::Piece piece = readAhead_.Take();
    if (piece.failure || piece.ended) {
      readingAhead_ = false;
      if (buffer_ < 0) {
        UseBuffer(piece.buffer, kHeadroom);
      } else {
        readAhead_.Give(piece.buffer);
      }
      if (piece.failure) std::rethrow_exception(piece.failure);
      // A file may still grow, unless it is read to a fixed end; a pipe or
      // a terminal has said its last word.
      endSeen_ = !regularFile_ || fixedEnd_.has_value();
      return;
    }
    const size_t left = Buffered();
    unsigned char* next = readAhead_.Buffer(piece.buffer);
    if (left > 0) {
      std::memcpy(next + kHeadroom - left, chunk_ + chunkPos_, left);
      // Marked afresh, now that the bytes behind them are those of the new piece.
      readAhead_.Mark(piece.buffer, kHeadroom - left, kHeadroom);
    }
    if (buffer_ >= 0) {
      // The reading thread writes its next piece here (cache_lines.h); on
      // one processor it runs on this one.
      if (dropGivenBuffers_) DropFromCaches(chunk_, chunkEnd_);
      readAhead_.Give(buffer_);
    }
    UseBuffer(piece.buffer, kHeadroom - left);
    chunkEnd_ = kHeadroom + piece.size;
    chunkMarked_ = readAhead_.Marking();
  }

  void UseBuffer(int buffer, size_t start) {
    buffer_ = buffer;
    chunk_ = readAhead_.Buffer(buffer);
    chunkPos_ = start;
    chunkEnd_ = start;
  }

  // Reading in this thread, while no reading thread runs.
  void ReadInThisThread(size_t wanted) {
    constexpr size_t kCapacity = kHeadroom + kLogPieceSize;
    chunkMarked_ = false;  // the bytes move, and new ones come unmarked
    if (chunkPos_ > 0) {
      std::memmove(chunk_, chunk_ + chunkPos_, Buffered());
      chunkEnd_ -= chunkPos_;
      chunkPos_ = 0;
    }
    while (chunkEnd_ < wanted && !endSeen_) {
      const size_t room = std::min(kCapacity - chunkEnd_, readAhead_.PieceSize());
      const size_t got = readAhead_.Bytes().Read(chunk_ + chunkEnd_, room);
      if (got == 0) {
        endSeen_ = !regularFile_ || fixedEnd_.has_value();
        return;
      }
      chunkEnd_ += got;
      if (aheadOnceCompressed_ && readAhead_.Bytes().Compressed()) {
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
  uint64_t linesStartAt_;
  std::optional<uint64_t> fixedEnd_;
  int buffer_ = -1;           // the read-ahead buffer in use
  bool chunkMarked_ = false;  // its bytes were marked as they were read
  unsigned char* chunk_ = nullptr;
  size_t chunkPos_ = 0;
  size_t chunkEnd_ = 0;
  bool endSeen_ = false;
  const bool dropGivenBuffers_;
};

class MemoryBlocks final : public LogBlocks {
 public:
  MemoryBlocks(std::string_view bytes, uint64_t linesStartAt)
      : bytes_(bytes),
        position_(static_cast<size_t>(linesStartAt - linesStartAt % kLogBlockSize)),
        linesStartAt_(linesStartAt) {}
  // Read on from start, where another reading left off: positions count
  // from the bytes' first.
  struct From {};
  MemoryBlocks(std::string_view bytes, size_t start, From) : bytes_(bytes), position_(start), linesStartAt_(0) {}
  LogBlock ReadBlock(size_t size) override {
    const size_t taken = std::min(size, bytes_.size() - position_);
    copy_.assign(bytes_.data() + position_, bytes_.data() + position_ + taken);
    position_ += taken;
    return PaddedBlock(copy_);
  }
  bool AtEnd() override { return position_ >= bytes_.size(); }
  uint64_t Position() const override { return position_; }
  uint64_t LinesStartAt() const override { return linesStartAt_; }

 private:
  std::string_view bytes_;
  size_t position_;
  uint64_t linesStartAt_;
  std::vector<unsigned char> copy_;
};

// Two logs read as one, the first up to its end, then the second. The block
// in which they meet is put together here, and the first log is closed
// there; the block says where the second begins.
class JoinedLogBlocks final : public LogBlocks {
 public:
  JoinedLogBlocks(std::unique_ptr<LogBlocks> first, std::unique_ptr<LogBlocks> second)
      : first_(std::move(first)), second_(std::move(second)) {}

  LogBlock ReadBlock(size_t size) override {
    if (!first_) return second_->ReadBlock(size);
    const LogBlock head = first_->ReadBlock(size);
    // Only its end gives fewer bytes: a rotated log is written no more.
    if (head.size == size) return head;
    joint_.assign(head.data, head.data + head.size);
    CloseFirst();
    const LogBlock tail = second_->ReadBlock(size - joint_.size());
    const size_t firstPart = joint_.size();
    joint_.insert(joint_.end(), tail.data, tail.data + tail.size);
    LogBlock block = PaddedBlock(joint_);
    block.jointAt = firstPart;
    return block;
  }

  bool AtEnd() override {
    if (first_ && !first_->AtEnd()) return false;
    return second_->AtEnd();
  }

  uint64_t Position() const override { return (first_ ? first_->Position() : firstSize_) + second_->Position(); }
  uint64_t LinesStartAt() const override { return first_ ? first_->LinesStartAt() : 0; }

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

  std::unique_ptr<LogBlocks> first_;
  std::unique_ptr<LogBlocks> second_;
  uint64_t firstSize_ = 0;
  std::vector<std::string> firstWarnings_;
  std::vector<unsigned char> joint_;
};

}  // namespace

std::unique_ptr<LogBlocks> BlocksOf(std::unique_ptr<LogBytes> bytes, ByteMarking marking, size_t pieceSize,
                                    const BlockReading& reading) {
  return std::make_unique<OpenedLogBlocks>(std::move(bytes), marking, pieceSize, reading);
}

std::unique_ptr<LogBlocks> JoinLogBlocks(std::unique_ptr<LogBlocks> first, std::unique_ptr<LogBlocks> second) {
  return std::make_unique<JoinedLogBlocks>(std::move(first), std::move(second));
}

std::unique_ptr<LogBlocks> MemoryLogBlocks(std::string_view bytes, uint64_t linesStartAt) {
  return std::make_unique<MemoryBlocks>(bytes, linesStartAt);
}

std::unique_ptr<LogBlocks> MemoryLogBlocksFrom(std::string_view bytes, size_t start) {
  return std::make_unique<MemoryBlocks>(bytes, start, MemoryBlocks::From{});
}

}  // namespace kolv
