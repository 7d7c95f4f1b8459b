// The piece analysis. The thread that takes a piece cuts it into lines
// (log/piece_lines.h) and reads the walks of its lines into records; it
// keeps what the piece holds of the lines that cross its edges. The
// counting thread takes the pieces in the log's order: it puts together
// each line that crosses from one piece into the next and reads its walks
// itself, counts every walk, and writes the progress line of each block
// once all of the block's bytes are known to have been read. A block that
// a walk stopping the run lies in is written before the run stops, as one
// reader writes it before it hands out the line; no block behind it is.
#include "analysis/piece_analysis.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/line_walks_internal.h"
#include "analysis/piece_analysis_testing.h"
#include "failure/run_ends.h"
#include "feed/cache_lines.h"
#include "log/log_reader.h"
#include "log/piece_lines.h"
#include "platform/read_size.h"
#include "platform/system_io.h"

namespace kolv {
namespace {

std::atomic<int> threadsAtWork{0};

// A walk, and the byte of the log that ends its line: the walk counts once
// the block of that byte has been read.
struct WalkRecord {
  CountedWalk walk;
  uint64_t lineEnd;
};

// What a thread made of a piece.
struct CutPiece {
  uint64_t position = 0;
  size_t size = 0;
  bool last = false;
  std::exception_ptr failure;
  bool startsWithLine = true;
  bool holdsLineEnd = false;
  size_t firstLineEnd = 0;
  // The first characters of the piece's head and tail (PieceLines).
  std::string head;
  std::string tail;
  LinePhase endPhase = LinePhase::BetweenLines;
  unsigned char lastByte = 0;
  // The walks of the lines that lie wholly within the piece, in order.
  std::vector<WalkRecord> records;
};

// A thread's own room: for the bytes of the pieces it reads itself, their
// marks and the walks of a line.
struct CuttingRoom {
  PageAlignedBytes bytes = NewPageAlignedRoom(kPieceRoomSize);
  std::unique_ptr<PieceMarks> marks{new PieceMarks};  // made afresh for every piece
  LineWalks walks;
};

void CutInto(const LogPieces::Piece& piece, CuttingRoom& room, CutPiece& cut) {
  cut.position = piece.position;
  cut.size = piece.size;
  cut.last = piece.last;
  cut.failure = piece.failure;
  cut.records.clear();
  cut.head.clear();
  cut.tail.clear();
  if (piece.failure || piece.size == 0) return;
  PieceLines lines(piece.bytes, piece.size, piece.byteBefore, *room.marks);
  cut.startsWithLine = lines.StartsWithLine();
  cut.holdsLineEnd = lines.HoldsLineEnd();
  cut.firstLineEnd = lines.FirstLineEnd();
  cut.head.assign(lines.Head().substr(0, kMaxLineLength));
  cut.tail.assign(lines.Tail().substr(0, kMaxLineLength));
  cut.endPhase = lines.EndPhase();
  cut.lastByte = piece.bytes[piece.size - 1];
  std::string_view line;
  size_t end = 0;
  while (lines.NextCandidateLine(line, end)) {
    ReadLineWalks(line, room.walks);
    for (size_t i = 0; i < room.walks.count; ++i) {
      cut.records.push_back({StoreSpeed(room.walks.walk[i]), piece.position + end});
    }
  }
}

// The count in the log's order, the lines across the pieces' edges and the
// progress lines.
class InOrderCount {
 public:
  InOrderCount(TrafficFigures& figures, ProgressSink& progress, uint64_t origin)
      : figures_(figures), progress_(progress), origin_(origin), seenEnd_(origin) {}

  // Counts the piece behind those counted before, then writes the progress
  // lines of the blocks its bytes complete. Throws RunStop as a count does;
  // StopLineEnd() then says where the line of that walk ends.
  void Count(const CutPiece& piece) {
    See(piece);
    if (piece.size > 0) CountLines(piece);
    if (seenEnd_ > origin_) WriteBlocksThrough(seenEnd_ - 1);
  }

  // A piece that is not counted, behind the walk that stopped the count:
  // how far the log goes.
  void See(const CutPiece& piece) {
    seenEnd_ = piece.position + piece.size;
    ended_ = piece.last;
    if (piece.size > 0) lastByte_ = piece.lastByte;
  }

  // The progress lines of the blocks up to the one that holds `byte`, as far
  // as their bytes are known to have been read: a block whose end lies
  // behind the bytes seen so far waits, unless the log has ended.
  void WriteBlocksThrough(uint64_t byte) {
    if (byte < origin_) return;
    const uint64_t lastBlock = (byte - origin_) / kLogBlockSize;
    while (reported_ <= lastBlock) {
      const uint64_t blockEnd = origin_ + (reported_ + 1) * kLogBlockSize;
      if (blockEnd <= seenEnd_) {
        progress_.BlockRead(blockEnd);
      } else if (ended_ && seenEnd_ > origin_ + reported_ * kLogBlockSize) {
        progress_.BlockRead(seenEnd_);  // the last block, read short
      } else {
        return;
      }
      ++reported_;
    }
  }
  bool ReportedThrough(uint64_t byte) const { return origin_ + reported_ * kLogBlockSize > byte; }

  uint64_t StopLineEnd() const { return stopLineEnd_; }
  bool Ended() const { return ended_; }
  uint64_t SeenEnd() const { return seenEnd_; }

  // Where the pieces leave off, for the reader that goes on.
  ReadingLeftOff LeftOff() const {
    const auto blockFill = static_cast<size_t>((seenEnd_ - origin_) % kLogBlockSize);
    return {phase_, std::string_view(open_, openLength_), blockFill, lastByte_};
  }

 private:
  void CountLines(const CutPiece& piece) {
    if (phase_ == LinePhase::InLine) {
      Append(piece.head);
      if (piece.holdsLineEnd) {
        CountOpenLine(piece.position + piece.firstLineEnd);
        phase_ = LinePhase::BetweenLines;
      }
    }
    for (const WalkRecord& record : piece.records) {
      stopLineEnd_ = record.lineEnd;
      CountWalk(record.walk, figures_);
    }
    // A piece that holds a line end, or starts with a line, decides the
    // phase behind it; one that does neither lies inside the open line.
    if (piece.holdsLineEnd || piece.startsWithLine) {
      phase_ = piece.endPhase;
      openLength_ = 0;
      if (phase_ == LinePhase::InLine) Append(piece.tail);
    }
  }

  void Append(std::string_view text) {
    const size_t taken = std::min(text.size(), kMaxLineLength - openLength_);
    std::memcpy(open_ + openLength_, text.data(), taken);
    openLength_ += taken;
  }

  // A line that crossed from one piece into another, put together here.
  void CountOpenLine(uint64_t lineEnd) {
    stopLineEnd_ = lineEnd;
    ReadLineWalks(std::string_view(open_, openLength_), walks_);
    for (size_t i = 0; i < walks_.count; ++i) CountWalk(StoreSpeed(walks_.walk[i]), figures_);
  }

  TrafficFigures& figures_;
  ProgressSink& progress_;
  const uint64_t origin_;
  uint64_t seenEnd_;
  uint64_t reported_ = 0;  // blocks whose progress line is written
  bool ended_ = false;
  unsigned char lastByte_ = 0;
  uint64_t stopLineEnd_ = 0;
  LinePhase phase_ = LinePhase::BetweenLines;
  // The open line's first characters, and room for scans behind them.
  char open_[kMaxLineLength + kScanSlack] = {};
  size_t openLength_ = 0;
  LineWalks walks_;
};

// What the threads share. A fixed number of pieces is in flight: taken, cut
// or waiting to be counted. A piece is cut into the slot of its number.
class PieceWork {
 public:
  // threads: the threads that cut the pieces.
  PieceWork(LogPieces& pieces, int threads)
      : pieces_(pieces), slots_(2 * static_cast<size_t>(threads)), dropCountedRecords_(threads > 1) {}

  // For the counting thread: the piece of this number, cut. While it is
  // being cut, this thread cuts the pieces behind it.
  const CutPiece& WaitFor(uint64_t number, CuttingRoom& room) {
    std::unique_lock lock(mutex_);
    Slot& slot = SlotOf(number);
    while (!slot.cut) {
      if (CanTake()) {
        TakeAndCut(lock, room);
        continue;
      }
      counterWaits_ = true;
      forCounter_.wait(lock);
      counterWaits_ = false;
    }
    return slot.piece;
  }

  // The piece of this number is counted: its slot is free. The thread that
  // cuts the next piece into it writes its records where this thread has
  // read them (feed/cache_lines.h).
  void Counted(uint64_t number) {
    const std::vector<WalkRecord>& records = SlotOf(number).piece.records;
    if (dropCountedRecords_) DropFromCaches(records.data(), records.size() * sizeof(WalkRecord));
    const std::lock_guard lock(mutex_);
    SlotOf(number).cut = false;
    ++nextToCount_;
    if (workersWaiting_ > 0 && CanTake()) forWorkers_.notify_one();
  }

  // The pieces' reading thread has read a piece.
  void PieceReady() {
    const std::lock_guard lock(mutex_);
    if (counterWaits_) {
      forCounter_.notify_one();
    } else if (workersWaiting_ > 0) {
      forWorkers_.notify_one();
    }
  }

  void Work() {
    std::unique_ptr<CuttingRoom> room;
    try {
      room = std::make_unique<CuttingRoom>();
    } catch (const std::bad_alloc&) {
      // No room for this thread: the others cut its share.
    }
    std::unique_lock lock(mutex_);
    while (room && !stop_) {
      if (!CanTake()) {
        ++workersWaiting_;
        forWorkers_.wait(lock);
        --workersWaiting_;
        continue;
      }
      TakeAndCut(lock, *room);
    }
    --threadsAtWork;
    if (--running_ == 0) forCounter_.notify_all();
  }

  // A thread started (with Work) holds the work until it has left it.
  void Started() {
    const std::lock_guard lock(mutex_);
    ++running_;
    ++threadsAtWork;
  }
  void NotStarted() {
    const std::lock_guard lock(mutex_);
    --threadsAtWork;
    if (--running_ == 0) forCounter_.notify_all();
  }

  // No piece is taken any more; returns once no other thread works.
  void Stop() {
    std::unique_lock lock(mutex_);
    stop_ = true;
    forWorkers_.notify_all();
    forCounter_.wait(lock, [&] { return running_ == 0; });
  }

 private:
  struct Slot {
    bool cut = false;
    CutPiece piece;
  };

  Slot& SlotOf(uint64_t number) { return slots_[static_cast<size_t>(number % slots_.size())]; }

  bool CanTake() {
    return !stop_ && !noMorePieces_ && nextToTake_ < nextToCount_ + slots_.size() && pieces_.NextReady();
  }

  // Takes the next piece and cuts it, without the lock meanwhile.
  void TakeAndCut(std::unique_lock<std::mutex>& lock, CuttingRoom& room) {
    LogPieces::Piece piece = pieces_.TakeNext();
    ++nextToTake_;
    if (piece.last) noMorePieces_ = true;
    Slot& slot = SlotOf(piece.number);
    lock.unlock();
    pieces_.GetBytes(piece, room.bytes.get());
    try {
      CutInto(piece, room, slot.piece);
    } catch (...) {
      slot.piece.records.clear();
      slot.piece.failure = std::current_exception();
    }
    pieces_.GiveBack(piece);
    lock.lock();
    if (slot.piece.last || slot.piece.failure) noMorePieces_ = true;
    slot.cut = true;
    if (counterWaits_ && piece.number == nextToCount_) forCounter_.notify_one();
  }

  LogPieces& pieces_;
  std::vector<Slot> slots_;
  const bool dropCountedRecords_;
  std::mutex mutex_;
  std::condition_variable forWorkers_;
  std::condition_variable forCounter_;
  uint64_t nextToTake_ = 0;
  uint64_t nextToCount_ = 0;
  bool noMorePieces_ = false;  // a last piece, or a failure, has been read
  bool stop_ = false;
  int running_ = 0;
  int workersWaiting_ = 0;
  bool counterWaits_ = false;
};

// The threads beside this one, started once the log is known to be long
// enough: a thread that reads and decompresses the pieces keeps one
// processor busy.
class CuttingThreads {
 public:
  CuttingThreads(std::shared_ptr<PieceWork> work, LogPieces& pieces, int threads)
      : work_(std::move(work)), pieces_(pieces), threads_(threads) {
    pieces_.CallWhenReady([work = work_] { work->PieceReady(); });
    if (pieces_.KnownToBeLong()) Start();
  }
  ~CuttingThreads() { Stop(); }
  CuttingThreads(const CuttingThreads&) = delete;
  CuttingThreads& operator=(const CuttingThreads&) = delete;

  // Piece `number` has been taken by the counting thread, holding bytes.
  void Seen(uint64_t number, const CutPiece& piece) {
    if (!started_ && number >= 1 && piece.size > 0) Start();
  }

  void Stop() {
    if (stopped_) return;
    stopped_ = true;
    work_->Stop();
    pieces_.CallWhenReady(nullptr);
  }

 private:
  void Start() {
    started_ = true;
    const int count = threads_ - 1 - (pieces_.ReadInAThreadOfItsOwn() ? 1 : 0);
    for (int i = 0; i < count; ++i) {
      work_->Started();
      if (!sysio::StartThread([work = work_] { work->Work(); })) work_->NotStarted();
    }
  }

  std::shared_ptr<PieceWork> work_;
  LogPieces& pieces_;
  const int threads_;
  bool started_ = false;
  bool stopped_ = false;
};

// A walk stopped the run: its block's progress line comes first, and for
// that the bytes behind the walk's line may have to show where the block
// ends. A read that fails before they do is what one reader would meet
// first.
[[noreturn]] void StopAfterItsBlock(InOrderCount& count, PieceWork& work, CuttingRoom& room, uint64_t next) {
  const std::exception_ptr stop = std::current_exception();
  const uint64_t lineEnd = count.StopLineEnd();
  count.WriteBlocksThrough(lineEnd);
  for (; !count.ReportedThrough(lineEnd) && !count.Ended(); ++next) {
    const CutPiece& piece = work.WaitFor(next, room);
    if (piece.failure) std::rethrow_exception(piece.failure);
    count.See(piece);
    work.Counted(next);
    count.WriteBlocksThrough(lineEnd);
  }
  std::rethrow_exception(stop);
}

}  // namespace

int PieceAnalysisTesting::ThreadsAtWork() { return threadsAtWork.load(); }

std::unique_ptr<LogBlocks> AnalyseLogInPieces(LogPieces& pieces, ProgressSink& progress, TrafficFigures& figures,
                                              int threads) {
  threads = std::clamp(threads, 1, kMostCuttingThreads);
  const auto work = std::make_shared<PieceWork>(pieces, threads);
  CuttingRoom room;
  std::optional<InOrderCount> count;
  {
    CuttingThreads others(work, pieces, threads);
    for (uint64_t number = 0;; ++number) {
      const CutPiece& piece = work->WaitFor(number, room);
      // The pieces count from where the log starts (standard input may
      // stand inside a file).
      if (!count) count.emplace(figures, progress, piece.position);
      if (piece.failure) std::rethrow_exception(piece.failure);
      others.Seen(number, piece);
      try {
        count->Count(piece);
      } catch (const RunStop&) {
        work->Counted(number);
        StopAfterItsBlock(*count, *work, room, number + 1);
      }
      const bool last = piece.last;
      work->Counted(number);
      if (last) break;
    }
  }
  // Every piece has been given back: the rest is this thread's.
  std::unique_ptr<LogBlocks> rest = pieces.Rest(count->SeenEnd());
  LogReader reader(*rest, progress, count->LeftOff());
  AnalyseRestOfLog(reader, figures);
  return rest;
}

}  // namespace kolv
