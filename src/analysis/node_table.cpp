// The node table. Records come from pools of consecutive records, so that
// nodes met one after another lie close together in memory.
#include "analysis/node_table.h"

#include <new>
#include <utility>

#include "analysis/run_stop.h"

namespace kolv {
namespace {

constexpr int32_t kPoolSize = 256;

int32_t LowSixteenBitsSigned(int32_t value) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFFu));
}

}  // namespace

NodeTable::NodeTable(int32_t slotCount, bool narrowParts) : slotCount_(slotCount), narrowParts_(narrowParts) {
  slots_.reserve(static_cast<size_t>(slotCount));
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
  NodeTally* tally = &pools_.back()[poolUsed_++];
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
  // Linear search from slot 1 over the keys held beside the references.
  const SlotEntry* slots = slots_.data();
  const size_t filled = slots_.size();
  for (size_t i = 0; i < filled; ++i) {
    if (slots[i].key == key) return slots[i].tally;
  }
  if (filled == static_cast<size_t>(slotCount_)) return nullptr;
  NodeTally* tally = NewNodeTally(address, key);
  slots_.push_back({key, tally});
  return tally;
}

void NodeTable::SortNodes() {
  // Selection sort over the filled slots; only a strictly smaller key moves
  // the choice, so the scan is stable for equal keys.
  const size_t filled = slots_.size();
  for (size_t i = 0; i + 1 < filled; ++i) {
    size_t smallest = i;
    for (size_t j = i + 1; j < filled; ++j) {
      if (slots_[smallest].key > slots_[j].key) smallest = j;
    }
    std::swap(slots_[smallest], slots_[i]);
  }
}

const NodeTally* NodeTable::Slot(int32_t i) const {
  if (i < 1 || i > static_cast<int32_t>(slots_.size())) return nullptr;
  return slots_[static_cast<size_t>(i - 1)].tally;
}

}  // namespace kolv
