/* Reading the tree block into the tree memory, and preparing it for decoding. */
#include "vantor/vant_trees.h"

#include <cstring>

static_assert(sizeof(VantTrees) == VANT_TREE_MEM_SIZE, "the fixed part of the tree memory");

namespace {

constexpr uint32_t kLeafBit = 1;            /* 16-bit tree leaf words while reading */
constexpr uint32_t kByteLeaf = 0x80000000u; /* byte tree leaf words */

uint32_t words_of(uint32_t size) { return (size + 3) / 4; }

/* One pending internal node of a tree being read in pre-order. */
struct Pending {
  uint32_t node;
  uint32_t depth;
};

/* The first 2^bits entries of the lookup table of a tree read so far (leaves have bit 0 set):
 * every index is the node reached from the root by its bits, taken from bit 0 up, for at most
 * `bits` steps. */
void fill_entries(const uint32_t *mem, uint32_t node, uint32_t depth, uint32_t code, uint32_t bits,
                  uint32_t *table) {
  const uint32_t w = mem[node];
  if ((w & kLeafBit) || depth == bits) {
    const uint32_t entry = node * 4u * 256u + depth;
    for (uint32_t i = code; i < (1u << bits); i += 1u << depth) table[i] = entry;
    return;
  }
  fill_entries(mem, node + 1, depth + 1, code, bits, table);
  fill_entries(mem, node + (w >> 13) / 4u, depth + 1, code | 1u << depth, bits, table);
}

/* The whole table of 2^bits entries for a tree whose deepest leaf lies `deepest` steps below
 * the root.  No path takes more than `used` = min(deepest, bits) steps, so an entry depends
 * only on the low `used` bits of its index: the first 2^used entries are filled and repeated
 * up to the end. */
void fill_lookup(const uint32_t *mem, uint32_t root, uint32_t deepest, uint32_t bits, uint32_t *table) {
  const uint32_t used = deepest < bits ? deepest : bits;
  fill_entries(mem, root, 0, 0, used, table);
  for (uint32_t filled = 1u << used; filled < (1u << bits); filled *= 2)
    std::memcpy(table + filled, table, filled * sizeof *table);
}

struct RecordReader {
  VantBitReader *r;
  VantTrees *trees;
  uint32_t *mem;
  uint32_t low[VANT_BYTE_TREE_WORDS];
  uint32_t high[VANT_BYTE_TREE_WORDS];
  bool have_low = false, have_high = false;
  uint32_t nodes[4] = {0, 0, 0, 0}; /* words each tree's nodes take */
  uint32_t deepest = 0;             /* the depth of the last tree's deepest leaf */

  /* The 16-bit tree of record i into words [base, base + capacity). */
  bool read_big_tree(uint32_t i, uint32_t base, uint32_t capacity) {
    VantTreeDesc &desc = trees->desc[i];
    uint32_t esc[3];
    for (uint32_t &e : esc) e = VantBitsGet(r, 16);
    desc.reset = 0;
    bool labelled[3] = {false, false, false};
    Pending stack[VANT_MAX_CODE_BITS + 1];
    uint32_t pending = 0, n = 0, depth = 0;
    deepest = 0;
    for (;;) {
      if (n >= capacity) return false; /* the nodes do not fit the declared size */
      if (VantBitsGetBit(r)) {
        if (depth >= VANT_MAX_CODE_BITS) return false; /* a code longer than 32 bits */
        stack[pending++] = {n, depth};
        mem[base + n++] = 0;
        depth++;
        continue;
      }
      const uint32_t value = VantDecodeByte(r, low) | VantDecodeByte(r, high) << 8;
      uint32_t word = value << 16 | kLeafBit;
      for (uint32_t k = 0; k < 3; k++)
        if (value == esc[k]) {
          word = kLeafBit; /* an escape leaf: a recent-value slot */
          desc.slots[k] = (base + n) * 4u;
          labelled[k] = true;
          break;
        }
      mem[base + n++] = word;
      if (depth > deepest) deepest = depth;
      if (pending == 0) break;
      const Pending p = stack[--pending];
      const uint32_t distance = (n - p.node) * 4u; /* bytes to the second child */
      if (distance / 8u > 0xFFFFu) return false;
      mem[base + p.node] = distance * 8192u;
      depth = p.depth + 1;
    }
    if (VantBitsGetBit(r)) return false; /* the closing bit must be 0 */
    nodes[i] = n;
    /* Escapes without a leaf take spare words after the last node. */
    uint32_t spare[3] = {n, n + 1, labelled[1] ? n + 1 : n + 2};
    for (uint32_t k = 0; k < 3; k++)
      if (!labelled[k]) {
        if (spare[k] >= capacity) return false;
        desc.slots[k] = (base + spare[k]) * 4u;
      }
    return true;
  }

  bool read_record(uint32_t i, uint32_t *lookup, uint32_t bits) {
    const uint32_t base = VantTreeOffset(trees->sizes, i) / 4u;
    const uint32_t capacity = trees->sizes[i] / 4u;
    VantTreeDesc &desc = trees->desc[i];
    if (!VantBitsGetBit(r)) { /* absent: the slots point at the array's first word */
      desc.reset = 0;
      for (uint32_t &s : desc.slots) s = base * 4u;
      std::memset(lookup, 0, (1u << bits) * sizeof *lookup);
      return true;
    }
    if (VantBitsGetBit(r)) {
      if (VantReadByteTree(r, low) != 0) return false;
      have_low = true;
    }
    if (VantBitsGetBit(r)) {
      if (VantReadByteTree(r, high) != 0) return false;
      have_high = true;
    }
    if (!have_low || !have_high) return false; /* reuses a byte tree no record carried */
    if (!read_big_tree(i, base, capacity)) return false;
    fill_lookup(mem, base, deepest, bits, lookup);
    trees->present |= 1u << i;
    return true;
  }
};

/* The smallest value no leaf word holds becomes the branch marker; then every leaf word gets
 * its value in both halves and every other node word the marker in its low half (nodes[i]:
 * the words tree i's nodes take).  False when every value is taken. */
bool mark_branches(VantTrees *t, uint32_t *mem, const uint32_t nodes[4]) {
  uint64_t used[65536 / 64] = {};
  for (uint32_t i = 0; i < 4; i++) {
    const uint32_t base = VantTreeOffset(t->sizes, i) / 4u, count = nodes[i];
    for (uint32_t k = 0; k < count; k++)
      if (mem[base + k] & kLeafBit) {
        const uint32_t v = mem[base + k] >> 16;
        used[v / 64] |= uint64_t(1) << (v % 64);
      }
  }
  uint32_t marker = 65536;
  for (uint32_t v = 0; v < 65536; v++)
    if (!(used[v / 64] >> (v % 64) & 1u)) {
      marker = v;
      break;
    }
  if (marker == 65536) return false;
  t->marker = uint16_t(marker);
  for (uint32_t i = 0; i < 4; i++) {
    const uint32_t base = VantTreeOffset(t->sizes, i) / 4u, count = nodes[i];
    for (uint32_t k = 0; k < count; k++) {
      uint32_t &w = mem[base + k];
      w = (w & kLeafBit) ? (w & 0xFFFF0000u) | w >> 16 : (w & 0xFFFF0000u) | marker;
    }
  }
  return true;
}

}  // namespace

uint32_t VantTreeOffset(const uint32_t sizes[4], uint32_t tree) {
  uint32_t offset = VANT_TREE_MEM_SIZE;
  for (uint32_t i = 0; i < tree; i++) offset += 4u * words_of(sizes[i]);
  return offset;
}

size_t VantTreesBytes(const uint32_t sizes[4]) { return VantTreeOffset(sizes, 3) + 4u * words_of(sizes[3]); }

int VantReadByteTree(VantBitReader *r, uint32_t area[VANT_BYTE_TREE_WORDS]) {
  uint32_t stack[VANT_BYTE_TREE_MAX_NODES];
  uint32_t pending = 0, n = 0;
  for (;;) {
    if (n >= VANT_BYTE_TREE_MAX_NODES) return -1;
    if (VantBitsGetBit(r)) {
      stack[pending++] = n;
      area[n++] = 0;
      continue;
    }
    area[n++] = kByteLeaf + VantBitsGet(r, 8);
    if (pending == 0) break;
    const uint32_t p = stack[--pending];
    area[p] = (n - p) * 4u;
  }
  return VantBitsGetBit(r) ? -1 : 0;
}

uint32_t VantDecodeByte(VantBitReader *r, const uint32_t *area) {
  uint32_t node = 0;
  while (!(area[node] & kByteLeaf)) node += VantBitsGetBit(r) ? area[node] / 4u : 1u;
  return area[node] & 0xFFu;
}

VantError VantBuildTrees(const uint8_t *block, size_t bytes, VantTrees *trees, const uint32_t sizes[4]) {
  /* The lookup tables and node arrays are written as the records are read; only the fields
   * around them start at zero. */
  std::memcpy(trees->sizes, sizes, sizeof trees->sizes);
  trees->marker = 0;
  trees->spare_marker = 0;
  std::memset(trees->desc, 0, sizeof trees->desc);
  trees->present = 0;
  std::memset(trees->spare, 0, sizeof trees->spare);
  VantBitReader r;
  VantBitsInit(&r, block, bytes);
  RecordReader reader;
  reader.r = &r;
  reader.trees = trees;
  reader.mem = reinterpret_cast<uint32_t *>(trees);
  uint32_t *lookups[4] = {trees->mono_map_lookup, trees->mono_colour_lookup, trees->full_lookup,
                          trees->type_lookup};
  for (uint32_t i = 0; i < 4; i++)
    if (!reader.read_record(i, lookups[i], i == VANT_TREE_TYPE ? 10 : 12)) return VANT_ERR_TREE;
  if (VantBitsOverrun(&r)) return VANT_ERR_TREE; /* the block ended inside a tree */
  if (!mark_branches(trees, reader.mem, reader.nodes)) return VANT_ERR_TREE;
  return VANT_OK;
}

void VantTreesStart(VantTrees *trees, VantValueDecoder *d) {
  d->mem = reinterpret_cast<uint32_t *>(trees);
  d->marker = trees->marker;
  const uint32_t *lookups[4] = {trees->mono_map_lookup, trees->mono_colour_lookup, trees->full_lookup,
                                trees->type_lookup};
  for (uint32_t i = 0; i < 4; i++) {
    const VantTreeDesc &desc = trees->desc[i];
    VantTreeState &t = d->tree[i];
    t.lookup = lookups[i];
    t.bits = i == VANT_TREE_TYPE ? 10 : 12;
    t.r0 = d->mem + desc.slots[0] / 4u;
    t.r1 = d->mem + desc.slots[1] / 4u;
    t.r2 = d->mem + desc.slots[2] / 4u;
    *t.r0 = *t.r1 = *t.r2 = desc.reset;
    t.present = (trees->present >> i) & 1u;
  }
}
