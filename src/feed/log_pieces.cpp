// The log's pieces: read at their offsets by the threads that take them
// (a file, or bytes in memory), or read in order by the reading thread (a
// pipe, a compressed log).
#include "feed/log_pieces.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "feed/cache_lines.h"
#include "feed/log_blocks_internal.h"
#include "feed/log_bytes.h"
#include "feed/log_pieces_internal.h"
#include "feed/read_ahead.h"

namespace kolv {
namespace {

// Pieces read at their offsets: by whichever thread takes them, each into
// its own room, with the byte in front of the piece read along.
class PositionedPieces : public LogPieces {
 public:
  PositionedPieces(uint64_t origin, size_t pieceSize, bool knownToBeLong)
      : origin_(origin), pieceSize_(pieceSize), long_(knownToBeLong) {}

  bool NextReady() override { return true; }

  Piece TakeNext() override {
    Piece piece;
    piece.number = next_++;
    piece.position = origin_ + piece.number * pieceSize_;
    return piece;
  }

  void GetBytes(Piece& piece, unsigned char* room) override {
    unsigned char* const bytes = room + kPieceRoomOffset;
    piece.bytes = bytes;
    try {
      if (piece.position == origin_) {
        piece.size = ReadWhole(bytes, pieceSize_, piece.position);
      } else {
        // One read takes the byte in front along.
        const size_t got = ReadWhole(bytes - 1, pieceSize_ + 1, piece.position - 1);
        piece.byteBefore = got > 0 ? bytes[-1] : 0;
        piece.size = got > 0 ? got - 1 : 0;
      }
      piece.last = piece.size < pieceSize_;
    } catch (...) {
      piece.size = 0;
      piece.failure = std::current_exception();
    }
    // The room is not cleared: the bytes read behind the piece are.
    std::memset(bytes + piece.size, 0, kPieceSlack);
  }

  void GiveBack(Piece&) override {}
  void CallWhenReady(std::function<void()>) override {}
  bool ReadInAThreadOfItsOwn() const override { return false; }
  bool KnownToBeLong() const override { return long_; }

 protected:
  // Up to capacity bytes from offset on, in one read; 0 at the end.
  virtual size_t ReadAt(unsigned char* into, size_t capacity, uint64_t offset) const = 0;

 private:
  // Until capacity bytes are read or a read gives none.
  size_t ReadWhole(unsigned char* into, size_t capacity, uint64_t offset) const {
    size_t got = 0;
    while (got < capacity) {
      const size_t more = ReadAt(into + got, capacity - got, offset + got);
      if (more == 0) break;
      got += more;
    }
    return got;
  }

  const uint64_t origin_;
  const size_t pieceSize_;
  const bool long_;
  uint64_t next_ = 0;
};

class FilePieces final : public PositionedPieces {
 public:
  FilePieces(std::unique_ptr<LogBytes> bytes, uint64_t origin, size_t pieceSize)
      : PositionedPieces(origin, pieceSize, true), bytes_(std::move(bytes)) {}

  std::unique_ptr<LogBlocks> Rest(uint64_t position) override {
    bytes_->ReadOnFrom(position);
    const BlockReading reading{
        .threadFromTheStart = false, .threadOnceCompressed = false, .regularFile = true, .startPosition = position};
    return BlocksOf(std::move(bytes_), nullptr, kLogPieceSize, reading);
  }

 private:
  size_t ReadAt(unsigned char* into, size_t capacity, uint64_t offset) const override {
    return bytes_->ReadAt(offset, into, capacity);
  }

  std::unique_ptr<LogBytes> bytes_;
};

class MemoryPieces final : public PositionedPieces {
 public:
  MemoryPieces(std::string_view bytes, size_t pieceSize) : PositionedPieces(0, pieceSize, false), bytes_(bytes) {}

  std::unique_ptr<LogBlocks> Rest(uint64_t position) override {
    return MemoryLogBlocksFrom(bytes_, static_cast<size_t>(std::min<uint64_t>(position, bytes_.size())));
  }

 private:
  size_t ReadAt(unsigned char* into, size_t capacity, uint64_t offset) const override {
    if (offset >= bytes_.size()) return 0;
    const size_t taken = std::min(capacity, bytes_.size() - static_cast<size_t>(offset));
    std::memcpy(into, bytes_.data() + offset, taken);
    return taken;
  }

  std::string_view bytes_;
};

// Once a stream has ended: no more bytes, and the warnings of its reading.
class EndedLogBlocks final : public LogBlocks {
 public:
  EndedLogBlocks(uint64_t position, std::vector<std::string> warnings)
      : position_(position), warnings_(std::move(warnings)) {}
  LogBlock ReadBlock(size_t) override { return {nothing_, 0}; }
  bool AtEnd() override { return true; }
  uint64_t Position() const override { return position_; }
  std::vector<std::string> Warnings() const override { return warnings_; }

 private:
  uint64_t position_;
  std::vector<std::string> warnings_;
  const unsigned char nothing_[kScanSlack] = {};
};

// A pipe or a compressed log, read (and decompressed) by the reading thread
// in order; its buffers are the pieces.
class StreamPieces final : public LogPieces {
 public:
  StreamPieces(std::unique_ptr<LogBytes> bytes, size_t pieceSize, size_t buffers)
      : readAhead_(std::move(bytes), nullptr, pieceSize, true, buffers) {}

  bool Started() const { return readAhead_.Running(); }

  bool NextReady() override { return readAhead_.Ready(); }

  Piece TakeNext() override {
    const ReadAhead::Piece read = readAhead_.Take();
    // The first read has decided what the bytes are.
    compressed_ = readAhead_.Bytes().Compressed();
    Piece piece;
    piece.number = next_++;
    piece.position = position_;
    piece.byteBefore = lastByte_;
    if (read.failure || read.ended) {
      readAhead_.Give(read.buffer);
      piece.failure = read.failure;
      piece.last = true;
      return piece;
    }
    piece.buffer = read.buffer;
    piece.bytes = readAhead_.Buffer(read.buffer) + kHeadroom;
    piece.size = read.size;
    lastByte_ = piece.bytes[piece.size - 1];
    position_ += piece.size;
    return piece;
  }

  void GetBytes(Piece&, unsigned char*) override {}

  void GiveBack(Piece& piece) override {
    if (piece.buffer < 0) return;
    // The reading thread writes its next piece here (cache_lines.h).
    DropFromCaches(piece.bytes, piece.size);
    readAhead_.Give(piece.buffer);
    piece.buffer = -1;
  }

  void CallWhenReady(std::function<void()> wake) override { readAhead_.CallWhenRead(std::move(wake)); }
  bool ReadInAThreadOfItsOwn() const override { return compressed_; }
  bool KnownToBeLong() const override { return false; }

  std::unique_ptr<LogBlocks> Rest(uint64_t position) override {
    // The stream has ended: its bytes are this thread's alone.
    std::vector<std::string> warnings;
    if (std::string warning = readAhead_.Bytes().Warning(); !warning.empty()) warnings.push_back(std::move(warning));
    return std::make_unique<EndedLogBlocks>(position, std::move(warnings));
  }

  std::unique_ptr<LogBytes> TakeBytesBack() { return readAhead_.TakeBytesBack(); }

 private:
  ReadAhead readAhead_;
  uint64_t next_ = 0;
  uint64_t position_ = 0;
  unsigned char lastByte_ = 0;
  bool compressed_ = false;
};

}  // namespace

std::unique_ptr<LogPieces> FileLogPieces(std::unique_ptr<LogBytes> bytes, uint64_t origin, size_t pieceSize) {
  return std::make_unique<FilePieces>(std::move(bytes), origin, pieceSize);
}

std::variant<std::unique_ptr<LogPieces>, std::unique_ptr<LogBytes>> StreamLogPieces(std::unique_ptr<LogBytes> bytes,
                                                                                     size_t pieceSize, size_t buffers) {
  auto pieces = std::make_unique<StreamPieces>(std::move(bytes), pieceSize, buffers);
  if (!pieces->Started()) return pieces->TakeBytesBack();
  return std::unique_ptr<LogPieces>(std::move(pieces));
}

std::unique_ptr<LogPieces> MemoryLogPieces(std::string_view bytes, size_t pieceSize) {
  return std::make_unique<MemoryPieces>(bytes, std::clamp<size_t>(pieceSize, 1, kLogPieceSize));
}

}  // namespace kolv
