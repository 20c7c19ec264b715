/* Byte trees, the four video tree records, recent values and the checks on damaged trees. */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "tests/vantor/vant_test_util.h"

namespace {

using namespace vanttest;

/* A movie whose only present tree is tree `index`. */
Movie OneTree(const TreeSpec &spec, int index = kType) {
  Movie m;
  for (auto &t : m.trees) t.present = false;
  m.trees[index] = spec;
  return m;
}

TreeSpec Leaves(std::vector<uint16_t> leaves, std::array<uint16_t, 3> escapes, std::array<bool, 3> escape_leaves = {},
                std::string shape = "") {
  TreeSpec s;
  s.leaves = std::move(leaves);
  s.escapes_set = true;
  for (int k = 0; k < 3; k++) s.escapes[k] = escapes[k], s.escape_leaves[k] = escape_leaves[k];
  s.shape = std::move(shape);
  return s;
}

struct Decoder {
  TreeMemory mem;
  VantValueDecoder d;
  explicit Decoder(const Written &w) : mem(TreeBlock(w), w.tree_sizes.data()) {
    if (mem.error == VANT_OK) VantTreesStart(mem.trees(), &d);
  }
  uint32_t offset(uint32_t *word) const { return uint32_t((word - d.mem) * 4); }
};

TEST(VantTrees, GoldenTreeBlock) {
  /* d8: bits 0,0,0 three absent trees; bit 1 type tree present; bit 1 low byte tree: leaf,
   * value 0xFF (bits 6-7 of d8, bits 0-5 of bf), closing 0; bit 1 high byte tree (bit 7 of bf):
   * 54 = leaf, value 0x2A, closing 0 (bit 1 of the next 00); E0 = 0, E1 = 1, E2 = 2 (16 bits
   * each from bit 2 of byte 3); leaf 0 (bit 2 of byte 9), value 0x2AFF from the single-leaf
   * byte trees, closing 0. */
  const auto block = Hex("d8 bf 54 00 00 04 00 08 00 00");
  const uint32_t sizes[4] = {12, 12, 12, 20};
  TreeMemory mem(block, sizes);
  ASSERT_EQ(mem.error, VANT_OK);
  EXPECT_EQ(mem.trees()->present, 1u << VANT_TREE_TYPE);
  VantValueDecoder d;
  VantTreesStart(mem.trees(), &d);
  VantBitReader r;
  VantBitsInit(&r, nullptr, 0);
  EXPECT_EQ(VantDecodeValue(&d, VANT_TREE_TYPE, &r), 0x2AFFu);
  EXPECT_EQ(VantBitsConsumed(&r), 0u); /* a single-leaf tree reads no bits */
  EXPECT_FALSE(VantBitsOverrun(&r));
  /* every lookup entry is the root with a count of 0 */
  const uint32_t root = VantTreeOffset(sizes, VANT_TREE_TYPE);
  for (uint32_t e : mem.trees()->type_lookup) ASSERT_EQ(e, root * 256u);
}

/* Bits from a text of '0' and '1', first bit first. */
Bits BitText(const std::string &text) {
  Bits b;
  for (char c : text) b.put(c == '1', 1);
  return b;
}

TEST(VantTrees, ByteTrees) {
  struct Case {
    const char *name;
    Bits tree;
    int result;
    std::vector<std::pair<std::string, uint32_t>> decodes; /* code bits and the value they give */
  };
  /* a right comb of n internal nodes, 1 0 v 1 0 v ... 0 v, leaves i & 255 and last 0x77 */
  auto comb = [](uint32_t internal) {
    Bits c;
    for (uint32_t i = 0; i < internal; i++) c.put(1, 1).put(0, 1).put(i & 255, 8);
    return c.put(0, 1).put(0x77, 8).put(0, 1);
  };
  std::vector<Case> cases;
  cases.push_back({"single leaf", Bits().put(0, 1).put(0xA5, 8).put(0, 1), 0, {{"", 0xA5}}});
  cases.push_back({"three leaves",
                   Bits().put(1, 1).put(0, 1).put(3, 8).put(1, 1).put(0, 1).put(4, 8).put(0, 1).put(5, 8).put(0, 1),
                   0,
                   {{"0", 3}, {"10", 4}, {"11", 5}}});
  cases.push_back({"closing bit 1", Bits().put(0, 1).put(0xA5, 8).put(1, 1), -1, {}});
  cases.push_back({"511 nodes", comb(255), 0, {{"0", 0}, {"10", 1}, {"110", 2}, {std::string(255, '1'), 0x77}}});
  cases.push_back({"513 nodes", comb(256), -1, {}});
  for (Case &c : cases) {
    uint32_t area[VANT_BYTE_TREE_WORDS] = {};
    const uint64_t tree_bits = c.tree.count;
    c.tree.bytes.resize(c.tree.bytes.size() + 8, 0);
    VantBitReader r;
    VantBitsInit(&r, c.tree.bytes.data(), c.tree.bytes.size());
    ASSERT_EQ(VantReadByteTree(&r, area), c.result) << c.name;
    if (c.result == 0) {
      EXPECT_EQ(VantBitsConsumed(&r), tree_bits) << c.name;
    }
    for (auto &[text, value] : c.decodes) {
      Bits code = BitText(text);
      code.bytes.resize(code.bytes.size() + 8, 0);
      VantBitReader cr;
      VantBitsInit(&cr, code.bytes.data(), code.bytes.size());
      EXPECT_EQ(VantDecodeByte(&cr, area), value) << c.name << " " << text;
      EXPECT_EQ(VantBitsConsumed(&cr), text.size()) << c.name << " " << text;
    }
  }
}

TEST(VantTrees, RecordsAbsentAndReusedByteTrees) {
  /* mono map absent; mono colour with its own byte trees; full reusing both; type reusing
   * the low one and writing a high one */
  Movie m;
  m.trees[kMonoMap].present = false;
  m.trees[kMonoColour] = Leaves({0x0102, 0x0304}, {0, 1, 2});
  m.trees[kMonoColour].full_byte_trees = true;
  m.trees[kFull] = Leaves({0x0201, 0x0403, 0xFFFF}, {0, 1, 2});
  m.trees[kFull].write_low = m.trees[kFull].write_high = false;
  m.trees[kType] = Leaves({0x0003}, {0, 1, 2});
  m.trees[kType].write_low = false;
  const Written w = WriteMovie(m);
  Decoder dec(w);
  ASSERT_EQ(dec.mem.error, VANT_OK);
  EXPECT_EQ(dec.mem.trees()->present, 0xEu);
  /* the absent tree's slots all point at its node array */
  for (uint32_t s : dec.mem.trees()->desc[0].slots) EXPECT_EQ(s, VANT_TREE_MEM_SIZE);
  std::vector<uint8_t> none(8, 0), ones(8, 0xFF);
  VantBitReader r;
  VantBitsInit(&r, ones.data(), ones.size());
  EXPECT_EQ(VantDecodeValue(&dec.d, VANT_TREE_FULL, &r), 0xFFFFu);
  EXPECT_EQ(VantDecodeValue(&dec.d, VANT_TREE_MONO_COLOUR, &r), 0x0304u);
  VantBitsInit(&r, none.data(), none.size());
  EXPECT_EQ(VantDecodeValue(&dec.d, VANT_TREE_FULL, &r), 0x0201u);
  EXPECT_EQ(VantDecodeValue(&dec.d, VANT_TREE_TYPE, &r), 0x0003u);

  /* a record that reuses a byte tree no earlier record carried */
  Movie bad = OneTree(Leaves({5, 6}, {0, 1, 2}));
  bad.trees[kType].write_high = false;
  EXPECT_EQ(Decoder(WriteMovie(bad)).mem.error, VANT_ERR_TREE);
}

TEST(VantTrees, EscapeSlots) {
  struct Case {
    const char *name;
    TreeSpec spec;
    std::array<int, 3> slots; /* node index of each slot; -1 - k: spare word k after the tree */
  } cases[] = {
      /* leaves 7, 8, E1 = 9 at nodes 2, 3, 4 of "1 0 1 0 0" (nodes: 0 root, 1 leaf 7, 2 int,
       * 3 leaf 8, 4 leaf 9) */
      {"only E1 labels a leaf", Leaves({7, 8, 9}, {10, 9, 11}, {false, true, false}, "10100"), {-1, 4, -2}},
      {"no escape labels a leaf", Leaves({7, 8}, {10, 9, 11}), {-1, -2, -3}},
      {"E1 labels no leaf, E2 does", Leaves({7, 8, 11}, {10, 9, 11}, {false, false, true}, "10100"), {-1, -2, 4}},
      /* a leaf equal to E0 and E1 is E0's */
      {"the lower escape index wins", Leaves({7, 9}, {9, 9, 11}, {true, false, false}), {2, -2, -3}},
  };
  for (const Case &c : cases) {
    const Written w = WriteMovie(OneTree(c.spec));
    Decoder dec(w);
    ASSERT_EQ(dec.mem.error, VANT_OK) << c.name;
    const uint32_t base = VantTreeOffset(w.tree_sizes.data(), VANT_TREE_TYPE);
    const uint32_t nodes = uint32_t(c.spec.shape.empty() ? 2 * c.spec.leaves.size() - 1 : c.spec.shape.size());
    for (int k = 0; k < 3; k++) {
      const int s = c.slots[k];
      const uint32_t expected = base + 4u * (s >= 0 ? uint32_t(s) : nodes + uint32_t(-1 - s));
      EXPECT_EQ(dec.mem.trees()->desc[VANT_TREE_TYPE].slots[k], expected) << c.name << " slot " << k;
    }
  }
}

TEST(VantTrees, RecentValues) {
  /* leaves 10 (00), 20 (10), E0 (01), E1 (11) in the pre-order of a balanced tree; codes are
   * written root branch first */
  const Written w = WriteMovie(OneTree(Leaves({10, 20, 1, 2}, {1, 2, 3}, {true, true, false})));
  Decoder dec(w);
  ASSERT_EQ(dec.mem.error, VANT_OK);
  enum { V10, V20, E0, E1 };
  const uint32_t code[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  struct Step {
    int code;
    uint32_t value;
    std::array<uint32_t, 3> recent;
  } steps[] = {
      {E0, 0, {0, 0, 0}},      /* the first escape of a frame yields 0 */
      {V10, 10, {10, 0, 0}},   {V10, 10, {10, 0, 0}}, /* the same value twice changes nothing */
      {V20, 20, {20, 10, 0}},  {E1, 10, {10, 20, 10}}, /* v = R1: R0 = v, R1 = old R0, R2 = v */
      {E0, 10, {10, 20, 10}},  {E1, 20, {20, 10, 20}},
  };
  Bits b;
  for (const Step &s : steps) b.put(code[s.code][0], 1).put(code[s.code][1], 1);
  b.bytes.resize(b.bytes.size() + 8, 0);
  VantBitReader r;
  VantBitsInit(&r, b.bytes.data(), b.bytes.size());
  const VantTreeState &t = dec.d.tree[VANT_TREE_TYPE];
  for (const Step &s : steps) {
    EXPECT_EQ(VantDecodeValue(&dec.d, VANT_TREE_TYPE, &r), s.value);
    const std::array<uint32_t, 3> recent = {*t.r0 >> 16, *t.r1 >> 16, *t.r2 >> 16};
    EXPECT_EQ(recent, s.recent);
  }
  /* a new frame starts the recent values at 0 again */
  VantTreesStart(dec.mem.trees(), &dec.d);
  Bits again;
  again.put(1, 1).put(0, 1);
  again.bytes.resize(8, 0);
  VantBitsInit(&r, again.bytes.data(), again.bytes.size());
  EXPECT_EQ(VantDecodeValue(&dec.d, VANT_TREE_TYPE, &r), 0u);
}

TEST(VantTrees, BranchMarker) {
  struct Case {
    const char *name;
    std::vector<uint16_t> leaves;
    std::array<uint16_t, 3> escapes;
    std::array<bool, 3> escape_leaves;
    uint32_t marker;
  } cases[] = {
      {"no leaf holds 0", {5, 6, 7}, {8, 9, 10}, {}, 0},
      {"values 0 and 1 as leaves", {0, 1, 3}, {8, 9, 10}, {}, 2},
      {"an escape leaf marks 0", {1, 2, 8}, {8, 9, 10}, {true, false, false}, 3},
  };
  for (const Case &c : cases) {
    Decoder dec(WriteMovie(OneTree(Leaves(c.leaves, c.escapes, c.escape_leaves))));
    ASSERT_EQ(dec.mem.error, VANT_OK) << c.name;
    EXPECT_EQ(dec.mem.trees()->marker, c.marker) << c.name;
  }
}

/* A tree of the given shape whose leaves are 1, 2, 3, ... */
TreeSpec Shaped(const std::string &shape) {
  std::vector<uint16_t> values(size_t(std::count(shape.begin(), shape.end(), '0')), 0);
  std::iota(values.begin(), values.end(), 1);
  TreeSpec s = Leaves(values, {0xFFF0, 0xFFF1, 0xFFF2});
  s.shape = shape;
  return s;
}

std::string RightComb(int internal) {
  std::string s;
  for (int i = 0; i < internal; i++) s += "10";
  return s + "0";
}

TEST(VantTrees, LongCodes) {
  /* the last leaf of a right comb has a code of as many 1 bits as the comb has internal nodes */
  for (int length : {11, 12, 13, 20, 32}) {
    const TreeSpec spec = Shaped(RightComb(length));
    for (int tree : {kFull, kType}) {
      Decoder dec(WriteMovie(OneTree(spec, tree)));
      ASSERT_EQ(dec.mem.error, VANT_OK) << length;
      std::vector<uint8_t> ones(12, 0xFF);
      VantBitReader r;
      VantBitsInit(&r, ones.data(), ones.size());
      EXPECT_EQ(VantDecodeValue(&dec.d, uint32_t(tree), &r), uint32_t(length + 1)) << length;
      EXPECT_EQ(VantBitsConsumed(&r), uint64_t(length)) << length;
      /* 1 1 0: the third leaf */
      std::vector<uint8_t> three = {0x03, 0, 0, 0, 0, 0, 0, 0};
      VantBitsInit(&r, three.data(), three.size());
      EXPECT_EQ(VantDecodeValue(&dec.d, uint32_t(tree), &r), 3u);
      EXPECT_EQ(VantBitsConsumed(&r), 3u);
    }
  }
}

TEST(VantTrees, DamagedTreesAreRefused) {
  struct Case {
    const char *name;
    Movie movie;
    std::array<int64_t, 4> sizes; /* -1: as written */
  };
  std::vector<Case> cases;
  auto add = [&](const char *name, Movie m, std::array<int64_t, 4> sizes = {-1, -1, -1, -1}) {
    cases.push_back({name, std::move(m), sizes});
  };
  const TreeSpec three = Leaves({5, 6, 7}, {0, 1, 2}); /* 5 nodes: 32 bytes with the slots */
  add("exact size", OneTree(three));
  add("one word short", OneTree(three), {-1, -1, -1, 28});
  add("no room for the spare slots", OneTree(three), {-1, -1, -1, 24});
  add("absent tree with 4 bytes", OneTree(three), {4, 4, 4, -1});
  add("a code of 33 bits", OneTree(Shaped(RightComb(33))));
  Movie no_close = OneTree(three);
  no_close.trees[kType].drop_closing_bit = true;
  add("a closing bit of 1", no_close);
  for (Case &c : cases) {
    Written w = WriteMovie(c.movie);
    for (int i = 0; i < 4; i++)
      if (c.sizes[i] >= 0) w.tree_sizes[i] = uint32_t(c.sizes[i]);
    TreeMemory mem(TreeBlock(w), w.tree_sizes.data());
    const bool ok = std::string(c.name) == "exact size" || std::string(c.name) == "absent tree with 4 bytes";
    EXPECT_EQ(mem.error, ok ? VANT_OK : VANT_ERR_TREE) << c.name;
  }

  /* the tree block ending inside a tree */
  const Written w = WriteMovie(OneTree(three));
  auto block = TreeBlock(w);
  block.resize(block.size() - 2);
  EXPECT_EQ(TreeMemory(block, w.tree_sizes.data()).error, VANT_ERR_TREE);
}

std::string BalancedShape(size_t leaves) {
  if (leaves == 1) return "0";
  return "1" + BalancedShape(leaves / 2) + BalancedShape(leaves - leaves / 2);
}

TEST(VantTrees, LargestTrees) {
  std::vector<uint16_t> all(65536);
  std::iota(all.begin(), all.end(), 0);
  /* 65535 values (65535 stays free for the marker) with one repeated, plus one more leaf */
  std::vector<uint16_t> wide(all.begin(), all.end() - 1);
  wide.push_back(65534);
  wide.push_back(7);
  std::vector<uint16_t> narrower(wide.begin() + 1, wide.end());
  struct Case {
    const char *name;
    std::vector<uint16_t> leaves;
    std::string shape;
    std::array<uint16_t, 3> escapes;
    VantError expected;
  } cases[] = {
      /* every value a leaf; E1 = 1 is an escape leaf, so no leaf word holds 1 */
      {"every value, one escape leaf free", all, "", {0, 1, 2}, VANT_OK},
      /* every value a leaf and the only escape value 0: no value is left for the marker */
      {"no value for the marker", all, "", {0, 0, 0}, VANT_ERR_TREE},
      /* a first subtree of 65536 leaves puts the root's second child 524288 bytes away */
      {"second-child distance past 16 bits", wide, "1" + BalancedShape(65536) + "0", {65535, 65535, 65535},
       VANT_ERR_TREE},
      {"the largest distance that fits", narrower, "1" + BalancedShape(65535) + "0", {65535, 65535, 65535}, VANT_OK},
  };
  for (const Case &c : cases) {
    TreeSpec spec = Leaves(c.leaves, c.escapes, {}, c.shape);
    spec.full_byte_trees = true;
    const Written w = WriteMovie(OneTree(spec));
    TreeMemory mem(TreeBlock(w), w.tree_sizes.data());
    EXPECT_EQ(mem.error, c.expected) << c.name;
  }
}

}  // namespace
