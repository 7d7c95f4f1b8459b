// The table of remote nodes: a fixed array of slots filled from slot 1
// without gaps, found by address key through a hash index and sorted once by
// key before the report. Records are never freed before the end.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "analysis/real6.h"
#include "log/node_address.h"

namespace kolv {

struct NodeTally {
  int64_t key = 0;
  int32_t zone = 0;
  int32_t net = 0;
  int32_t node = 0;
  int32_t point = 0;
  // Byte totals are 64-bit: a hub moves more than 2 GiB to one node.
  int64_t receivedBytes = 0;
  int64_t sentBytes = 0;
  Real6 meanCps{};
  int32_t receivedFiles = 0;
  int32_t sentFiles = 0;
  int32_t calls = 0;
};

class NodeTable {
 public:
  // narrowParts: keep only the low 16 bits of each address part, sign-extended,
  // in the record (the key always rests on the full values).
  NodeTable(int32_t slotCount, bool narrowParts);
  NodeTable(const NodeTable&) = delete;
  NodeTable& operator=(const NodeTable&) = delete;

  // The record with this key, created in the first empty slot when new;
  // nullptr only when the key is new and every slot is taken.
  // The node of the line before, most often the same, is found in place.
  NodeTally* FindOrAddNode(const NodeAddress& address, int64_t key) {
    if (lastFound_ < keys_.size() && keys_[lastFound_] == key) return references_[lastFound_];
    return FindOrAddOtherNode(address, key);
  }
  void SortNodes();
  // Every slot empty again, the records freed.
  void Clear();

  int32_t SlotCount() const { return slotCount_; }
  int32_t NodeCount() const { return static_cast<int32_t>(references_.size()); }
  // Slot i, 1-based; nullptr for an empty slot.
  const NodeTally* Slot(int32_t i) const;

 private:
  // FindOrAddNode for a key other than the last one found.
  NodeTally* FindOrAddOtherNode(const NodeAddress& address, int64_t key);
  NodeTally* NewNodeTally(const NodeAddress& address, int64_t key);
  // The index entry that holds key, or the empty one where it would go.
  int32_t& IndexEntry(int64_t key);
  void RebuildIndex();

  // Slot i holds references_[i - 1]; keys_[i - 1] is that record's own key.
  std::vector<int64_t> keys_;
  std::vector<NodeTally*> references_;
  // Open addressing, at most half full: slot number (1-based) of each key,
  // 0 for an empty entry. Keys are unique, so the one found is the first.
  std::vector<int32_t> index_;
  size_t indexMask_ = 0;
  // Most walks count for the node of the walk before: its slot, 0-based.
  size_t lastFound_ = 0;
  int32_t slotCount_;
  bool narrowParts_;
  std::vector<std::unique_ptr<NodeTally[]>> pools_;
  int32_t poolUsed_ = 0;
};

}  // namespace kolv
