// A thread of its own reads the log ahead of the analysis, one read call per
// buffer, so that the reading (and decompressing) of the bytes overlaps the
// work on the bytes before them. It stops at the first read that gives
// nothing or fails; what comes after that is read by the caller's own
// thread, as every byte was before. The bytes and the order of reads are
// those of one thread reading in turn; only the moments differ.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

#include "feed/log_block.h"
#include "feed/log_bytes.h"
#include "platform/read_size.h"

namespace kolv {

// Room in front of a piece for the bytes left over from the piece before,
// fewer than one block.
inline constexpr size_t kHeadroom = kLogBlockSize;
inline constexpr size_t kBufferSize = kHeadroom + kLogPieceSize + kPieceSlack;
inline constexpr size_t kReadAheadBuffers = 4;
// The buffers start on a page, and so does every piece read ahead into them.
static_assert(kHeadroom % kPageSize == 0);
static_assert(FastReadDestination(kHeadroom));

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
  // thread is wanted, and then bufferCount (at least 2) are.
  ReadAhead(std::unique_ptr<LogBytes> bytes, ByteMarking marking, size_t pieceSize, bool wanted,
            size_t bufferCount = kReadAheadBuffers);
  // Closes the log, unless the thread is inside a read: a thread blocked in
  // a read of a pipe cannot be waited for; it ends on its own, and the log
  // stays open until it has.
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The thread started once the caller's thread has read some of the log
  // itself, into the first buffer, which it keeps until it gives it back.
  // False when no thread can be had: the caller's thread reads on.
  bool StartLate();

  // False when no thread was started.
  bool Running() const { return running_; }
  size_t PieceSize() const;
  // For the caller's thread once the read-ahead has stopped.
  LogBytes& Bytes() const;
  // Where no thread was started: the log's bytes, taken out.
  std::unique_ptr<LogBytes> TakeBytesBack();
  unsigned char* Buffer(int index) const;
  // Whether the pieces come marked.
  bool Marking() const;
  // The planes of the buffer's marks, for the bytes read into it (and for
  // those the caller has marked in front of them); all nullptr without a marking.
  uint64_t* const* Marks(int index) const;
  // Marks the buffer's bytes from `from` to `to`, in whole words of 64 bytes
  // (and with the bytes behind `to` in view): the reading thread each piece
  // it reads, the caller's thread the bytes it carries over in front of the
  // next piece. Nothing without a marking.
  void Mark(int index, size_t from, size_t to) const;

  // The next piece read, waiting for it.
  Piece Take();
  // A piece read waits to be taken.
  bool Ready() const;
  // Called by the reading thread, with no lock held, each time it has read
  // a piece (or stopped): for takers that wait elsewhere.
  void CallWhenRead(std::function<void()> wake);
  // The buffer is free to be read into again.
  void Give(int buffer);

 private:
  struct State;
  static void Produce(std::shared_ptr<State> state);

  std::shared_ptr<State> state_;
  bool running_ = false;
};

}  // namespace kolv
