// The log reader. Lines are cut out of the block by searching for the first
// byte below 0x20 several bytes at a time; a line that runs over the end of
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

// Index of the first byte below 0x20 in block[from, kLogBlockSize), or
// kLogBlockSize. The scan may read up to 15 bytes past the block's end.
size_t FindLineEnd(const unsigned char* block, size_t from) {
#if defined(__SSE2__)
  const __m128i highestControl = _mm_set1_epi8(0x1F);
  for (size_t i = from; i < kLogBlockSize; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i));
    // min(b, 0x1F) == b exactly when b <= 0x1F, comparing unsigned.
    const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(bytes, highestControl), bytes));
    if (mask != 0) return std::min(kLogBlockSize, i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask))));
  }
  return kLogBlockSize;
#else
  size_t i = from;
  while (i < kLogBlockSize && block[i] >= 0x20) ++i;
  return i;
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
  size_t end = FindLineEnd(block_, blockPos_);
  if (end < kLogBlockSize && end - start <= kMaxLineLength) {
    // The common case: the whole line lies in the block; hand out a view of it.
    blockPos_ = end + 1;  // the byte that ends the line is consumed
    return {reinterpret_cast<const char*>(block_ + start), end - start};
  }
  size_t length = 0;
  blockPos_ = start;
  for (;;) {
    end = FindLineEnd(block_, blockPos_);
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
