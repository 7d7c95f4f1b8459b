// The table of remote nodes: a fixed array of slots filled from slot 1
// without gaps, searched linearly by address key and sorted once by
// selection sort before the report. Records are never freed before the end.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "analysis/real6.h"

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

struct NodeAddress {
  int32_t zone = 0;
  int32_t net = 0;
  int32_t node = 0;
  int32_t point = 0;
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
  NodeTally* FindOrAddNode(const NodeAddress& address, int64_t key);
  void SortNodes();

  int32_t SlotCount() const { return slotCount_; }
  int32_t NodeCount() const { return static_cast<int32_t>(references_.size()); }
  // Slot i, 1-based; nullptr for an empty slot.
  const NodeTally* Slot(int32_t i) const;

 private:
  NodeTally* NewNodeTally(const NodeAddress& address, int64_t key);

  // Slot i holds references_[i - 1]; keys_[i - 1] is that record's own key,
  // kept in a dense array of its own so that the linear search reads eight
  // keys per cache line instead of chasing every record.
  std::vector<int64_t> keys_;
  std::vector<NodeTally*> references_;
  int32_t slotCount_;
  bool narrowParts_;
  std::vector<std::unique_ptr<NodeTally[]>> pools_;
  int32_t poolUsed_ = 0;
};

}  // namespace kolv
