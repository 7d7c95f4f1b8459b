// The node table. Records come from pools of consecutive records, so that
// nodes met one after another lie close together in memory.
#include "analysis/node_table.h"

#include <algorithm>
#include <bit>
#include <new>
#include <utility>

#include "failure/run_ends.h"

namespace kolv {
namespace {

constexpr int32_t kPoolSize = 256;

int32_t LowSixteenBitsSigned(int32_t value) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFFu));
}

// Fibonacci hashing: the high bits of the product depend on every bit of the
// key, so keys that differ only in their low decimal digits spread apart.
size_t HashOf(int64_t key, size_t mask) {
  return static_cast<size_t>((static_cast<uint64_t>(key) * 0x9E3779B97F4A7C15u) >> 32) & mask;
}

// The index is at most half full; it starts small, so that the entries of a
// few hundred nodes stay in the nearest cache, and doubles as nodes come.
constexpr size_t kFirstIndexSize = 1024;
size_t IndexSizeFor(int32_t nodes) { return std::bit_ceil(2 * static_cast<size_t>(std::max(nodes, 1))); }

}  // namespace

NodeTable::NodeTable(int32_t slotCount, bool narrowParts) : slotCount_(slotCount), narrowParts_(narrowParts) {
  keys_.reserve(static_cast<size_t>(slotCount));
  references_.reserve(static_cast<size_t>(slotCount));
  index_.assign(std::min(kFirstIndexSize, IndexSizeFor(slotCount)), 0);
  indexMask_ = index_.size() - 1;
}

int32_t& NodeTable::IndexEntry(int64_t key) {
  // At least half the entries are empty: the probe ends.
  for (size_t at = HashOf(key, indexMask_);; at = (at + 1) & indexMask_) {
    int32_t& entry = index_[at];
    if (entry == 0 || keys_[static_cast<size_t>(entry - 1)] == key) return entry;
  }
}

void NodeTable::RebuildIndex() {
  index_.assign(std::max(index_.size(), std::min(IndexSizeFor(NodeCount()), IndexSizeFor(slotCount_))), 0);
  indexMask_ = index_.size() - 1;
  for (size_t slot = 0; slot < keys_.size(); ++slot) IndexEntry(keys_[slot]) = static_cast<int32_t>(slot + 1);
  lastFound_ = 0;
}

NodeTally* NodeTable::NewNodeTally(const NodeAddress& address, int64_t key) {
  try {
    if (pools_.empty() || poolUsed_ == kPoolSize) {
      pools_.push_back(std::make_unique<NodeTally[]>(kPoolSize));
      poolUsed_ = 0;
    }
  } catch (const std::bad_alloc&) {
    throw RunStop{RunError::MemoryRefused};
  }
  NodeTally* tally = &pools_.back()[static_cast<size_t>(poolUsed_++)];
  tally->key = key;
  if (narrowParts_) {
    tally->zone = LowSixteenBitsSigned(address.zone);
    tally->net = LowSixteenBitsSigned(address.net);
    tally->node = LowSixteenBitsSigned(address.node);
    tally->point = LowSixteenBitsSigned(address.point);
  } else {
    tally->zone = address.zone;
    tally->net = address.net;
    tally->node = address.node;
    tally->point = address.point;
  }
  return tally;
}

NodeTally* NodeTable::FindOrAddOtherNode(const NodeAddress& address, int64_t key) {
  int32_t& entry = IndexEntry(key);
  if (entry != 0) {
    lastFound_ = static_cast<size_t>(entry - 1);
    return references_[lastFound_];
  }
  const size_t filled = keys_.size();
  if (filled == static_cast<size_t>(slotCount_)) return nullptr;
  NodeTally* tally = NewNodeTally(address, key);
  keys_.push_back(key);
  references_.push_back(tally);
  entry = static_cast<int32_t>(filled + 1);
  if (2 * keys_.size() > index_.size()) RebuildIndex();
  lastFound_ = filled;
  return tally;
}

void NodeTable::SortNodes() {
  // Ascending keys. No two slots hold the same key, so every sort gives
  // this one order. The sort moves references, never records; each record
  // holds its own key.
  std::sort(references_.begin(), references_.end(), [](const NodeTally* a, const NodeTally* b) { return a->key < b->key; });
  for (size_t slot = 0; slot < references_.size(); ++slot) keys_[slot] = references_[slot]->key;
  RebuildIndex();
}

void NodeTable::Clear() {
  keys_.clear();
  references_.clear();
  std::fill(index_.begin(), index_.end(), 0);
  lastFound_ = 0;
  pools_.clear();
  poolUsed_ = 0;
}

const NodeTally* NodeTable::Slot(int32_t i) const {
  if (i < 1 || i > NodeCount()) return nullptr;
  return references_[static_cast<size_t>(i - 1)];
}

}  // namespace kolv
