// Test-only plane writer: every field written as the plane reader expects it.
#include "tests/support/zuvo_plane_writer.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstdio>
#include <deque>

namespace zuvotest {

// Code tables indexed [table][rank]: WriteValue emits the entry's value, least significant bit
// first, using the entry's length.
const Code kCodes[16][16] = {
    {{4, 0}, {4, 1}, {4, 2}, {4, 3}, {4, 4}, {4, 5}, {4, 6}, {4, 7}, {4, 8}, {4, 9}, {4, 10}, {4, 11}, {4, 12}, {4, 13}, {4, 14}, {4, 15}},
    {{1, 0}, {4, 1}, {5, 3}, {5, 5}, {5, 7}, {5, 9}, {5, 11}, {5, 13}, {5, 15}, {5, 19}, {5, 21}, {5, 23}, {5, 25}, {5, 27}, {5, 29}, {5, 31}},
    {{2, 0}, {2, 2}, {4, 1}, {4, 9}, {5, 5}, {5, 21}, {5, 13}, {5, 29}, {5, 3}, {5, 19}, {5, 11}, {5, 27}, {5, 7}, {5, 23}, {5, 15}, {5, 31}},
    {{2, 0}, {3, 2}, {3, 6}, {4, 1}, {4, 9}, {4, 5}, {5, 13}, {5, 29}, {5, 3}, {5, 19}, {5, 11}, {5, 27}, {5, 7}, {5, 23}, {5, 15}, {5, 31}},
    {{3, 0}, {3, 4}, {3, 2}, {3, 6}, {4, 1}, {4, 9}, {4, 5}, {4, 13}, {5, 3}, {5, 19}, {5, 11}, {5, 27}, {5, 7}, {5, 23}, {5, 15}, {5, 31}},
    {{3, 0}, {3, 4}, {4, 2}, {4, 10}, {4, 6}, {4, 14}, {4, 1}, {4, 9}, {4, 5}, {4, 13}, {4, 3}, {4, 11}, {5, 7}, {5, 23}, {5, 15}, {5, 31}},
    {{2, 0}, {4, 2}, {4, 10}, {4, 6}, {4, 14}, {4, 1}, {4, 9}, {4, 5}, {4, 13}, {4, 3}, {5, 11}, {5, 27}, {5, 7}, {5, 23}, {5, 15}, {5, 31}},
    {{1, 0}, {3, 1}, {3, 5}, {5, 3}, {5, 19}, {5, 11}, {6, 27}, {6, 59}, {6, 7}, {6, 39}, {6, 23}, {6, 55}, {6, 15}, {6, 47}, {6, 31}, {6, 63}},
    {{1, 0}, {2, 1}, {5, 3}, {5, 19}, {6, 11}, {6, 43}, {6, 27}, {6, 59}, {6, 7}, {6, 39}, {6, 23}, {6, 55}, {6, 15}, {6, 47}, {6, 31}, {6, 63}},
    {{1, 0}, {3, 1}, {4, 5}, {4, 13}, {5, 3}, {5, 19}, {5, 11}, {5, 27}, {6, 7}, {6, 39}, {6, 23}, {6, 55}, {6, 15}, {6, 47}, {6, 31}, {6, 63}},
    {{2, 0}, {2, 2}, {3, 1}, {4, 5}, {4, 13}, {5, 3}, {5, 19}, {5, 11}, {5, 27}, {5, 7}, {6, 23}, {6, 55}, {6, 15}, {6, 47}, {6, 31}, {6, 63}},
    {{1, 0}, {4, 1}, {4, 9}, {4, 5}, {4, 13}, {5, 3}, {5, 19}, {5, 11}, {5, 27}, {5, 7}, {6, 23}, {6, 55}, {6, 15}, {6, 47}, {6, 31}, {6, 63}},
    {{2, 0}, {2, 2}, {2, 1}, {5, 3}, {5, 19}, {5, 11}, {6, 27}, {6, 59}, {6, 7}, {6, 39}, {6, 23}, {6, 55}, {6, 15}, {6, 47}, {6, 31}, {6, 63}},
    {{1, 0}, {3, 1}, {3, 5}, {3, 3}, {6, 7}, {6, 39}, {6, 23}, {6, 55}, {7, 15}, {7, 79}, {7, 47}, {7, 111}, {7, 31}, {7, 95}, {7, 63}, {7, 127}},
    {{1, 0}, {3, 1}, {3, 5}, {3, 3}, {5, 7}, {6, 23}, {7, 55}, {7, 119}, {7, 15}, {7, 79}, {7, 47}, {7, 111}, {7, 31}, {7, 95}, {7, 63}, {7, 127}},
    {{2, 0}, {2, 2}, {3, 1}, {3, 5}, {3, 3}, {6, 7}, {6, 39}, {6, 23}, {6, 55}, {6, 15}, {7, 47}, {7, 111}, {7, 31}, {7, 95}, {7, 63}, {7, 127}},
};
// For each scan number 0..15, the order in which Run visits the 64 pixel positions of a block.
const uint8_t kRunScan[16][64] = {
    {0, 8, 16, 24, 32, 40, 48, 56, 57, 49, 41, 33, 25, 17, 9, 1, 2, 10, 18, 26, 34, 42, 50, 58, 59, 51, 43, 35, 27, 19, 11, 3, 4, 12, 20, 28, 36, 44, 52, 60, 61, 53, 45, 37, 29, 21, 13, 5, 6, 14, 22, 30, 38, 46, 54, 62, 63, 55, 47, 39, 31, 23, 15, 7},
    {59, 58, 57, 56, 48, 49, 50, 51, 43, 42, 41, 40, 32, 33, 34, 35, 27, 26, 25, 24, 16, 17, 18, 19, 11, 10, 9, 8, 0, 1, 2, 3, 4, 5, 6, 7, 15, 14, 13, 12, 20, 21, 22, 23, 31, 30, 29, 28, 36, 37, 38, 39, 47, 46, 45, 44, 52, 53, 54, 55, 63, 62, 61, 60},
    {25, 17, 18, 26, 27, 19, 11, 3, 2, 10, 9, 1, 0, 8, 16, 24, 32, 40, 48, 56, 57, 49, 41, 42, 50, 58, 59, 51, 43, 35, 34, 33, 29, 21, 22, 30, 31, 23, 15, 7, 6, 14, 13, 5, 4, 12, 20, 28, 36, 44, 52, 60, 61, 53, 45, 46, 54, 62, 63, 55, 47, 39, 38, 37},
    {3, 11, 2, 10, 1, 9, 0, 8, 16, 24, 17, 25, 18, 26, 19, 27, 35, 43, 34, 42, 33, 41, 32, 40, 48, 56, 49, 57, 50, 58, 51, 59, 60, 52, 61, 53, 62, 54, 63, 55, 47, 39, 46, 38, 45, 37, 44, 36, 28, 20, 29, 21, 30, 22, 31, 23, 15, 7, 14, 6, 13, 5, 12, 4},
    {24, 25, 16, 17, 8, 9, 0, 1, 2, 3, 10, 11, 18, 19, 26, 27, 28, 29, 20, 21, 12, 13, 4, 5, 6, 7, 14, 15, 22, 23, 30, 31, 39, 38, 47, 46, 55, 54, 63, 62, 61, 60, 53, 52, 45, 44, 37, 36, 35, 34, 43, 42, 51, 50, 59, 58, 57, 56, 49, 48, 41, 40, 33, 32},
    {0, 1, 2, 3, 8, 9, 10, 11, 16, 17, 18, 19, 24, 25, 26, 27, 32, 33, 34, 35, 40, 41, 42, 43, 48, 49, 50, 51, 56, 57, 58, 59, 4, 5, 6, 7, 12, 13, 14, 15, 20, 21, 22, 23, 28, 29, 30, 31, 36, 37, 38, 39, 44, 45, 46, 47, 52, 53, 54, 55, 60, 61, 62, 63},
    {6, 7, 15, 14, 13, 5, 12, 4, 3, 11, 2, 10, 9, 1, 0, 8, 16, 24, 17, 25, 18, 26, 19, 27, 20, 28, 21, 29, 22, 30, 23, 31, 39, 47, 38, 46, 37, 45, 36, 44, 35, 43, 34, 42, 33, 41, 32, 40, 49, 48, 56, 57, 58, 50, 59, 51, 60, 52, 61, 53, 54, 55, 63, 62},
    {0, 1, 2, 3, 4, 5, 6, 7, 15, 14, 13, 12, 11, 10, 9, 8, 16, 17, 18, 19, 20, 21, 22, 23, 31, 30, 29, 28, 27, 26, 25, 24, 32, 33, 34, 35, 36, 37, 38, 39, 47, 46, 45, 44, 43, 42, 41, 40, 48, 49, 50, 51, 52, 53, 54, 55, 63, 62, 61, 60, 59, 58, 57, 56},
    {0, 8, 9, 1, 2, 3, 11, 10, 18, 19, 27, 26, 25, 17, 16, 24, 32, 40, 41, 33, 34, 35, 43, 42, 50, 49, 48, 56, 57, 58, 59, 51, 52, 60, 61, 62, 63, 55, 54, 53, 45, 44, 36, 37, 38, 46, 47, 39, 31, 23, 22, 30, 29, 28, 20, 21, 13, 12, 4, 5, 6, 14, 15, 7},
    {24, 25, 16, 17, 8, 9, 0, 1, 2, 3, 10, 11, 18, 19, 26, 27, 28, 29, 20, 21, 12, 13, 4, 5, 6, 7, 14, 15, 22, 23, 30, 31, 38, 39, 46, 47, 54, 55, 62, 63, 60, 61, 52, 53, 44, 45, 36, 37, 34, 35, 42, 43, 50, 51, 58, 59, 56, 57, 48, 49, 40, 41, 32, 33},
    {0, 8, 1, 9, 2, 10, 3, 11, 19, 27, 18, 26, 17, 25, 16, 24, 32, 40, 33, 41, 34, 42, 35, 43, 51, 59, 50, 58, 49, 57, 48, 56, 60, 52, 61, 53, 62, 54, 63, 55, 47, 39, 46, 38, 45, 37, 44, 36, 31, 23, 30, 22, 29, 21, 28, 20, 12, 4, 13, 5, 14, 6, 15, 7},
    {0, 8, 16, 24, 25, 26, 27, 19, 11, 3, 2, 1, 9, 17, 18, 10, 4, 12, 20, 28, 29, 30, 31, 23, 15, 7, 6, 5, 13, 21, 22, 14, 36, 44, 52, 60, 61, 62, 63, 55, 47, 39, 38, 37, 45, 53, 54, 46, 32, 40, 48, 56, 57, 58, 59, 51, 43, 35, 34, 33, 41, 49, 50, 42},
    {0, 8, 9, 1, 2, 3, 11, 10, 19, 27, 26, 18, 17, 16, 24, 25, 33, 32, 40, 41, 42, 34, 35, 43, 51, 59, 58, 50, 49, 57, 56, 48, 52, 60, 61, 53, 54, 62, 63, 55, 47, 39, 38, 46, 45, 44, 36, 37, 29, 28, 20, 21, 22, 30, 31, 23, 14, 15, 7, 6, 5, 13, 12, 4},
    {24, 16, 8, 0, 1, 2, 3, 11, 19, 27, 26, 25, 17, 10, 9, 18, 28, 20, 12, 4, 5, 6, 7, 15, 23, 31, 30, 29, 21, 14, 13, 22, 60, 52, 44, 36, 37, 38, 39, 47, 55, 63, 62, 61, 53, 46, 45, 54, 56, 48, 40, 32, 33, 34, 35, 43, 51, 59, 58, 57, 49, 42, 41, 50},
    {0, 8, 9, 1, 2, 10, 18, 17, 16, 24, 25, 26, 27, 19, 11, 3, 7, 6, 14, 15, 23, 22, 21, 13, 5, 4, 12, 20, 28, 29, 30, 31, 63, 62, 54, 55, 47, 46, 45, 53, 61, 60, 52, 44, 36, 37, 38, 39, 56, 48, 49, 57, 58, 50, 42, 41, 40, 32, 33, 34, 35, 43, 51, 59},
    {0, 1, 8, 9, 16, 17, 24, 25, 32, 33, 40, 41, 48, 49, 56, 57, 58, 59, 50, 51, 42, 43, 34, 35, 26, 27, 18, 19, 10, 11, 2, 3, 4, 5, 12, 13, 20, 21, 28, 29, 36, 37, 44, 45, 52, 53, 60, 61, 62, 63, 54, 55, 46, 47, 38, 39, 30, 31, 22, 23, 14, 15, 6, 7},
};
// Maps a coding index to a position in the coefficient or residue array. Index 0 is the DC
// position, which WriteDctList does not code.
const uint8_t kCoefOrder[64] = {0,  1,  8,  9,  2,  3,  10, 11, 4,  5,  12, 13, 6,  7,  14, 15,
                                20, 21, 28, 29, 22, 23, 30, 31, 16, 17, 24, 25, 32, 33, 40, 41,
                                34, 35, 42, 43, 48, 49, 56, 57, 50, 51, 58, 59, 18, 19, 26, 27,
                                36, 37, 44, 45, 38, 39, 46, 47, 52, 53, 60, 61, 54, 55, 62, 63};

namespace {
// Aborts, so a spec that cannot be written stops the test program with a message instead of
// producing bad bits.
[[noreturn]] void Fail(const char *what) {
  std::fprintf(stderr, "plane writer: %s\n", what);
  std::abort();
}
void Check(bool ok, const char *what) {
  if (!ok) Fail(what);
}
// Number of bits needed to hold v: 0 gives 0, 5 gives 3, 8 gives 4.
unsigned BitLength(uint32_t v) {
  unsigned n = 0;
  while (v) n++, v >>= 1;
  return n;
}
}  // namespace

// Bits go least significant first, and each byte fills from bit 0. A new zero byte is appended
// whenever the bit count reaches a multiple of 8, so Put(5, 3) on an empty writer gives byte 0x05
// and 3 bits.
void BitWriter::Put(uint32_t value, unsigned bits) {
  for (unsigned i = 0; i < bits; i++, bits_++) {
    if (bits_ % 8 == 0) bytes_.push_back(0);
    if ((value >> i) & 1u) bytes_.back() |= (uint8_t)(1u << (bits_ % 8));
  }
}
// Pads with zero bits up to the next 32-bit boundary.
void BitWriter::Align() {
  while (bits_ % 32) Put(0, 1);
}
// Returns a padded copy; the writer's own bit count and bytes are left as they were.
std::vector<uint8_t> BitWriter::Bytes() const {
  std::vector<uint8_t> out = bytes_;
  while (out.size() % 4) out.push_back(0);
  return out;
}
// Copies bit by bit, so the other writer's bits land straight after this one's whatever the
// current alignment.
void BitWriter::Append(const BitWriter &other) {
  for (uint64_t i = 0; i < other.bits_; i++) PutBit((other.bytes_[i / 8] >> (i % 8)) & 1u);
}

// Maps rank to value. Table 0 uses identity. The list form puts the listed values first, in order,
// then the rest in ascending order: list {5, 2} gives 5, 2, 0, 1, 3, 4, 6, … The merge form uses
// the stored map as given.
std::array<int, 16> Slot::Map() const {
  std::array<int, 16> m{};
  if (table == 0) {
    for (int i = 0; i < 16; i++) m[i] = i;
  } else if (form == kList) {
    int n = 0;
    bool used[16] = {};
    for (int v : list) m[n++] = v, used[v] = true;
    for (int v = 0; v < 16; v++)
      if (!used[v]) m[n++] = v;
  } else {
    m = map;
  }
  return m;
}

namespace {
// Join bits of a group covering the values lo .. lo + n - 1, recorded per merge level.
void Decompose(const std::vector<int> &group, int lo, int level, std::vector<std::vector<int>> &bits,
               std::vector<int> &pairBits) {
  // The group must interleave its lower-half and upper-half values, each half decomposable in
  // turn. Each element gives a bit, 1 if it comes from the upper half, until either half runs out,
  // since the rest is then implied. For example {2, 0, 3, 1} at lo 0, level 1 gives bits 1, 0, 1.
  // A level-0 pair 2j, 2j+1 sets pairBits[j] to 1 when the odd value comes first.
  int n = (int)group.size();
  if (level == 0) {
    Check(n == 2 && group[0] / 2 == group[1] / 2, "merge map not reachable (pair)");
    pairBits[group[0] / 2] = group[0] & 1;
    return;
  }
  std::vector<int> a, b;
  for (int v : group) (v < lo + n / 2 ? a : b).push_back(v);
  Check((int)a.size() == n / 2, "merge map not reachable (group)");
  size_t ia = 0, ib = 0;
  for (int v : group) {
    if (ia == a.size() || ib == b.size()) break;
    bool fromB = v >= lo + n / 2;
    bits[level].push_back(fromB ? 1 : 0);
    fromB ? ib++ : ia++;
  }
  Decompose(a, lo, level - 1, bits, pairBits);
  Decompose(b, lo + n / 2, level - 1, bits, pairBits);
}
}  // namespace

// Writes the 4-bit table number, then stops if it is 0. The list form writes flag 1, a 3-bit count
// − 1 and the 4-bit values. The merge form writes flag 0, 2-bit levels, eight pair bits, and then
// the join bits of each level from level 1 upward.
void WriteSlot(BitWriter &w, const Slot &slot) {
  w.Put(slot.table, 4);
  if (slot.table == 0) return;
  if (slot.form == Slot::kList) {
    Check(!slot.list.empty() && slot.list.size() <= 8, "list form takes 1..8 values");
    w.PutBit(1);
    w.Put((uint32_t)slot.list.size() - 1, 3);
    for (int v : slot.list) w.Put(v, 4);
    return;
  }
  Check(slot.form == Slot::kMerge && slot.levels >= 0 && slot.levels <= 3, "merge form");
  w.PutBit(0);
  w.Put(slot.levels, 2);
  // Top-level group size: levels 0 gives 2 values per group, 1 gives 4, and 3 gives one group of
  // all 16.
  int size = 2 << slot.levels;
  // Groups are decomposed from the top; each level's bits are then written left to right,
  // lowest level first, as the reader joins them.
  std::vector<std::vector<int>> bits(4);
  std::vector<int> pairBits(8, 0);
  for (int g = 0; g < 16 / size; g++) {
    std::vector<int> group(slot.map.begin() + g * size, slot.map.begin() + (g + 1) * size);
    // Each top group decomposes recursively; collect per level in left-to-right order.
    std::vector<std::vector<int>> part(4);
    Decompose(group, g * size, slot.levels, part, pairBits);
    for (int l = 1; l <= slot.levels; l++) bits[l].insert(bits[l].end(), part[l].begin(), part[l].end());
  }
  // All eight pair bits are written whatever the number of levels.
  for (int p = 0; p < 8; p++) w.PutBit(pairBits[p]);
  for (int l = 1; l <= slot.levels; l++)
    for (int b : bits[l]) w.PutBit(b);
}

// Finds the value's rank in the slot's map and writes that rank's code. With table 0 the map is
// identity, so value 7 is written as kCodes[0][7]. A value outside the map aborts.
void WriteValue(BitWriter &w, const Slot &slot, int value) {
  std::array<int, 16> m = slot.Map();
  for (int i = 0; i < 16; i++)
    if (m[i] == value) {
      w.Put(kCodes[slot.table][i].value, kCodes[slot.table][i].length);
      return;
    }
  Fail("value not in symbol map");
}

namespace {

// The work list as the writer sees it: entries (index, mode), empty ones dropped between walks;
// entries put at the front during a walk are kept aside and go in front, last first.
struct Entry {
  // Mode sets the span RangeLength looks at: 20, 16, 4 or 1 coefficients. Walk skips mode 4 before
  // RangeLength can be asked about it.
  int index, mode;  // mode 0 tree of 20, 1 sixteen, 2 group of 4, 3 single, 4 empty
};

// State for coding one block's 64 values by bit plane, from the top plane down, in coding-index
// order. list holds ranges still to be tested, and front holds singles deferred during the current
// walk.
struct ListWriter {
  BitWriter &w;
  std::array<int, 64> value{};  // by coding index
  std::array<bool, 64> coded{};
  std::vector<Entry> list;
  std::vector<Entry> front;
  bool residue = false;
  int plane = 0;
  // Residue only.
  std::vector<int> significant;
  // Once updates reaches stop, done is set, and every later bit of the list is silently left out.
  int updates = 0, stop = 1 << 30;
  bool done = false;

  explicit ListWriter(BitWriter &writer) : w(writer) {}

  int Length(int c) const { return (int)BitLength((uint32_t)std::abs(value[c])); }
  // The largest bit length among not yet coded coefficients in the entry's span; {4, 0} covers
  // indices 4..23.
  int RangeLength(const Entry &e) const {
    static const int span[4] = {20, 16, 4, 1};
    int best = 0;
    for (int c = e.index; c < e.index + span[e.mode]; c++)
      if (!coded[c]) best = std::max(best, Length(c));
    return best;
  }
  void Bit(int b) {
    if (!done) w.PutBit(b);
  }
  void Update() {
    if (++updates >= stop) done = true;
  }
  // In the DCT list, a coefficient found at plane b is followed by its low b magnitude bits and
  // then its sign: −5 found at plane 2 writes 01, then 1. In the residue list only the sign is
  // written; the coefficient joins significant so later planes send its remaining bits, and each
  // such write counts one update.
  void WriteValue(int c) {
    coded[c] = true;
    int v = value[c];
    if (residue) {
      Bit(v < 0);
      significant.push_back(c);
      Update();
      return;
    }
    if (plane > 0 && !done) w.Put((uint32_t)std::abs(v) & ((1u << plane) - 1u), plane);
    Bit(v < 0);
  }
  // For each of the four coefficients a bit is written. A 1 means the coefficient is not yet
  // significant at this plane and is deferred as a single; a 0 means it is coded now.
  void Group(int c) {
    for (int i = c; i < c + 4 && !done; i++) {
      bool later = Length(i) < plane + 1;
      Bit(later);
      if (later) front.push_back({i, 3});
      else WriteValue(i);
    }
  }
  // One pass at the current plane. A bit tells whether an entry's largest remaining magnitude has
  // its top bit on this plane. A tree of 20 becomes a sixteen starting 4 higher, with its first
  // four coded as a group. A sixteen becomes four groups, the last three appended so the same walk
  // reaches them. Groups and singles are coded and then emptied.
  void Walk() {
    front.clear();
    for (size_t i = 0; i < list.size() && !done;) {
      Entry &e = list[i];
      if (e.mode == 4) {
        i++;
        continue;
      }
      bool now = RangeLength(e) == plane + 1;
      Bit(now);
      if (!now) {
        i++;
        continue;
      }
      int c = e.index;
      if (e.mode == 0) {
        // i is not advanced, so the new sixteen is tested in this same walk.
        list[i] = {c + 4, 1};
        Group(c);
      } else if (e.mode == 1) {
        list[i] = {c, 2};
        for (int k = 1; k <= 3; k++) list.push_back({c + 4 * k, 2});
      } else if (e.mode == 2) {
        list[i].mode = 4;
        Group(c);
        i++;
      } else {
        list[i].mode = 4;
        WriteValue(c);
        i++;
      }
    }
    // Deferred singles go first, in reverse order: front {a, b} makes the next list start b, a.
    // Emptied entries are dropped.
    std::vector<Entry> next(front.rbegin(), front.rend());
    for (const Entry &e : list)
      if (e.mode != 4) next.push_back(e);
    list = next;
  }
};

}  // namespace

// Codes AC coefficients 1..63 in coding order. A 4-bit plane count comes first, equal to the
// largest bit length, so a largest magnitude of 9 gives 4 planes walked from 3 down to 0. DC is
// marked coded and is not written here.
void WriteDctList(BitWriter &w, const int16_t coef[64]) {
  ListWriter lw(w);
  int planes = 0;
  for (int c = 1; c < 64; c++) {
    lw.value[c] = coef[kCoefOrder[c]];
    planes = std::max(planes, lw.Length(c));
  }
  Check(planes <= 15, "coefficient too large");
  w.Put(planes, 4);
  lw.coded[0] = true;
  // Three trees covering 4..23, 24..43 and 44..63, and singles 1, 2 and 3.
  lw.list = {{4, 0}, {24, 0}, {44, 0}, {1, 3}, {2, 3}, {3, 3}};
  for (int b = planes - 1; b >= 0; b--) {
    lw.plane = b;
    lw.Walk();
  }
}

// Codes all 64 residues, index 0 included, after a 7-bit update limit and a 3-bit top plane. The
// list stops once limit + 1 updates have been written.
void WriteResidueList(BitWriter &w, const int8_t residue[64], int limit) {
  ListWriter lw(w);
  lw.residue = true;
  int top = 0, updates = 0;
  for (int c = 0; c < 64; c++) {
    int v = residue[kCoefOrder[c]];
    Check(v != -128, "residue -128 is not written here");
    lw.value[c] = v;
    int len = lw.Length(c);
    top = std::max(top, len);
    // Each nonzero value gives one update per set magnitude bit: 5 (101) counts one for becoming
    // significant at plane 2 and one for its bit at plane 0.
    if (v) updates += 1 + __builtin_popcount((unsigned)std::abs(v)) - 1;
  }
  // A negative limit means every update is written, because stop becomes equal to the update
  // count.
  if (limit < 0) limit = updates > 0 ? updates - 1 : 0;
  Check(limit < 128, "limit takes 7 bits");
  w.Put(limit, 7);
  // The top plane is one less than the largest bit length; all-zero residues still give one walk
  // at plane 0.
  int c = top > 0 ? top - 1 : 0;
  w.Put(c, 3);
  lw.stop = limit + 1;
  // Trees cover 4..63 and a group covers 0..3.
  lw.list = {{4, 0}, {24, 0}, {44, 0}, {0, 2}};
  for (int b = c; b >= 0 && !lw.done; b--) {
    lw.plane = b;
    // Copied before the walk, so coefficients that become significant on this plane are refined
    // only from the next plane down.
    std::vector<int> sig = lw.significant;
    for (int idx : sig) {
      if (lw.done) break;
      int bit = (std::abs(lw.value[idx]) >> b) & 1;
      lw.Bit(bit);
      if (bit) lw.Update();
    }
    if (!lw.done) lw.Walk();
  }
}

// ---- blocks ----

Block Skip() { return Block{}; }
Block Fill(int colour) {
  Block b;
  b.type = 6;
  b.colours = {colour};
  return b;
}
Block Motion(int mx, int my) {
  Block b;
  b.type = 2;
  b.mx = mx;
  b.my = my;
  return b;
}
Block TwoColour(int a, int c, std::array<uint8_t, 8> mask) {
  Block b;
  b.type = 8;
  b.colours = {a, c};
  b.mask = mask;
  return b;
}
Block Raw(const uint8_t pixels[64]) {
  Block b;
  b.type = 9;
  b.colours.assign(pixels, pixels + 64);
  return b;
}
Block Intra(int dc, int q, const std::array<int16_t, 64> &coef) {
  Block b;
  b.type = 5;
  b.dc = dc;
  b.q = q;
  b.coef = coef;
  return b;
}
Block ResidueDct(int mx, int my, int dc, int q, const std::array<int16_t, 64> &coef) {
  Block b;
  b.type = 7;
  b.mx = mx;
  b.my = my;
  b.dc = dc;
  b.q = q;
  b.coef = coef;
  return b;
}
Block Residue(int mx, int my, const std::array<int8_t, 64> &res, int limit) {
  Block b;
  b.type = 4;
  b.mx = mx;
  b.my = my;
  b.residue = res;
  b.limit = limit;
  return b;
}
// Walks the pixels in the chosen scan order and splits them into runs of at most 16, stored as
// (length − 1, flag). Flag 1 marks a repeated colour stored once. Flag 0 marks a sequence whose
// neighbours differ, and it stops before a position that starts a repeated pair; each of its
// colours is stored.
Block Run(int scan, const uint8_t pixels[64]) {
  Block b;
  b.type = 3;
  b.scan = scan;
  int p = 0;
  while (p < 63) {
    int colour = pixels[kRunScan[scan][p]];
    int len = 1;
    while (p + len < 64 && len < 16 && pixels[kRunScan[scan][p + len]] == colour) len++;
    if (len > 1) {
      b.runs.push_back({len - 1, 1});
      b.colours.push_back(colour);
    } else {
      // A run of single colours: up to 16 positions whose neighbours differ.
      int n = 1;
      while (p + n < 64 && n < 16 && pixels[kRunScan[scan][p + n]] != pixels[kRunScan[scan][p + n - 1]] &&
             (p + n + 1 >= 64 || pixels[kRunScan[scan][p + n + 1]] != pixels[kRunScan[scan][p + n]]))
        n++;
      b.runs.push_back({n - 1, 0});
      for (int i = 0; i < n; i++) b.colours.push_back(pixels[kRunScan[scan][p + i]]);
      len = n;
    }
    p += len;
  }
  // If the runs end exactly at position 63, that last pixel's colour is stored with no run entry.
  // A block that is uniform except for its last pixel gives runs 16, 16, 16, 15 and then this
  // colour.
  if (p == 63) b.colours.push_back(pixels[kRunScan[scan][63]]);
  return b;
}
// The wrapped block's type becomes the sub-type; WritePlane writes its data only on even block
// rows.
Block Scaled(Block inner) {
  inner.sub = inner.type;
  inner.type = 1;
  return inner;
}
// Sub-type −1 is not among those ScaledTakesData accepts, so it carries no data.
Block ScaledOdd() {
  Block b;
  b.type = 1;
  b.sub = -1;
  return b;
}

// ---- planes ----

namespace {

// kBundles counts the bundles and sizes every per-bundle array.
enum { kTypes, kScaled, kColours, kMasks, kMotionX, kMotionY, kIntraDc, kResidueDc, kRuns, kBundles };

struct RowValues {
  std::array<std::vector<int>, kBundles> v;
};

// Appends a block's chunked values to its row's bundles. Scan numbers, run flags, coefficients and
// residues are not collected here; WriteStream writes them after the row's chunks.
void CollectInner(const Block &b, int type, RowValues &rv) {
  auto &v = rv.v;
  switch (type) {
    case 2:
    case 4:
      v[kMotionX].push_back(b.mx);
      v[kMotionY].push_back(b.my);
      break;
    case 3:
      for (auto &r : b.runs) v[kRuns].push_back(r.first);
      v[kColours].insert(v[kColours].end(), b.colours.begin(), b.colours.end());
      break;
    case 5:
      v[kIntraDc].push_back(b.dc);
      break;
    case 6:
    case 9:
      v[kColours].insert(v[kColours].end(), b.colours.begin(), b.colours.end());
      break;
    case 7:
      v[kMotionX].push_back(b.mx);
      v[kMotionY].push_back(b.my);
      v[kResidueDc].push_back(b.dc);
      break;
    case 8:
      v[kColours].insert(v[kColours].end(), b.colours.begin(), b.colours.end());
      for (uint8_t m : b.mask) v[kMasks].push_back(m);
      break;
    default:
      break;
  }
}

// A scaled block reads data only for the sub-types that build a block of their own (run,
// intra DCT, fill, two-colour, raw); any other sub-type takes nothing.
bool ScaledTakesData(int sub) { return sub == 3 || sub == 5 || sub == 6 || sub == 8 || sub == 9; }

// Writes the data a block carries inline rather than in chunks: a run block's scan number and
// flags, a residue list, or a DCT list followed by a 4-bit q.
void WriteStream(BitWriter &w, const Block &b, int type) {
  switch (type) {
    case 3:
      w.Put(b.scan, 4);
      for (auto &r : b.runs) w.PutBit(r.second);
      break;
    case 4:
      WriteResidueList(w, b.residue.data(), b.limit);
      break;
    case 5:
    case 7:
      WriteDctList(w, b.coef.data());
      w.Put(b.q, 4);
      break;
    default:
      break;
  }
}

struct ChunkWriter {
  BitWriter &w;
  const PlaneSpec &spec;
  std::array<Slot, 23> slots;
  // The high nibble of the previous colour picks the slot for the next high nibble (slots 2..17).
  // It carries across chunks and rows because one ChunkWriter serves the whole plane.
  int prevHigh = 0;

  // Versions other than 'i' map 128..255 to 0..127 and 1..127 to 255..129, so 200 gives 72 and 1
  // gives 255.
  int ColourCode(int colour) const {
    if (spec.versionI) return colour;
    Check(colour != 0, "colour 0 cannot be coded in versions f, g, h");
    return colour >= 128 ? colour - 128 : 256 - colour;
  }
  void Colour(int colour) {
    int v = ColourCode(colour);
    WriteValue(w, slots[2 + prevHigh], v >> 4);
    WriteValue(w, slots[18], v & 15);
    prevHigh = v >> 4;
  }
  // The two DC bundles have no slot (−1); Write falls back to slot 0, which their cases never use.
  static int SlotOf(int bundle) {
    static const int slot[kBundles] = {0, 1, 18, 19, 20, 21, -1, -1, 22};
    return slot[bundle];
  }
  void Write(int bundle, const std::vector<int> &vals) {
    const Slot &s = slots[SlotOf(bundle) < 0 ? 0 : SlotOf(bundle)];
    bool same = std::all_of(vals.begin(), vals.end(), [&](int x) { return x == vals[0]; });
    // A fill chunk is used only when the spec allows it and every value is equal.
    bool fill = same && spec.fillChunks;
    switch (bundle) {
      case kTypes:
      case kScaled: {
        // Values 12..15 are run codes in the non-fill form, so a chunk holding them must be a
        // single fill.
        bool big = std::any_of(vals.begin(), vals.end(), [](int x) { return x >= 12; });
        if (big) Check(same, "types 12..15 need a fill chunk");
        w.PutBit(fill || big);
        if (fill || big) {
          w.Put(vals[0], 4);
          break;
        }
        // Repeats of the previous value, which starts at 0, are coded as run codes 15 (32), 14
        // (12), 13 (8) and 12 (4), and any remainder is coded as the value itself. {0, 0, 0, 0, 0,
        // 3} gives 12, 0, 3.
        int prev = 0;
        size_t i = 0;
        while (i < vals.size()) {
          size_t run = 0;
          while (i + run < vals.size() && vals[i + run] == prev) run++;
          i += run;
          while (run >= 32) WriteValue(w, s, 15), run -= 32;
          while (run >= 12) WriteValue(w, s, 14), run -= 12;
          while (run >= 8) WriteValue(w, s, 13), run -= 8;
          while (run >= 4) WriteValue(w, s, 12), run -= 4;
          while (run > 0) WriteValue(w, s, prev), run--;
          if (i < vals.size()) {
            prev = vals[i++];
            WriteValue(w, s, prev);
          }
        }
        break;
      }
      case kColours:
        w.PutBit(fill);
        if (fill) Colour(vals[0]);
        else
          for (int c : vals) Colour(c);
        break;
      // Each mask byte is written low nibble first, then high nibble, both through slot 19.
      case kMasks:
        for (int m : vals) {
          WriteValue(w, s, m & 15);
          WriteValue(w, s, m >> 4);
        }
        break;
      // Each value is written as a magnitude, plus a sign bit when it is nonzero. A fill chunk
      // writes the magnitude in 4 bits; otherwise it goes through the slot, where a magnitude
      // above 15 is not in the map and aborts.
      case kMotionX:
      case kMotionY:
        w.PutBit(fill);
        if (fill) {
          w.Put(std::abs(vals[0]), 4);
          if (vals[0]) w.PutBit(vals[0] < 0);
          break;
        }
        for (int m : vals) {
          WriteValue(w, s, std::abs(m));
          if (m) w.PutBit(m < 0);
        }
        break;
      // There is no fill bit here. The first value is written raw: 11 bits for intra, or a 10-bit
      // magnitude plus sign for residue.
      case kIntraDc:
      case kResidueDc: {
        bool intra = bundle == kIntraDc;
        if (intra) {
          w.Put(vals[0], 11);
        } else {
          w.Put(std::abs(vals[0]), 10);
          if (vals[0]) w.PutBit(vals[0] < 0);
        }
        // Steps between neighbours go in groups of 8, each group led by a 4-bit width equal to the
        // largest step's bit length. {100, 103, 98} gives width 3, then 3, then 5 with a sign bit
        // of 1; width 0 means the group has no steps to write.
        for (size_t g = 1; g < vals.size(); g += 8) {
          size_t end = std::min(vals.size(), g + 8);
          unsigned bits = 0;
          for (size_t i = g; i < end; i++) bits = std::max(bits, BitLength(std::abs(vals[i] - vals[i - 1])));
          Check(bits <= 15, "DC step too large");
          w.Put(bits, 4);
          if (!bits) continue;
          for (size_t i = g; i < end; i++) {
            int d = vals[i] - vals[i - 1];
            w.Put(std::abs(d), bits);
            if (d) w.PutBit(d < 0);
          }
        }
        break;
      }
      // Run lengths minus one, written through slot 22.
      case kRuns:
        w.PutBit(fill);
        if (fill) w.Put(vals[0], 4);
        else
          for (int r : vals) WriteValue(w, s, r);
        break;
    }
  }
};

}  // namespace

// Writes the slot descriptors first. Each row's bundle values are then gathered, and the rows are
// written in order: bundles whose last chunk is used up open a new chunk (a count and its values),
// then each block's inline data follows. The result is aligned to 32 bits and padded to whole
// words.
std::vector<uint8_t> WritePlane(const PlaneSpec &spec) {
  Check(spec.width % 8 == 0 && spec.height % 8 == 0 && spec.width > 0 && spec.height > 0, "plane size");
  Check((int)spec.rows.size() == spec.height / 8, "one entry list per block row");
  BitWriter w;
  for (const Slot &s : spec.slots) WriteSlot(w, s);
  int blocks = spec.width / 8;
  // The most values one row can add to each bundle: 64 colours per raw block, 8 mask bytes per
  // block, 48 runs per block and one scaled entry per two blocks.
  const int perRow[kBundles] = {blocks, spec.width / 16, 64 * blocks, 8 * blocks, blocks, blocks, blocks, blocks, 48 * blocks};

  // The values each row takes from each bundle.
  std::vector<RowValues> rows(spec.rows.size());
  for (size_t r = 0; r < spec.rows.size(); r++) {
    int col = 0;
    for (const Block &b : spec.rows[r]) {
      rows[r].v[kTypes].push_back(b.type);
      // A scaled block covers two columns. Only even rows give its sub-type and data; odd rows
      // just count the columns, though every row still writes type 1.
      if (b.type == 1) {
        if (r % 2 == 0) {
          rows[r].v[kScaled].push_back(b.sub);
          if (ScaledTakesData(b.sub)) CollectInner(b, b.sub, rows[r]);
        }
        col += 2;
      } else {
        CollectInner(b, b.type, rows[r]);
        col += 1;
      }
    }
    // Each row's entries must cover exactly width / 8 columns.
    Check(col == blocks, "row entries do not cover the row");
  }

  ChunkWriter cw{w, spec, spec.slots};
  std::array<size_t, kBundles> left{};
  std::array<bool, kBundles> finished{};
  for (size_t r = 0; r < rows.size(); r++) {
    for (int k = 0; k < kBundles; k++) {
      // A new chunk starts only when the previous one is used up. After a zero count the bundle
      // stays closed for the rest of the plane.
      if (finished[k] || left[k] > 0) continue;
      // A chunk of as many whole rows from here as fit.
      unsigned limit = perRow[k] + 511;
      // For a plane 16 pixels wide, the colours bundle has a row maximum of 128, so limit is 639
      // and the count takes 10 bits.
      unsigned width = std::min(15u, BitLength(limit));
      std::vector<int> vals;
      for (size_t rr = r; rr < rows.size(); rr++) {
        // Only whole rows go into a chunk. If even the current row does not fit, the chunk is
        // empty and the check below aborts when that row has values.
        if (vals.size() + rows[rr].v[k].size() > limit) break;
        vals.insert(vals.end(), rows[rr].v[k].begin(), rows[rr].v[k].end());
      }
      w.Put((uint32_t)vals.size(), width);
      if (vals.empty()) {
        finished[k] = true;
        continue;
      }
      cw.Write(k, vals);
      left[k] = vals.size();
    }
    for (int k = 0; k < kBundles; k++) {
      // The open chunk must still hold this row's values, because the reader takes them from it.
      Check(rows[r].v[k].size() <= left[k], "row takes more than its chunk holds");
      left[k] -= rows[r].v[k].size();
    }
    // Inline block data follows the row's chunks, in block order.
    for (const Block &b : spec.rows[r]) {
      if (b.type == 1) {
        if (r % 2 == 0 && ScaledTakesData(b.sub)) WriteStream(w, b, b.sub);
      } else {
        WriteStream(w, b, b.type);
      }
    }
  }
  w.Align();
  return w.Bytes();
}

// Writes the alpha plane with a size word when present. The Y plane gets a size word only in
// version 'i'. U and V are appended unless the frame is grey. This is the same order
// ZuvoWriteContainer uses, but without word padding.
std::vector<uint8_t> WriteFramePlanes(const FrameSpec &spec) {
  std::vector<uint8_t> out;
  auto word = [&](uint32_t v) {
    for (int i = 0; i < 4; i++) out.push_back((uint8_t)(v >> (8 * i)));
  };
  if (spec.alpha) {
    word(4 + (uint32_t)spec.alpha->size());
    out.insert(out.end(), spec.alpha->begin(), spec.alpha->end());
  }
  if (spec.version == 'i') word(4 + (uint32_t)spec.y.size());
  out.insert(out.end(), spec.y.begin(), spec.y.end());
  if (!spec.grey) {
    out.insert(out.end(), spec.u.begin(), spec.u.end());
    out.insert(out.end(), spec.v.begin(), spec.v.end());
  }
  return out;
}

// Every block position gets a copy of the same block; the rest of the spec keeps PlaneSpec's
// defaults.
PlaneSpec UniformPlane(int width, int height, const Block &block, bool versionI) {
  PlaneSpec spec;
  spec.width = width;
  spec.height = height;
  spec.versionI = versionI;
  spec.rows.assign(height / 8, std::vector<Block>(width / 8, block));
  return spec;
}

}  // namespace zuvotest
