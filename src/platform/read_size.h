// How large a read to ask of the system for a given destination, and the
// buffers that reads go into. The system copies read bytes about five times
// slower into an address 1 to 31 bytes past the start of a page than into
// one at its start or 32 bytes and more past it. Every read of the log is
// sized so that it starts at a fast offset or ends where the next fast one
// begins.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace kolv {

inline constexpr size_t kPageSize = 4096;
inline constexpr size_t kFirstFastOffset = 32;

constexpr bool FastReadDestination(size_t offsetInPage) {
  return offsetInPage % kPageSize == 0 || offsetInPage % kPageSize >= kFirstFastOffset;
}

// The number of bytes, at most capacity, for one read into `into`: capacity
// where the destination's offset in its page is fast, else only up to the
// first fast offset, so that the reads behind it land there.
inline size_t ReadSizeAt(const unsigned char* into, size_t capacity) {
  const size_t offset = reinterpret_cast<uintptr_t>(into) % kPageSize;
  if (FastReadDestination(offset)) return capacity;
  return std::min(capacity, kFirstFastOffset - offset);
}

struct PageAlignedDelete {
  void operator()(unsigned char* bytes) const { operator delete[](bytes, std::align_val_t{kPageSize}); }
};
using PageAlignedBytes = std::unique_ptr<unsigned char[], PageAlignedDelete>;

// size zero bytes from the start of a page on: a read into the buffer's
// start is fast.
inline PageAlignedBytes NewPageAlignedBytes(size_t size) {
  return PageAlignedBytes(new (std::align_val_t{kPageSize}) unsigned char[size]());
}
// The same, not cleared: for bytes that are read into before they are used.
inline PageAlignedBytes NewPageAlignedRoom(size_t size) {
  return PageAlignedBytes(new (std::align_val_t{kPageSize}) unsigned char[size]);
}

}  // namespace kolv
