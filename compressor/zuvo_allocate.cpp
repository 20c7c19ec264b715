// Bandwidth allocation (greedy upgrades by distortion removed per bit) and the resolution
// merge of 16x16 areas.
#include <stdint.h>
#include <string.h>

#include "compressor/zuvo_compress.h"
#include "decoder/zuvo_alloc.h"

namespace {

// The records' next upgrades, the one of the largest slope first, among equal slopes the one
// inserted last: a tournament over the records, each node the largest pair below it.  A pair
// is one 128-bit number that compares as the pair: the slope's bits turned to compare as the
// value, the count of pairs inserted before it, the record.  A record without a pair has 0.
// Putting a record's next pair in moves up one path of the tree, a sibling read at each step
// and no branch on the values.
struct SlopeTree {
  using Pair = unsigned __int128;
  Pair *node = nullptr;  // [leaves + i]: record i's pair; [1 .. leaves - 1]: the larger of two
  uint32_t leaves = 0, size = 0;
  uint32_t inserted = 0;

  static uint64_t SlopeBits(double slope) {
    slope += 0.0;  // -0 as +0: they are equal slopes
    uint64_t bits;
    memcpy(&bits, &slope, sizeof bits);
    return bits >> 63 ? ~bits : bits | 1ull << 63;
  }
  Pair Make(uint64_t slope_bits, uint32_t index) {
    return (Pair)slope_bits << 64 | (Pair)inserted++ << 32 | index;
  }
  static Pair Larger(Pair a, Pair b) { return a > b ? a : b; }
  static uint64_t Leaves(uint32_t count) {
    uint64_t n = 1;
    while (n < count) n *= 2;
    return n;
  }
  static uint64_t Bytes(uint32_t count) { return 2 * Leaves(count) * sizeof(Pair); }
  // In memory of Bytes(count).
  void Open(uint32_t count, void *memory) {
    node = static_cast<Pair *>(memory);
    memset(memory, 0, (size_t)Bytes(count));
    leaves = (uint32_t)Leaves(count);
  }
  // Pairs put in before the tree is built.
  void Insert(uint64_t slope_bits, uint32_t index) {
    node[leaves + index] = Make(slope_bits, index);
    size++;
  }
  void Build() {
    for (uint32_t i = leaves - 1; i > 0; i--) node[i] = Larger(node[2 * i], node[2 * i + 1]);
  }
  uint32_t LargestIndex() const { return (uint32_t)node[1]; }
  void Put(uint32_t index, Pair pair) {
    uint32_t i = leaves + index;
    node[i] = pair;
    for (; i > 1; i /= 2) {
      pair = Larger(pair, node[i ^ 1]);
      node[i / 2] = pair;
    }
  }
  void ReplaceLargest(uint64_t slope_bits, uint32_t index) { Put(index, Make(slope_bits, index)); }
  void RemoveLargest() {
    Put(LargestIndex(), 0);
    size--;
  }
};

// A record's upgrade from candidate c to c + 1: its slope's bits as the tree compares them and
// its step in rate.
struct Upgrade {
  uint64_t slope_bits;
  int32_t step;
};

Upgrade UpgradeOf(const ZuvoBlockInfo &r, int c) {
  const int32_t step = r.rates[c + 1] - r.rates[c];
  const double d = (double)r.distortions[c] - (double)r.distortions[c + 1];
  return {SlopeTree::SlopeBits(step > 0 ? d / (double)step : 1e300), step};
}

// What the allocation's loop reads of a record, kept beside the tree: the records are large and
// scattered, and the loop's next record is known only once the tree's path is put.  So the
// upgrade after the one in the tree is worked out ahead (ready), a few picks after its record's
// lines were asked for, or at once when the record comes up again before.
struct Pending {
  Upgrade now, after;  // in the tree; the next one (when current + 2 < count)
  int8_t current;
  uint8_t count;
  bool ready;
};

// Picks between asking for a record's lines and reading them; a power of 2.
constexpr uint32_t kAhead = 8;

void WorkOutAfter(Pending &p, const ZuvoBlockInfo &r) {
  if (!p.ready && p.current + 2 < p.count) p.after = UpgradeOf(r, p.current + 1);
  p.ready = true;
}

uint64_t PendingOffset(uint32_t count) { return SlopeTree::Bytes(count); }

}  // namespace

extern "C" {

size_t ZuvoAllocationTreeBytes(uint32_t count) {
  const uint64_t bytes = PendingOffset(count) + (uint64_t)count * sizeof(Pending);
  return bytes > 0xFFFFFFFFu ? 0 : (size_t)bytes;
}

void ZuvoAllocateBandwidth(ZuvoBlockInfo *records, uint32_t count, uint32_t budget) {
  ZuvoAllocateBandwidthIn(records, count, budget, nullptr);
}

void ZuvoAllocateBandwidthIn(ZuvoBlockInfo *records, uint32_t count, uint32_t budget, void *tree_memory) {
  int64_t remaining = (int64_t)budget * 2048;
  if (remaining > 0x7FFFFFFF) remaining = 0x7FFFFFFF;
  SlopeTree tree;
  const size_t bytes = count ? ZuvoAllocationTreeBytes(count) : 0;
  void *memory = tree_memory ? tree_memory : bytes ? utilmalloc((uint32_t)bytes) : nullptr;
  const bool upgrades = count && memory;
  Pending *pending = nullptr;
  if (upgrades) {
    tree.Open(count, memory);
    pending = reinterpret_cast<Pending *>(static_cast<char *>(memory) + PendingOffset(count));
  }
  for (uint32_t i = 0; i < count; i++) {
    ZuvoBlockInfo &r = records[i];
    r.current = 0;
    if (!r.count) continue;
    remaining -= r.rates[0];
    if (r.count > 1 && upgrades) {
      Pending &p = pending[i];
      p.now = UpgradeOf(r, 0);
      if (r.count > 2) p.after = UpgradeOf(r, 1);
      p.current = 0;
      p.count = r.count;
      p.ready = true;
      tree.Insert(p.now.slope_bits, i);
    }
  }
  if (upgrades) tree.Build();
  uint32_t asked[kAhead] = {}, picks = 0;
  while (remaining > 0 && tree.size) {
    const uint32_t index = tree.LargestIndex();
    Pending &p = pending[index];
    const ZuvoBlockInfo &r = records[index];
    remaining -= p.now.step;
    WorkOutAfter(p, r);
    p.current++;
    if (p.current + 1 < p.count) {
      p.now = p.after;
      tree.ReplaceLargest(p.now.slope_bits, index);
      if (p.current + 2 < p.count) {
        p.ready = false;
        __builtin_prefetch(&r.rates[p.current + 1]);
        __builtin_prefetch(&r.distortions[p.current + 1]);
      }
    } else {
      tree.RemoveLargest();
    }
    uint32_t &slot = asked[picks++ % kAhead];
    if (picks > kAhead) WorkOutAfter(pending[slot], records[slot]);
    slot = index;
  }
  if (upgrades)
    for (uint32_t i = 0; i < count; i++) {
      ZuvoBlockInfo &r = records[i];
      if (r.count <= 1) continue;
      r.current = pending[i].current;
      r.rate_step = pending[i].now.step;
    }
  if (memory && !tree_memory) utilfree(memory);
  for (uint32_t i = 0; i < count; i++) {
    ZuvoBlockInfo &r = records[i];
    if (!r.count) {
      r.chosen_type = ZUVO_BLOCK_KEEP_FOUR;
      r.chosen_parameter = r.chosen_rate = r.chosen_distortion = 0;
      continue;
    }
    int c = r.current;
    r.chosen_parameter = (uint16_t)r.parameters[c];
    r.chosen_rate = (uint32_t)r.rates[c];
    r.chosen_distortion = r.distortions[c];
    r.chosen_type = r.types[c];
  }
}

int ZuvoPruneArea(ZuvoBlockInfo *record) {
  ZuvoCandidate list[ZUVO_BLOCK_CANDIDATES];
  int n = record->count;
  for (int i = 0; i < n; i++)
    list[i] = ZuvoCandidate{record->rates[i], record->distortions[i], record->parameters[i], record->types[i]};
  n = ZuvoPruneCandidates(list, n);
  ZuvoStoreList(record, list, n, 0);
  return n;
}

void ZuvoMergePlanMake(ZuvoMergePlan *plan, uint32_t width, uint32_t height, ZuvoBlockInfo *blocks,
                       ZuvoBlockInfo *areas, uint32_t chroma_width, uint32_t chroma_height, uint32_t flags,
                       uint32_t budget) {
  *plan = ZuvoMergePlan{};
  const bool grey = (flags & ZUVO_FRAME_GREY) != 0;
  const bool alpha = (flags & ZUVO_FRAME_ALPHA) != 0;
  uint32_t n = 0;
  plan->plane[n++] = {nullptr, nullptr, width, height, 0};
  if (!grey) {
    plan->plane[n++] = {nullptr, nullptr, chroma_width, chroma_height, 0};
    plan->plane[n++] = {nullptr, nullptr, chroma_width, chroma_height, 0};
  }
  plan->merged = n;  // alpha never gets scaled blocks
  if (alpha) plan->plane[n++] = {nullptr, nullptr, width, height, 0};
  plan->planes = n;
  ZuvoBlockInfo *b = blocks, *a = areas;
  for (uint32_t p = 0; p < n; p++) {
    ZuvoMergePlane &plane = plan->plane[p];
    const uint32_t bc = plane.width / 8, br = plane.height / 8;
    plane.blocks = b;
    plane.areas = a;
    plane.first = plan->items;
    if (p < plan->merged) {
      plan->items += br / 2;
      plan->areas += (bc / 2) * (br / 2);
    }
    b += (size_t)bc * br;
    a += (size_t)(bc / 2) * (br / 2);
  }
  plan->budget = budget;
}

// The merge of each area of one row: its four blocks as they were chosen become its last
// candidate, and its list is pruned.
void ZuvoMergeAreaRow(const ZuvoMergePlan *plan, uint32_t item) {
  uint32_t p = 0;
  while (p + 1 < plan->merged && item >= plan->plane[p + 1].first) p++;
  const ZuvoMergePlane &plane = plan->plane[p];
  const uint32_t bc = plane.width / 8, ac = bc / 2, y = item - plane.first;
  const ZuvoBlockInfo *b = plane.blocks + (size_t)2 * y * bc;
  for (uint32_t x = 0; x < ac; x++) {
    ZuvoBlockInfo &area = plane.areas[(size_t)y * ac + x];
    const ZuvoBlockInfo *q[4] = {&b[2 * x], &b[2 * x + 1], &b[bc + 2 * x], &b[bc + 2 * x + 1]};
    int32_t rate = 0;
    uint32_t dist = 0;
    for (auto *k : q) {
      rate += (int32_t)k->chosen_rate;
      dist += k->chosen_distortion;
    }
    int c = area.count < ZUVO_BLOCK_CANDIDATES ? area.count : ZUVO_BLOCK_CANDIDATES - 1;
    area.types[c] = ZUVO_BLOCK_KEEP_FOUR;
    area.parameters[c] = 0;
    area.rates[c] = rate;
    area.distortions[c] = dist;
    area.count = (uint8_t)(c + 1);
    ZuvoPruneArea(&area);
  }
}

// The bytes that the blocks without an area take come off the budget; the areas share the
// rest, and each area that does not keep its four blocks writes its choice into them.
void ZuvoMergeFinish(const ZuvoMergePlan *plan) {
  uint64_t uncovered = 0;
  for (uint32_t p = 0; p < plan->planes; p++) {
    const ZuvoMergePlane &plane = plan->plane[p];
    const uint32_t bc = plane.width / 8, br = plane.height / 8, ac = bc / 2, ar = br / 2;
    for (uint32_t y = 0; y < br; y++)
      for (uint32_t x = 0; x < bc; x++)
        if (p >= plan->merged || x >= 2 * ac || y >= 2 * ar) uncovered += plane.blocks[y * bc + x].chosen_rate;
  }
  uint64_t taken = uncovered / 2048;
  uint32_t second = taken >= plan->budget ? 0 : plan->budget - (uint32_t)taken;
  ZuvoAllocateBandwidth(plan->plane[0].areas, plan->areas, second);

  for (uint32_t p = 0; p < plan->merged; p++) {
    const ZuvoMergePlane &plane = plan->plane[p];
    ZuvoBlockInfo *b = plane.blocks;
    const ZuvoBlockInfo *a = plane.areas;
    const uint32_t bc = plane.width / 8, br = plane.height / 8, ac = bc / 2, ar = br / 2;
    for (uint32_t y = 0; y < ar; y++)
      for (uint32_t x = 0; x < ac; x++) {
        const ZuvoBlockInfo &area = a[y * ac + x];
        if (area.chosen_type == ZUVO_BLOCK_KEEP_FOUR) continue;
        ZuvoBlockInfo &tl = b[2 * y * bc + 2 * x], &tr = b[2 * y * bc + 2 * x + 1];
        ZuvoBlockInfo &bl = b[(2 * y + 1) * bc + 2 * x], &brr = b[(2 * y + 1) * bc + 2 * x + 1];
        tl.chosen_type = ZUVO_BLOCK_SCALED;
        tl.chosen_parameter = area.chosen_parameter;
        tl.chosen_rate = area.chosen_rate;
        tl.chosen_distortion = area.chosen_distortion;
        tr.chosen_type = area.chosen_type;
        bl.chosen_type = ZUVO_BLOCK_SCALED;
        bl.chosen_rate = 0;
        brr.chosen_type = ZUVO_BLOCK_SCALED;
      }
  }
}

}  // extern "C"

namespace {

void MergeItem(void *context, uint32_t item) { ZuvoMergeAreaRow(static_cast<const ZuvoMergePlan *>(context), item); }

}  // namespace

extern "C" {

void ZuvoMergeResolutions(uint32_t width, uint32_t height, ZuvoBlockInfo *blocks, ZuvoBlockInfo *areas,
                          uint32_t chroma_width, uint32_t chroma_height, uint32_t luma_areas,
                          uint32_t chroma_areas, uint32_t flags, uint32_t budget, ZuvoWorkerPool *pool,
                          uint32_t workers) {
  ZuvoMergePlan plan;
  ZuvoMergePlanMake(&plan, width, height, blocks, areas, chroma_width, chroma_height, flags, budget);
  ZuvoWorkerRun run = {plan.items, MergeItem, &plan, nullptr};
  ZuvoWorkerPoolRun(pool, workers, &run);
  ZuvoMergeFinish(&plan);
  (void)luma_areas;
  (void)chroma_areas;
}

}  // extern "C"
