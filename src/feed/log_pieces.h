// The log in pieces, for threads that cut and read them side by side. A
// regular file is read piece by piece, at each piece's offset, by whichever
// thread takes the piece; a pipe or a compressed log is read (and
// decompressed) in order by a thread of its own, into buffers that are the
// pieces. The pieces are taken one at a time in the log's order (the caller
// keeps to one taker at a time); the thread that took a piece then gets its
// bytes, with no lock held, and gives the piece back when it is done with
// them. Once the pieces end, the rest of the log, if any comes, is read in
// blocks by one reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string_view>

#include "feed/log_block.h"
#include "feed/log_blocks.h"

namespace kolv {

// Room for the bytes of a piece read into a thread's own buffer: the byte
// in front of the piece, the piece (at most kLogPieceSize bytes) and the
// slack. The piece's first byte lies at kPieceRoomOffset, on a page.
inline constexpr size_t kPieceRoomOffset = 4096;
inline constexpr size_t kPieceRoomSize = kPieceRoomOffset + kLogPieceSize + kPieceSlack;

class LogPieces {
 public:
  struct Piece {
    uint64_t number = 0;
    uint64_t position = 0;  // of its first byte, counted as the progress lines count
    // The bytes, followed by kPieceSlack readable ones; set by GetBytes.
    const unsigned char* bytes = nullptr;
    size_t size = 0;
    unsigned char byteBefore = 0;  // the log's byte in front of the piece; 0 in front of the first
    // No piece follows: the log ends behind this one, for now (a file read
    // short), or for good (a stream). Set by GetBytes.
    bool last = false;
    // Reading failed here: no bytes, and no piece follows.
    std::exception_ptr failure;
    int buffer = -1;  // the reading thread's buffer that holds the bytes
  };

  virtual ~LogPieces() = default;

  // The next piece can be taken now, without waiting for a reading thread.
  virtual bool NextReady() = 0;
  // Takes the next piece; only once NextReady() has said so.
  virtual Piece TakeNext() = 0;
  // The bytes of a piece taken, got by the thread that took it, into room
  // (kPieceRoomSize bytes, the thread's own) where that thread reads them
  // itself. Never throws: a failure is the piece's.
  virtual void GetBytes(Piece& piece, unsigned char* room) = 0;
  // Done with the bytes of a piece.
  virtual void GiveBack(Piece& piece) = 0;
  // wake is called, with no lock of the pieces held, whenever a piece has
  // become ready to take, from the reading thread.
  virtual void CallWhenReady(std::function<void()> wake) = 0;
  // Whether a thread of its own reads (and decompresses) the log: it keeps
  // a processor busy.
  virtual bool ReadInAThreadOfItsOwn() const = 0;
  // Whether the log has been seen to be long enough for several threads
  // before its first piece is taken (a file, by its size).
  virtual bool KnownToBeLong() const = 0;

  // The log from position on, where the pieces have ended: the blocks a
  // reader goes on with (a file may have grown since), and the warnings
  // of how it was read once it has ended. Called once, when no piece is
  // taken any more.
  virtual std::unique_ptr<LogBlocks> Rest(uint64_t position) = 0;
};

// The bytes as a log in pieces of pieceSize (1 to kLogPieceSize); they must
// outlive the pieces.
std::unique_ptr<LogPieces> MemoryLogPieces(std::string_view bytes, size_t pieceSize);

}  // namespace kolv
