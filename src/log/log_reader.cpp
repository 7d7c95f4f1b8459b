// The log reader. Each block read is marked once where its bytes below 0x20
// stand, and lines are cut out of it along those marks; a line that runs over the end of
// the block goes on in the next one, whose read writes its progress line at
// the moment the line needs its first byte, as a byte-by-byte reader would.
#include "log/log_reader.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kolv {
namespace {

// Marks every byte below 0x20 of the block in a bitmap, bit i of word i/64
// for byte i. One pass over the block without a data-dependent branch; the
// lines are then found by looking for set bits.
void MarkLineEnds(const unsigned char* block, uint64_t* bits) {
#if defined(__SSE2__)
  const __m128i highestControl = _mm_set1_epi8(0x1F);
  for (size_t word = 0; word < kLogBlockSize / 64; ++word) {
    uint64_t mask = 0;
    for (size_t part = 0; part < 4; ++part) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + word * 64 + part * 16));
      // min(b, 0x1F) == b exactly when b <= 0x1F, comparing unsigned.
      const unsigned controls =
          static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(bytes, highestControl), bytes)));
      mask |= uint64_t{controls} << (part * 16);
    }
    bits[word] = mask;
  }
#else
  for (size_t word = 0; word < kLogBlockSize / 64; ++word) {
    uint64_t mask = 0;
    for (size_t bit = 0; bit < 64; ++bit) mask |= uint64_t{block[word * 64 + bit] < 0x20} << bit;
    bits[word] = mask;
  }
#endif
}

}  // namespace

LogReader::LogReader(LogSource& source, OutputStream& progress)
    : source_(source), progress_(progress), block_(ownBlock_) {
  std::memset(ownBlock_, 0, sizeof ownBlock_);
}

bool LogReader::LogAtEnd() {
  // While the block holds unread bytes the log cannot have ended: no need
  // to ask the system for position and size.
  if (blockPos_ < blockFill_) return false;
  return source_.AtEnd();
}

size_t LogReader::FindLineEnd(size_t from) const {
  if (from >= kLogBlockSize) return kLogBlockSize;
  size_t word = from / 64;
  uint64_t bits = lineEnds_[word] & (~uint64_t{0} << (from % 64));
  while (bits == 0) {
    if (++word == kLogBlockSize / 64) return kLogBlockSize;
    bits = lineEnds_[word];
  }
  return word * 64 + static_cast<size_t>(__builtin_ctzll(bits));
}

void LogReader::WriteProgressLine() {
  char text[48];
  char* end = text + sizeof text;
  char* start = end;
  static constexpr std::string_view kTail = " bytes analyzed...\r";
  start -= kTail.size();
  std::memcpy(start, kTail.data(), kTail.size());
  uint64_t count = source_.Position();
  do {
    *--start = static_cast<char>('0' + count % 10);
    count /= 10;
  } while (count != 0);
  progress_.Write(std::string_view(start, static_cast<size_t>(end - start)));
  progress_.FlushIfInteractive();
}

void LogReader::ReadNextBlock() {
  const LogBlock read = source_.ReadBlock(kLogBlockSize);
  blockFill_ = read.size;
  if (read.size == kLogBlockSize) {
    block_ = read.data;
  } else {
    // Behind the data the block reads as zero bytes, as if cleared before the read.
    std::memcpy(ownBlock_, read.data, read.size);
    std::memset(ownBlock_ + read.size, 0, kLogBlockSize - read.size);
    block_ = ownBlock_;
  }
  MarkLineEnds(block_, lineEnds_);
  WriteProgressLine();
  blockPos_ = 0;
}

unsigned char LogReader::ReadLogByte() {
  if (blockPos_ >= kLogBlockSize) ReadNextBlock();
  return block_[blockPos_++];
}

std::string_view LogReader::ReadLogLine() {
  unsigned char first = ReadLogByte();
  while (first == '\r' || first == '\n') first = ReadLogByte();
  if (first < 0x20) return {line_, 0};
  const size_t start = blockPos_ - 1;
  size_t end = FindLineEnd(blockPos_);
  if (end < kLogBlockSize && end - start <= kMaxLineLength) {
    // The common case: the whole line lies in the block; hand out a view of it.
    blockPos_ = end + 1;  // the byte that ends the line is consumed
    return {reinterpret_cast<const char*>(block_ + start), end - start};
  }
  size_t length = 0;
  blockPos_ = start;
  for (;;) {
    end = FindLineEnd(blockPos_);
    const size_t copied = std::min(end - blockPos_, kMaxLineLength - length);
    std::memcpy(line_ + length, block_ + blockPos_, copied);
    length += copied;
    if (end < kLogBlockSize) {
      blockPos_ = end + 1;
      return {line_, length};
    }
    // The line goes on in the next block.
    blockPos_ = kLogBlockSize;
    ReadNextBlock();
  }
}

}  // namespace kolv
