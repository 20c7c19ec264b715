// Bandwidth allocation (greedy upgrades by distortion removed per bit) and the resolution
// merge of 16x16 areas.
#include <stdint.h>

#include "compressor/zuvo_compress.h"
#include "decoder/zuvo_alloc.h"

namespace {

// Priority queue of (slope, record): the largest slope first, among equal slopes the pair
// inserted last.  A binary heap; it never holds more than one pair per record.
struct SlopeNode {
  double slope;
  uint64_t order;
  uint32_t index;
};

struct SlopeTree {
  SlopeNode *node = nullptr;
  uint32_t size = 0;
  uint64_t inserted = 0;

  static bool Before(const SlopeNode &a, const SlopeNode &b) {
    return a.slope != b.slope ? a.slope > b.slope : a.order > b.order;
  }
  void Insert(double slope, uint32_t index) {
    uint32_t i = size++;
    SlopeNode n{slope, inserted++, index};
    while (i) {
      uint32_t parent = (i - 1) / 2;
      if (!Before(n, node[parent])) break;
      node[i] = node[parent];
      i = parent;
    }
    node[i] = n;
  }
  // Puts n in the place of the largest pair: the pairs come out in the same order as after a
  // removal and an insertion (the order is total), for one walk down instead of two walks.
  void ReplaceLargest(double slope, uint32_t index) { SiftDown(SlopeNode{slope, inserted++, index}); }
  void RemoveLargest() {
    SlopeNode last = node[--size];
    if (size) SiftDown(last);
  }
  void SiftDown(const SlopeNode &n) {
    uint32_t i = 0;
    for (;;) {
      uint32_t c = 2 * i + 1;
      if (c >= size) break;
      if (c + 1 < size && Before(node[c + 1], node[c])) c++;
      if (!Before(node[c], n)) break;
      node[i] = node[c];
      i = c;
    }
    node[i] = n;
  }
};

double Slope(const ZuvoBlockInfo &r, int c, int32_t *step) {
  *step = r.rates[c + 1] - r.rates[c];
  double d = (double)r.distortions[c] - (double)r.distortions[c + 1];
  return *step > 0 ? d / (double)*step : 1e300;
}

// The merge of each area: its four blocks as they were chosen become its last candidate, and
// its list is pruned; areas of every merged plane, one item each.
struct AreaPlane {
  ZuvoBlockInfo *blocks, *areas;
  uint32_t block_columns, area_columns;
  uint32_t first;  // the plane's first item
};

struct AreaMerge {
  AreaPlane plane[4];
  uint32_t planes;
};

void MergeArea(void *context, uint32_t item) {
  const AreaMerge &m = *static_cast<const AreaMerge *>(context);
  uint32_t p = 0;
  while (item >= m.plane[p + 1].first) p++;
  const AreaPlane &plane = m.plane[p];
  const uint32_t i = item - plane.first, x = i % plane.area_columns, y = i / plane.area_columns;
  const uint32_t bc = plane.block_columns;
  const ZuvoBlockInfo *b = plane.blocks;
  ZuvoBlockInfo &area = plane.areas[i];
  const ZuvoBlockInfo *q[4] = {&b[2 * y * bc + 2 * x], &b[2 * y * bc + 2 * x + 1], &b[(2 * y + 1) * bc + 2 * x],
                               &b[(2 * y + 1) * bc + 2 * x + 1]};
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

}  // namespace

extern "C" {

void ZuvoAllocateBandwidth(ZuvoBlockInfo *records, uint32_t count, uint32_t budget) {
  int64_t remaining = (int64_t)budget * 2048;
  if (remaining > 0x7FFFFFFF) remaining = 0x7FFFFFFF;
  SlopeTree tree;
  tree.node = count ? static_cast<SlopeNode *>(utilmalloc((uint32_t)((uint64_t)count * sizeof(SlopeNode)))) : nullptr;
  for (uint32_t i = 0; i < count; i++) {
    ZuvoBlockInfo &r = records[i];
    r.current = 0;
    if (!r.count) continue;
    remaining -= r.rates[0];
    if (r.count > 1 && tree.node) tree.Insert(Slope(r, 0, &r.rate_step), i);
  }
  while (remaining > 0 && tree.size) {
    const uint32_t index = tree.node[0].index;
    ZuvoBlockInfo &r = records[index];
    remaining -= r.rate_step;
    r.current++;
    if (r.current + 1 < r.count)
      tree.ReplaceLargest(Slope(r, r.current, &r.rate_step), index);
    else
      tree.RemoveLargest();
  }
  if (tree.node) utilfree(tree.node);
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

void ZuvoMergeResolutions(uint32_t width, uint32_t height, ZuvoBlockInfo *blocks, ZuvoBlockInfo *areas,
                          uint32_t chroma_width, uint32_t chroma_height, uint32_t luma_areas,
                          uint32_t chroma_areas, uint32_t flags, uint32_t budget, ZuvoWorkerPool *pool,
                          uint32_t workers) {
  const bool grey = (flags & ZUVO_FRAME_GREY) != 0;
  const bool alpha = (flags & ZUVO_FRAME_ALPHA) != 0;
  struct Plane {
    uint32_t w, h;
  } planes[4];
  int n = 0;
  planes[n++] = {width, height};
  if (!grey) {
    planes[n++] = {chroma_width, chroma_height};
    planes[n++] = {chroma_width, chroma_height};
  }
  const int merged = n;  // alpha never gets scaled blocks
  if (alpha) planes[n++] = {width, height};

  uint64_t uncovered = 0;
  AreaMerge m = {};
  ZuvoBlockInfo *b = blocks, *a = areas;
  uint32_t merged_areas = 0;
  for (int p = 0; p < n; p++) {
    const uint32_t bc = planes[p].w / 8, br = planes[p].h / 8, ac = bc / 2, ar = br / 2;
    for (uint32_t y = 0; y < br; y++)
      for (uint32_t x = 0; x < bc; x++)
        if (p >= merged || x >= 2 * ac || y >= 2 * ar) uncovered += b[y * bc + x].chosen_rate;
    if (p < merged) {
      m.plane[m.planes++] = {b, a, bc, ac, merged_areas};
      merged_areas += ac * ar;
    }
    b += (size_t)bc * br;
    a += (size_t)ac * ar;
  }
  m.plane[m.planes].first = merged_areas;
  ZuvoWorkerRun run = {merged_areas, MergeArea, &m, nullptr};
  ZuvoWorkerPoolRun(pool, workers, &run);
  uint64_t taken = uncovered / 2048;
  uint32_t second = taken >= budget ? 0 : budget - (uint32_t)taken;
  ZuvoAllocateBandwidth(areas, merged_areas, second);

  b = blocks;
  a = areas;
  for (int p = 0; p < merged; p++) {
    const uint32_t bc = planes[p].w / 8, br = planes[p].h / 8, ac = bc / 2, ar = br / 2;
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
    b += (size_t)bc * br;
    a += (size_t)ac * ar;
  }
  (void)luma_areas;
  (void)chroma_areas;
}

}  // extern "C"
