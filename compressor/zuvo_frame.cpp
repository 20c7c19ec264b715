// ZuvoCompressFrame: colour-cost estimate, candidate passes, allocation, merge, plane writing.
#include <math.h>
#include <string.h>

#include <algorithm>
#include <new>

#include "compressor/zuvo_compress.h"
#include "compressor/zuvo_count.h"
#include "compressor/zuvo_sad.h"
#include "decoder/zuvo_alloc.h"
#include "decoder/zuvo_cpu.h"

namespace {

void Status(ZuvoFrameState *s, const char *text) {
  if (s->status && s->status(s->status_user, text)) s->cancelled = 1;
}

// The colour values that the colour cost counts among pixels begin..end - 1: those that differ
// from the pixel before (the first pixel of the plane always does) and, with a reference, from
// the reference's by more than 1.
void CountColours(uint32_t histogram[257], const uint8_t *plane, const uint8_t *reference, size_t begin,
                  size_t end) {
  if (begin == 0) {
    const uint32_t counted = !reference || std::abs((int)plane[0] - (int)reference[0]) > 1;
    histogram[plane[0]] += counted;
    histogram[256] += counted;
    begin = 1;
  }
  if (begin >= end) return;
  ZuvoCountDspGet(ZuvoCpuFlags())->changed(histogram, plane + begin, plane + begin - 1, 0,
                                           reference ? reference + begin : nullptr, 1, end - begin);
}

// The colour costs of a frame's planes, counted in bands on the workers.
struct ColourCount {
  const uint8_t *plane[4];
  const uint8_t *reference[4];
};

void ColourBand(void *context, uint32_t k, size_t begin, size_t end, uint32_t histogram[257]) {
  const ColourCount &c = *static_cast<const ColourCount *>(context);
  CountColours(histogram, c.plane[k], c.reference[k], begin, end);
}

// The status texts of each phase of the frame's run (none for some, two for the merge).
struct Announcements {
  ZuvoFrameState *state;
  const char *text[16][2];
};

void Announce(void *user, uint32_t phase) {
  Announcements *a = static_cast<Announcements *>(user);
  for (const char *text : a->text[phase])
    if (text) Status(a->state, text);
}

struct Allocation {
  ZuvoBlockInfo *records;
  uint32_t count, budget;
  void *tree;
};

void Allocate(void *context) {
  const Allocation &a = *static_cast<const Allocation *>(context);
  ZuvoAllocateBandwidthIn(a.records, a.count, a.budget, a.tree);
}

// The plane writer's run: one item per present plane, each with its own scratch memory (or
// all with the same, one after another), each giving its size and the error of its new
// reference against its source.
struct PlaneEncode {
  int kind;
  uint32_t width, height;
  ZuvoBlockInfo *records;
  uint8_t *scratch;
  size_t scratch_size;
  size_t size;
  uint32_t error;
};

struct Encodes {
  ZuvoFrameState *state;
  uint8_t *const *source;
  PlaneEncode plane[4];
  uint32_t planes;
};

void EncodeItem(void *context, uint32_t item) {
  Encodes *e = static_cast<Encodes *>(context);
  ZuvoFrameState *s = e->state;
  PlaneEncode &p = e->plane[item];
  const int k = p.kind;
  const uint32_t cur = s->current_reference & 1;
  p.size = ZuvoEncodePlane(s->encoded[k], s->encoded_capacity[k], p.scratch, p.scratch_size, p.records,
                           s->references[k][cur], p.width, p.height, &s->cost_models[k], e->source[k],
                           s->references[k][cur ^ 1]);
  p.error = p.size ? ZuvoPlaneError(p.height, s->references[k][cur ^ 1], e->source[k], p.width) : 0;
}

// What follows the candidate passes in the frame's run: the merge of the areas, then the
// planes' writing.
struct FrameTail {
  ZuvoMergePlan plan;
  Encodes encodes;
};

void MergeItem(void *context, uint32_t item) { ZuvoMergeAreaRow(&static_cast<FrameTail *>(context)->plan, item); }
void MergeFinish(void *context) { ZuvoMergeFinish(&static_cast<FrameTail *>(context)->plan); }
void EncodeTailItem(void *context, uint32_t item) { EncodeItem(&static_cast<FrameTail *>(context)->encodes, item); }

// Where the frame's working memory goes: one record per block of every present plane, in the
// order Y, Cr, Cb, alpha, then the area buffer (the area records, later the plane writer's
// scratch), then with several workers scratch of their own for the planes after the first.
struct FrameLayout {
  bool present[4];
  uint32_t pw[4], ph[4];
  uint32_t block_first[4], area_first[4], blocks, areas, luma_areas, chroma_areas;
  uint64_t block_bytes, area_bytes, extra_bytes[4], extra_total;

  static uint64_t Round(uint64_t n) { return (n + 31) & ~uint64_t(31); }
  uint64_t Bytes(bool extras) const {
    uint64_t n = Round(block_bytes) + Round(area_bytes);
    for (int k = 1; k < 4 && extras; k++) n += Round(extra_bytes[k]);
    return n;
  }
};

// false when the memory of a frame would not fit the allocator's 32 bits.
bool Layout(const ZuvoFrameState *s, uint32_t budget, FrameLayout *l) {
  *l = FrameLayout{};
  const bool present[4] = {true, !(s->flags & ZUVO_FRAME_GREY), !(s->flags & ZUVO_FRAME_GREY),
                           (s->flags & ZUVO_FRAME_ALPHA) != 0};
  const uint32_t pw[4] = {s->width, s->chroma_width, s->chroma_width, s->width};
  const uint32_t ph[4] = {s->height, s->chroma_height, s->chroma_height, s->height};
  size_t scratch = 0;
  for (int k = 0; k < 4; k++) {
    l->present[k] = present[k];
    l->pw[k] = pw[k];
    l->ph[k] = ph[k];
    if (!present[k]) continue;
    l->block_first[k] = l->blocks;
    l->area_first[k] = l->areas;
    l->blocks += (pw[k] / 8) * (ph[k] / 8);
    l->areas += (pw[k] / 16) * (ph[k] / 16);
    scratch = std::max(scratch, ZuvoEncodePlaneScratch(pw[k], ph[k]));
  }
  l->luma_areas = (s->width / 16) * (s->height / 16);
  l->chroma_areas = (s->chroma_width / 16) * (s->chroma_height / 16);
  uint64_t area_bytes =
      std::max<uint64_t>(131072, (uint64_t)2 * (l->luma_areas + l->chroma_areas) * sizeof(ZuvoBlockInfo));
  area_bytes = std::max<uint64_t>(area_bytes, (uint64_t)2 * s->width * s->height);
  area_bytes = std::max<uint64_t>(area_bytes, (uint64_t)2 * budget);
  area_bytes = std::max<uint64_t>(area_bytes, (uint64_t)l->areas * sizeof(ZuvoBlockInfo));
  l->area_bytes = std::max<uint64_t>(area_bytes, scratch);
  l->block_bytes = (uint64_t)l->blocks * sizeof(ZuvoBlockInfo);
  if (l->Bytes(false) > 0xFFFFFF00u) return false;
  // With several workers every plane after the first gets scratch memory of its own, so that
  // the planes are written at once; without room for it they are written one by one.
  for (int k = 1; k < 4 && s->workers > 1; k++)
    if (present[k]) l->extra_total += l->extra_bytes[k] = ZuvoEncodePlaneScratch(pw[k], ph[k]);
  if (l->Bytes(true) > 0xFFFFFF00u) l->extra_total = 0;
  return true;
}

void Carve(const FrameLayout &l, uint8_t *memory, bool extras, ZuvoBlockInfo **records, uint8_t **area_buffer,
           uint8_t *extra[4]) {
  *records = reinterpret_cast<ZuvoBlockInfo *>(memory);
  uint8_t *at = memory + FrameLayout::Round(l.block_bytes);
  *area_buffer = at;
  at += FrameLayout::Round(l.area_bytes);
  for (int k = 1; k < 4; k++) {
    extra[k] = extras && l.extra_bytes[k] ? at : nullptr;
    if (extra[k]) at += FrameLayout::Round(l.extra_bytes[k]);
  }
}

}  // namespace

// A block of kept memory, grown when a frame needs more.
struct KeptMemory {
  uint8_t *memory = nullptr;
  uint64_t bytes = 0;
};

struct ZuvoFrameWork {
  KeptMemory frame;  // the records and scratch of the frame layout
  KeptMemory tree;   // the blocks' allocation tree
};

namespace {

// Makes the kept memory at least bytes large, every page of a new block touched at once.
bool Reserve(KeptMemory *kept, uint64_t bytes) {
  if (kept->bytes >= bytes) return true;
  if (bytes > 0xFFFFFF00u) return false;
  uint8_t *memory = static_cast<uint8_t *>(utilmalloc((uint32_t)bytes));
  if (!memory) return false;
  memset(memory, 0, (size_t)bytes);
  if (kept->memory) utilfree(kept->memory);
  kept->memory = memory;
  kept->bytes = bytes;
  return true;
}

// The allocation tree for the layout's blocks; null when it cannot be kept (the allocation
// then makes its own).
void *KeptTree(ZuvoFrameWork *work, const FrameLayout &l) {
  const size_t bytes = ZuvoAllocationTreeBytes(l.blocks);
  return bytes && Reserve(&work->tree, bytes) ? work->tree.memory : nullptr;
}

}  // namespace

extern "C" {

ZuvoFrameWork *ZuvoFrameWorkOpen(void) { return new (std::nothrow) ZuvoFrameWork(); }

void ZuvoFrameWorkClose(ZuvoFrameWork *work) {
  if (!work) return;
  if (work->frame.memory) utilfree(work->frame.memory);
  if (work->tree.memory) utilfree(work->tree.memory);
  delete work;
}

int ZuvoFrameWorkReserve(ZuvoFrameState *state, uint32_t budget) {
  FrameLayout l;
  if (!state->work || !Layout(state, budget, &l)) return 0;
  KeptTree(state->work, l);
  return Reserve(&state->work->frame, l.Bytes(l.extra_total != 0)) || Reserve(&state->work->frame, l.Bytes(false));
}

int ZuvoPlaneWidthCodable(uint32_t width) { return width <= ZUVO_MAX_PLANE_WIDTH; }

size_t ZuvoEncodedPlaneCapacity(uint32_t width, uint32_t height) {
  // Every block costs at most its raw size and a little: 11/10 of the plane, plus the table
  // descriptions and up to nine chunk headers per block row.
  uint64_t bytes = (uint64_t)width * height;
  return (size_t)(bytes * 11 / 10 + (uint64_t)(height / 8 + 1) * 32 + 4096);
}

uint32_t ZuvoHistogramBytes(const uint32_t histogram[257]) {
  double total = histogram[256], sum = 0;
  for (int i = 0; i < 256; i++) {
    uint32_t c = histogram[i];
    if (!c) continue;
    double bits = -log2((double)c / total);
    if (bits > 32) bits = 32;
    sum += (double)c * bits;
  }
  return (uint32_t)nearbyint(sum * 0.125);
}

void ZuvoEstimateColourCost(const uint8_t *plane, ZuvoCostModel *model, const uint8_t *reference,
                            uint32_t width, uint32_t height) {
  uint32_t histogram[257] = {};
  const size_t n = (size_t)width * height;
  if (n) CountColours(histogram, plane, reference, 0, n);
  ZuvoFinishColourCost(histogram, model);
}

void ZuvoFinishColourCost(const uint32_t histogram[257], ZuvoCostModel *model) {
  ZuvoColourTracker &t = model->colour;
  uint32_t e = histogram[256] ? (uint32_t)((uint64_t)ZuvoHistogramBytes(histogram) * 2048 / histogram[256]) : t.lower;
  int64_t cost = (int64_t)e + (int32_t)t.bits;  // the bias is a signed value
  cost = std::max<int64_t>(cost, t.lower);
  cost = std::min<int64_t>(cost, t.upper);
  model->cost[ZUVO_COST_COLOUR] = (uint32_t)cost;
  t.bias_applied = (uint32_t)cost - e;
  t.bits = (uint32_t)cost >> 8;
  t.count = 1;
}

void ZuvoColourHistograms(ZuvoWorkerPool *pool, uint32_t workers, const uint8_t *const planes[4],
                          const uint8_t *const references[4], const size_t bytes[4], uint32_t out[4][257]) {
  ColourCount colours = {};
  for (int k = 0; k < 4; k++) {
    colours.plane[k] = planes[k];
    colours.reference[k] = references[k];
  }
  ZuvoPlaneHistograms(pool, workers, 4, bytes, ColourBand, &colours, out);
}

uint32_t ZuvoPlaneError(uint32_t height, const uint8_t *reference, const uint8_t *source, uint32_t width) {
  const ZuvoSadDsp *sad = ZuvoSadDspGet(ZuvoCpuFlags());
  uint32_t sum = 0;
  for (uint32_t y = 0; y < height; y++) {
    const uint8_t *a = reference + (size_t)y * width, *b = source + (size_t)y * width;
    uint32_t x = 0;
    for (; x + 8 <= width; x += 8) sum += sad->sad8(a + x, b + x);
    for (; x < width; x++) sum += (uint32_t)std::abs((int)a[x] - (int)b[x]);
  }
  return sum;
}

int ZuvoCompressFrame(ZuvoFrameState *s, int key_frame, uint8_t *const planes[4], uint32_t budget,
                      uint32_t sizes[4], uint32_t errors[4]) {
  static const char *const pass_text[4] = {"Compressing Y plane", "Compressing Cr plane", "Compressing Cb plane",
                                           "Compressing alpha plane"};
  static const char *const high_text[4] = {"Compressing Y high-plane", "Compressing Cr high-plane", nullptr,
                                           "Compressing alpha high-plane"};
  static const char *const encode_text[4] = {"Encoding Y plane", "Encoding Cr plane", "Encoding Cb plane",
                                             "Encoding alpha plane"};
  for (int k = 0; k < 4; k++) sizes[k] = errors[k] = 0;
  if (!ZuvoPlaneWidthCodable(s->width)) return 0;

  FrameLayout l;
  if (!Layout(s, budget, &l)) return 0;
  const bool *present = l.present;
  const uint32_t *pw = l.pw, *ph = l.ph;
  const uint32_t blocks = l.blocks;
  const uint64_t area_bytes = l.area_bytes, *extra_bytes = l.extra_bytes;

  ZuvoBlockInfo *records = nullptr;
  uint8_t *area_buffer = nullptr, *extra[4] = {};
  void *memory = nullptr;  // made for this frame only
  void *tree = nullptr;    // kept memory for the allocation tree
  if (s->work) {
    const bool extras = l.extra_total && Reserve(&s->work->frame, l.Bytes(true));
    if (!extras && !Reserve(&s->work->frame, l.Bytes(false))) return 0;
    Carve(l, s->work->frame.memory, extras, &records, &area_buffer, extra);
    tree = KeptTree(s->work, l);
  } else {
    for (int attempt = l.extra_total ? 0 : 1; attempt < 2 && !memory; attempt++) {
      GroupAllocAdd(reinterpret_cast<void **>(&records), (uint32_t)l.block_bytes);
      GroupAllocAdd(reinterpret_cast<void **>(&area_buffer), (uint32_t)area_bytes);
      for (int k = 1; k < 4 && attempt == 0; k++)
        if (extra_bytes[k]) GroupAllocAdd(reinterpret_cast<void **>(&extra[k]), (uint32_t)extra_bytes[k]);
      memory = GroupAllocMake(0);
    }
    if (!memory) return 0;
  }
  ZuvoBlockInfo *area_records = reinterpret_cast<ZuvoBlockInfo *>(area_buffer);

  // Without a pool of its own the frame starts one and ends it when done.
  ZuvoWorkerPool *own_pool = s->pool || s->workers < 2 ? nullptr : ZuvoWorkerPoolOpen();
  ZuvoWorkerPool *pool = s->pool ? s->pool : own_pool;

  const uint32_t cur = s->current_reference & 1;
  const uint8_t *references[4] = {};
  size_t plane_bytes[4] = {};
  for (int k = 0; k < 4; k++) {
    if (!present[k]) continue;
    if (!key_frame) references[k] = s->references[k][cur];
    plane_bytes[k] = (size_t)pw[k] * ph[k];
  }
  uint32_t colour_histograms[4][257];
  ZuvoColourHistograms(pool, s->workers, planes, references, plane_bytes, colour_histograms);
  for (int k = 0; k < 4; k++)
    if (present[k]) ZuvoFinishColourCost(colour_histograms[k], &s->cost_models[k]);
  ZuvoPassJob block_jobs[4], area_jobs[4];
  Announcements texts = {s, {}};
  uint32_t planes_present = 0;
  for (int k = 0; k < 4; k++) {
    if (!present[k]) continue;
    block_jobs[planes_present] = ZuvoBlockPassJob(records + l.block_first[k], planes[k], key_frame, &s->cost_models[k],
                                                  pw[k], ph[k], s->references[k][cur]);
    area_jobs[planes_present] = ZuvoScaledPassJob(area_records + l.area_first[k], planes[k], pw[k], ph[k], key_frame,
                                                  s->references[k][cur], &s->cost_models[k]);
    texts.text[planes_present][0] = pass_text[k];
    planes_present++;
  }
  uint32_t phase = planes_present;
  for (int k = 0; k < 4; k++)
    if (present[k]) texts.text[phase++][0] = high_text[k];
  texts.text[phase][0] = "Allocating bandwidth";
  texts.text[phase++][1] = "Merging multi-resolution planes";

  // One run for the rest of the frame: the blocks' allocation does not wait for the areas'
  // candidates, which only the merge reads; the planes are written once the merge is done,
  // at once when each has scratch memory of its own, else one after another.
  FrameTail tail = {};
  ZuvoMergePlanMake(&tail.plan, s->width, s->height, records, area_records, s->chroma_width, s->chroma_height,
                    s->flags, budget);
  Encodes &e = tail.encodes;
  e.state = s;
  e.source = planes;
  for (int k = 0; k < 4; k++) {
    if (!present[k]) continue;
    PlaneEncode &p = e.plane[e.planes++];
    p.kind = k;
    p.width = pw[k];
    p.height = ph[k];
    p.records = records + l.block_first[k];
    p.scratch = extra[k] ? extra[k] : area_buffer;
    p.scratch_size = extra[k] ? (size_t)extra_bytes[k] : (size_t)area_bytes;
    texts.text[phase++][0] = encode_text[k];
  }
  const ZuvoPassTail pass_tail = {tail.plan.items, MergeItem,      MergeFinish, e.planes, !extra[1] && !extra[3],
                                  EncodeTailItem,  &tail};
  Allocation allocation = {records, blocks, budget, tree};
  ZuvoFramePasses(pool, s->workers, block_jobs, planes_present, area_jobs, planes_present, Announce, &texts, Allocate,
                  &allocation, &pass_tail);
  ZuvoWorkerPoolClose(own_pool);
  if (memory) utilfree(memory);
  int ok = 1;
  for (uint32_t j = 0; j < e.planes; j++) {
    sizes[e.plane[j].kind] = (uint32_t)e.plane[j].size;
    if (!e.plane[j].size) ok = 0;
  }
  if (!ok) {
    for (int k = 0; k < 4; k++) sizes[k] = 0;
    return 0;
  }
  for (uint32_t j = 0; j < e.planes; j++) errors[e.plane[j].kind] = e.plane[j].error;
  s->current_reference = cur ^ 1;
  for (int k = 0; k < 4; k++) {
    if (!present[k]) continue;
    ZuvoCostModel &m = s->cost_models[k];
    uint32_t count = m.colour.count ? m.colour.count : 1;
    m.colour.bits = (uint32_t)((uint64_t)m.colour.bits * 256 / count) + m.colour.bias_applied - m.cost[ZUVO_COST_COLOUR];
  }
  return 1;
}

}  // extern "C"
