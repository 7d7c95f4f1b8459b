// The node table. Records come from pools of consecutive records, so that
// nodes met one after another lie close together in memory.
#include "analysis/node_table.h"


#include <new>
#include <utility>

#include "analysis/key_search.h"
#include "analysis/run_stop.h"

namespace kolv {
namespace {

constexpr int32_t kPoolSize = 256;

int32_t LowSixteenBitsSigned(int32_t value) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFFu));
}

}  // namespace

NodeTable::NodeTable(int32_t slotCount, bool narrowParts) : slotCount_(slotCount), narrowParts_(narrowParts) {
  keys_.reserve(static_cast<size_t>(slotCount));
  references_.reserve(static_cast<size_t>(slotCount));
}

NodeTally* NodeTable::NewNodeTally(const NodeAddress& address, int64_t key) {
  try {
    if (pools_.empty() || poolUsed_ == kPoolSize) {
      pools_.push_back(std::make_unique<NodeTally[]>(kPoolSize));
      poolUsed_ = 0;
    }
  } catch (const std::bad_alloc&) {
    throw RunStop{kMemoryRefusedError};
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

NodeTally* NodeTable::FindOrAddNode(const NodeAddress& address, int64_t key) {
  const size_t filled = keys_.size();
  const size_t slot = FirstKeyIndex(keys_.data(), filled, key);
  if (slot < filled) return references_[slot];
  if (filled == static_cast<size_t>(slotCount_)) return nullptr;
  NodeTally* tally = NewNodeTally(address, key);
  keys_.push_back(key);
  references_.push_back(tally);
  return tally;
}

void NodeTable::SortNodes() {
  // Selection sort over the filled slots; only a strictly smaller key moves
  // the choice. The exchanges move references, never records.
  const size_t filled = keys_.size();
  for (size_t i = 0; i + 1 < filled; ++i) {
    size_t smallest = i;
    for (size_t j = i + 1; j < filled; ++j) {
      if (keys_[smallest] > keys_[j]) smallest = j;
    }
    std::swap(keys_[smallest], keys_[i]);
    std::swap(references_[smallest], references_[i]);
  }
}

const NodeTally* NodeTable::Slot(int32_t i) const {
  if (i < 1 || i > NodeCount()) return nullptr;
  return references_[static_cast<size_t>(i - 1)];
}

}  // namespace kolv
