// The reading thread and the buffers it shares with the caller's thread.
#include "feed/read_ahead.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "feed/read_ahead_testing.h"
#include "platform/system_io.h"

namespace kolv {
namespace {

// The marks of a buffer's bytes: one bit a byte in each plane, and a word behind.
constexpr size_t kMarkWords = kBufferSize / 64 + 2;

// The hook of the tests that hold the reading thread inside a read.
std::atomic<void (*)()> insideRead{nullptr};

}  // namespace

struct ReadAhead::State {
  State(std::unique_ptr<LogBytes> logBytes, ByteMarking byteMarking, size_t readSize, size_t bufferCount)
      : bytes(std::move(logBytes)), marking(byteMarking), pieceSize(readSize) {
    while (buffers.size() < bufferCount) AddBuffer();
  }
  // One more buffer, free for reading into.
  void AddBuffer() {
    free.push_back(static_cast<int>(buffers.size()));
    buffers.push_back(NewPageAlignedBytes(kBufferSize));
    std::array<uint64_t*, kMarkPlanes> planes{};
    if (marking != nullptr) {
      marks.emplace_back(new uint64_t[kMarkPlanes * kMarkWords]());
      for (size_t p = 0; p < kMarkPlanes; ++p) planes[p] = marks.back().get() + p * kMarkWords;
    }
    markPlanes.push_back(planes);
  }
  // A reader that waits for room is woken once it has room for this many
  // reads: half the hand-overs of waking it for every buffer. The buffers
  // are all made before the thread starts (StartLate adds them to the one
  // the caller's thread read into).
  size_t RefillBatch() const { return std::max<size_t>(buffers.size() / 2, 1); }
  // See ReadAhead::Mark.
  void Mark(int buffer, size_t from, size_t to) const {
    if (marking == nullptr) return;
    const size_t firstWord = from / 64;
    uint64_t* planes[kMarkPlanes];
    for (size_t p = 0; p < kMarkPlanes; ++p) planes[p] = markPlanes[static_cast<size_t>(buffer)][p] + firstWord;
    marking(buffers[static_cast<size_t>(buffer)].get() + firstWord * 64, (to + 63) / 64 - firstWord, planes);
  }
  // Taken by the caller's thread when the reading thread will not read again.
  std::unique_ptr<LogBytes> bytes;
  const ByteMarking marking;
  const size_t pieceSize;
  std::vector<PageAlignedBytes> buffers;
  std::vector<std::unique_ptr<uint64_t[]>> marks;
  std::vector<std::array<uint64_t*, kMarkPlanes>> markPlanes;
  std::mutex mutex;
  std::condition_variable roomReady;   // for the reading thread
  std::condition_variable pieceReady;  // for the caller's thread
  std::deque<int> free;
  std::deque<Piece> filled;
  bool stop = false;
  // The reading thread is between taking a buffer and handing it over.
  bool reading = false;
  // Who sleeps: only a sleeper is notified.
  bool readerWaits = false;
  bool takerWaits = false;
  std::function<void()> wake;
};

ReadAhead::ReadAhead(std::unique_ptr<LogBytes> bytes, ByteMarking marking, size_t pieceSize, bool wanted,
                     size_t bufferCount)
    : state_(std::make_shared<State>(std::move(bytes), marking, pieceSize, wanted ? std::max<size_t>(bufferCount, 2) : 1)) {
  if (wanted) running_ = sysio::StartThread([state = state_] { Produce(state); });
}

bool ReadAhead::StartLate() {
  state_->free.clear();
  while (state_->buffers.size() < kReadAheadBuffers) state_->AddBuffer();
  running_ = sysio::StartThread([state = state_] { Produce(state); });
  return running_;
}

ReadAhead::~ReadAhead() {
  std::unique_ptr<LogBytes> closing;
  const std::lock_guard lock(state_->mutex);
  state_->stop = true;
  state_->roomReady.notify_one();
  // Out of a read, the thread reads no more once it sees the stop: the log
  // is closed now, not whenever the thread gets round to ending.
  if (!state_->reading) closing = std::move(state_->bytes);
}

size_t ReadAhead::PieceSize() const { return state_->pieceSize; }
LogBytes& ReadAhead::Bytes() const { return *state_->bytes; }
std::unique_ptr<LogBytes> ReadAhead::TakeBytesBack() { return std::move(state_->bytes); }
unsigned char* ReadAhead::Buffer(int index) const { return state_->buffers[static_cast<size_t>(index)].get(); }
bool ReadAhead::Marking() const { return state_->marking != nullptr; }
uint64_t* const* ReadAhead::Marks(int index) const { return state_->markPlanes[static_cast<size_t>(index)].data(); }

void ReadAhead::Mark(int index, size_t from, size_t to) const { state_->Mark(index, from, to); }

ReadAhead::Piece ReadAhead::Take() {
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

void ReadAhead::Give(int buffer) {
  const std::lock_guard lock(state_->mutex);
  state_->free.push_back(buffer);
  // A reader that waits for room is woken once it has room for a batch
  // of reads: half the hand-overs of waking it for every buffer.
  if (state_->readerWaits && state_->free.size() >= state_->RefillBatch()) state_->roomReady.notify_one();
}

bool ReadAhead::Ready() const {
  const std::lock_guard lock(state_->mutex);
  return !state_->filled.empty();
}

void ReadAhead::CallWhenRead(std::function<void()> wake) {
  const std::lock_guard lock(state_->mutex);
  state_->wake = std::move(wake);
}

void ReadAhead::Produce(std::shared_ptr<State> state) {
  for (;;) {
    int buffer;
    {
      std::unique_lock lock(state->mutex);
      if (!state->stop && state->free.empty()) {
        state->readerWaits = true;
        state->roomReady.wait(lock, [&] { return state->stop || state->free.size() >= state->RefillBatch(); });
        state->readerWaits = false;
      }
      if (state->stop) return;
      buffer = state->free.front();
      state->free.pop_front();
      state->reading = true;
    }
    Piece piece{buffer, 0, nullptr, false};
    if (void (*const hook)() = insideRead.load()) hook();
    try {
      piece.size = state->bytes->Read(state->buffers[static_cast<size_t>(buffer)].get() + kHeadroom, state->pieceSize);
      piece.ended = piece.size == 0;
    } catch (...) {
      // Handed to the caller's thread, which meets it where it would have
      // met it reading itself.
      piece.failure = std::current_exception();
    }
    if (piece.size > 0) state->Mark(buffer, kHeadroom, kHeadroom + piece.size);
    const bool last = piece.size == 0;
    std::function<void()> wake;
    {
      const std::lock_guard lock(state->mutex);
      state->reading = false;
      // Moved, so that a failure is released by the caller's thread alone.
      state->filled.push_back(std::move(piece));
      if (state->takerWaits) state->pieceReady.notify_one();
      wake = state->wake;
    }
    if (wake) wake();
    if (last) return;
  }
}

void ReadAheadTesting::HoldInsideEachRead(void (*hook)()) { insideRead.store(hook); }

}  // namespace kolv
