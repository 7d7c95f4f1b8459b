// The node table: one record per key in the order of first sight, the sort
// by key, the behaviour of a full table, and the width of the kept address.
#include "analysis/node_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "analysis/real6.h"

namespace kolv {
namespace {

NodeAddress Address(int32_t zone, int32_t net, int32_t node, int32_t point) { return NodeAddress{zone, net, node, point}; }

// The keys in slot order, from slot 1 up to the first empty slot.
std::vector<int64_t> KeysInSlotOrder(const NodeTable& table) {
  std::vector<int64_t> keys;
  for (int32_t i = 1; i <= table.SlotCount() && table.Slot(i) != nullptr; ++i) keys.push_back(table.Slot(i)->key);
  return keys;
}

TEST(NodeTable, NewRecordsTakeTheNextSlotInOrderOfFirstSight) {
  NodeTable table(2048, false);
  EXPECT_EQ(table.Slot(1), nullptr);

  NodeTally* thirty = table.FindOrAddNode(Address(3, 0, 0, 0), 30);
  ASSERT_NE(thirty, nullptr);
  EXPECT_EQ(table.Slot(1), thirty);
  NodeTally* ten = table.FindOrAddNode(Address(1, 0, 0, 0), 10);
  NodeTally* twenty = table.FindOrAddNode(Address(2, 0, 0, 0), 20);
  EXPECT_EQ(KeysInSlotOrder(table), (std::vector<int64_t>{30, 10, 20}));
  EXPECT_EQ(table.Slot(2), ten);
  EXPECT_EQ(table.Slot(3), twenty);
  EXPECT_EQ(table.Slot(4), nullptr);
  EXPECT_EQ(table.NodeCount(), 3);

  // A key met again gives the same record and adds none, whatever the
  // address numbers given with it.
  ten->calls = 5;
  EXPECT_EQ(table.FindOrAddNode(Address(1, 0, 0, 0), 10), ten);
  EXPECT_EQ(table.FindOrAddNode(Address(9, 9, 9, 9), 10), ten);
  EXPECT_EQ(table.NodeCount(), 3);
  EXPECT_EQ(ten->calls, 5);
  EXPECT_EQ(ten->zone, 1);
}

TEST(NodeTable, NewRecordHoldsItsAddressAndKeyAndZeroFigures) {
  NodeTable table(32768, false);
  const NodeTally* t = table.FindOrAddNode(Address(9, 123, 45, 6), 90012300450006);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->key, 90012300450006);
  EXPECT_EQ(t->zone, 9);
  EXPECT_EQ(t->net, 123);
  EXPECT_EQ(t->node, 45);
  EXPECT_EQ(t->point, 6);
  EXPECT_EQ(t->receivedBytes, 0);
  EXPECT_EQ(t->sentBytes, 0);
  EXPECT_EQ(t->meanCps, StoreReal6(Extended{}));
  EXPECT_EQ(t->receivedFiles, 0);
  EXPECT_EQ(t->sentFiles, 0);
  EXPECT_EQ(t->calls, 0);
}

struct SortCase {
  const char* name;
  std::vector<int64_t> keysMet;
  std::vector<int64_t> keysSorted;
};

TEST(NodeTable, SortNodesOrdersTheRecordsBySignedKey) {
  const int64_t kMin = std::numeric_limits<int64_t>::min();
  const int64_t kMax = std::numeric_limits<int64_t>::max();
  const SortCase cases[] = {
      {"three nodes", {30, 10, 20}, {10, 20, 30}},
      {"empty table", {}, {}},
      {"one record", {42}, {42}},
      {"already in order", {1, 2, 3, 4}, {1, 2, 3, 4}},
      {"descending", {5, 4, 3, 2, 1}, {1, 2, 3, 4, 5}},
      {"keys compared as signed numbers", {kMax, -1, 0, kMin, 1}, {kMin, -1, 0, 1, kMax}},
      {"keys that differ in the low digits only", {90012300450006, 90012300450000, 90012300460000, 90012300450005},
       {90012300450000, 90012300450005, 90012300450006, 90012300460000}},
  };
  for (const SortCase& c : cases) {
    SCOPED_TRACE(c.name);
    NodeTable table(2048, false);
    std::vector<const NodeTally*> records;
    for (int64_t key : c.keysMet) records.push_back(table.FindOrAddNode(Address(0, 0, 0, 0), key));
    table.SortNodes();
    EXPECT_EQ(KeysInSlotOrder(table), c.keysSorted);
    EXPECT_EQ(table.NodeCount(), static_cast<int32_t>(c.keysMet.size()));
    // The records move with their figures: each slot still holds one of
    // the records handed out before the sort.
    for (int32_t i = 1; i <= table.NodeCount(); ++i) {
      const NodeTally* slot = table.Slot(i);
      bool known = false;
      for (const NodeTally* r : records) known = known || r == slot;
      EXPECT_TRUE(known) << "slot " << i;
    }
    // After the sort a key is still found, and the table still adds none.
    for (int64_t key : c.keysMet) EXPECT_EQ(table.FindOrAddNode(Address(0, 0, 0, 0), key)->key, key);
    EXPECT_EQ(table.NodeCount(), static_cast<int32_t>(c.keysMet.size()));
  }
}

TEST(NodeTable, FiguresStayWithTheirRecordThroughTheSort) {
  NodeTable table(2048, false);
  table.FindOrAddNode(Address(3, 0, 0, 0), 30)->calls = 3;
  table.FindOrAddNode(Address(1, 0, 0, 0), 10)->calls = 1;
  table.FindOrAddNode(Address(2, 0, 0, 0), 20)->calls = 2;
  table.SortNodes();
  for (int32_t i = 1; i <= 3; ++i) {
    EXPECT_EQ(table.Slot(i)->zone, i);
    EXPECT_EQ(table.Slot(i)->calls, i);
  }
}

TEST(NodeTable, FindsOnlyTheEqualKeyWhereverItStands) {
  // Keys that share their upper or their lower 32 bits with others, some
  // negative; tables of 1 to 40 records, each key looked up in every place.
  auto keyAt = [](int32_t i) -> int64_t {
    const int64_t k = i % 2 == 0 ? (static_cast<int64_t>(i) << 32) | 7 : (int64_t{7} << 32) | i;
    return i % 3 == 0 ? -k : k;
  };
  for (int32_t n = 1; n <= 40; ++n) {
    SCOPED_TRACE(n);
    NodeTable table(2048, false);
    for (int32_t i = 0; i < n; ++i) table.FindOrAddNode(Address(0, 0, 0, i), keyAt(i));
    ASSERT_EQ(table.NodeCount(), n);
    for (int32_t i = 0; i < n; ++i) {
      const NodeTally* t = table.FindOrAddNode(Address(0, 0, 0, 0), keyAt(i));
      ASSERT_EQ(t, table.Slot(i + 1)) << "key " << i;
      ASSERT_EQ(t->point, i);
    }
    ASSERT_EQ(table.NodeCount(), n);
    // Half the bits of a known key are not enough: these keys are new.
    const int64_t halfMatches[] = {(int64_t{7} << 32) | 9999, (int64_t{9999} << 32) | 7,
                                   keyAt(n - 1) ^ (int64_t{1} << 40), keyAt(n - 1) ^ 1};
    int32_t count = n;
    for (int64_t key : halfMatches) {
      const NodeTally* t = table.FindOrAddNode(Address(0, 0, 0, 0), key);
      ++count;
      ASSERT_EQ(table.NodeCount(), count) << "key " << key;
      ASSERT_EQ(t, table.Slot(count));
      ASSERT_EQ(t->key, key);
    }
  }
}

class FullNodeTable : public ::testing::TestWithParam<int32_t> {};

TEST_P(FullNodeTable, FullTableStillFindsItsKeysAndAddsNoMore) {
  const int32_t slots = GetParam();
  NodeTable table(slots, false);
  EXPECT_EQ(table.SlotCount(), slots);
  // Descending keys, so that the sort has to move every record.
  for (int32_t i = 0; i < slots; ++i) {
    const int64_t key = 1000000 - i;
    NodeTally* t = table.FindOrAddNode(Address(1, 1, 1, i), key);
    ASSERT_NE(t, nullptr) << "slot " << i + 1;
    ASSERT_EQ(t->key, key);
  }
  EXPECT_EQ(table.NodeCount(), slots);

  EXPECT_EQ(table.FindOrAddNode(Address(2, 2, 2, 2), 5), nullptr);
  EXPECT_EQ(table.FindOrAddNode(Address(2, 2, 2, 2), 2000000), nullptr);
  EXPECT_EQ(table.NodeCount(), slots);

  // The first, a middle and the last record are still found.
  EXPECT_EQ(table.FindOrAddNode(Address(1, 1, 1, 0), 1000000), table.Slot(1));
  EXPECT_EQ(table.FindOrAddNode(Address(1, 1, 1, 0), 1000000 - slots / 2), table.Slot(slots / 2 + 1));
  EXPECT_EQ(table.FindOrAddNode(Address(1, 1, 1, 0), 1000000 - (slots - 1)), table.Slot(slots));
  EXPECT_EQ(table.NodeCount(), slots);

  table.SortNodes();
  for (int32_t i = 1; i <= slots; ++i) {
    ASSERT_NE(table.Slot(i), nullptr) << "slot " << i;
    ASSERT_EQ(table.Slot(i)->key, 1000000 - slots + i) << "slot " << i;
    ASSERT_EQ(table.Slot(i)->point, slots - i) << "slot " << i;
  }
  EXPECT_EQ(table.FindOrAddNode(Address(2, 2, 2, 2), 5), nullptr);
  EXPECT_EQ(table.FindOrAddNode(Address(1, 1, 1, 0), 1000000), table.Slot(slots));
}

INSTANTIATE_TEST_SUITE_P(BothBuilds, FullNodeTable, ::testing::Values(2048, 32768));

struct WidthCase {
  const char* name;
  NodeAddress given;
  NodeAddress keptNarrow;
};

TEST(NodeTable, NarrowRecordsKeepTheLow16BitsOfEachPartSigned) {
  const WidthCase cases[] = {
      {"small parts", {9, 123, 45, 6}, {9, 123, 45, 6}},
      {"node 40000", {2, 5020, 40000, 0}, {2, 5020, -25536, 0}},
      {"largest 16-bit values", {32767, 32767, 32767, 32767}, {32767, 32767, 32767, 32767}},
      {"32768 and 65535", {32768, 65535, 65536, 65537}, {-32768, -1, 0, 1}},
      {"every part too wide", {100000, 70000, 40000, 99999}, {-31072, 4464, -25536, -31073}},
      {"negative parts", {-1, -40000, -32768, -32769}, {-1, 25536, -32768, 32767}},
  };
  int64_t key = 1;
  for (const WidthCase& c : cases) {
    SCOPED_TRACE(c.name);
    NodeTable narrow(2048, true);
    NodeTable wide(32768, false);
    const NodeTally* n = narrow.FindOrAddNode(c.given, key);
    const NodeTally* w = wide.FindOrAddNode(c.given, key);
    EXPECT_EQ(n->key, key);
    EXPECT_EQ(n->zone, c.keptNarrow.zone);
    EXPECT_EQ(n->net, c.keptNarrow.net);
    EXPECT_EQ(n->node, c.keptNarrow.node);
    EXPECT_EQ(n->point, c.keptNarrow.point);
    EXPECT_EQ(w->key, key);
    EXPECT_EQ(w->zone, c.given.zone);
    EXPECT_EQ(w->net, c.given.net);
    EXPECT_EQ(w->node, c.given.node);
    EXPECT_EQ(w->point, c.given.point);
    ++key;
  }
}

TEST(NodeTable, NarrowRecordIsSortedByTheKeyOfItsFullAddress) {
  // 2:5020/40000 and 2:5020/30000: the first is kept with node -25536 but
  // sorts after the second, by its key.
  const int64_t key40000 = 2 * 10000000000000LL + 5020 * 100000000LL + 40000 * 10000LL;
  const int64_t key30000 = 2 * 10000000000000LL + 5020 * 100000000LL + 30000 * 10000LL;
  NodeTable table(2048, true);
  table.FindOrAddNode(Address(2, 5020, 40000, 0), key40000);
  table.FindOrAddNode(Address(2, 5020, 30000, 0), key30000);
  table.SortNodes();
  EXPECT_EQ(table.Slot(1)->node, 30000);
  EXPECT_EQ(table.Slot(2)->node, -25536);
  EXPECT_EQ(table.Slot(2)->key, 20502400000000);
}

// Keys that differ only in their high decimal parts, or in sign, met in an
// order that mixes old and new: each finds its own record however large the
// table has grown, before and after the sort.
TEST(NodeTable, EveryKeyFindsItsOwnRecordAsTheTableGrows) {
  NodeTable table(32768, false);
  std::vector<int64_t> keys;
  for (int64_t i = 0; i < 3000; ++i) {
    const int64_t sign = i % 3 == 0 ? -1 : 1;
    keys.push_back(sign * ((i % 7) * 10000000000000 + (i / 7) * 100000000));
  }
  std::vector<const NodeTally*> records;
  for (size_t i = 0; i < keys.size(); ++i) {
    records.push_back(table.FindOrAddNode(Address(1, 1, 1, 1), keys[i]));
    ASSERT_NE(records.back(), nullptr);
    const size_t earlier = (i * 7919) % (i + 1);
    ASSERT_EQ(table.FindOrAddNode(Address(1, 1, 1, 1), keys[earlier]), records[earlier]) << i;
  }
  EXPECT_EQ(table.NodeCount(), 3000);
  table.SortNodes();
  for (size_t i = 0; i < keys.size(); ++i) ASSERT_EQ(table.FindOrAddNode(Address(1, 1, 1, 1), keys[i]), records[i]);
  EXPECT_EQ(table.NodeCount(), 3000);
  for (int32_t slot = 2; slot <= table.NodeCount(); ++slot) ASSERT_LT(table.Slot(slot - 1)->key, table.Slot(slot)->key);
}

}  // namespace
}  // namespace kolv
