// ZuvoCompressFrame: colour-cost estimate, candidate passes, allocation, merge, plane writing.
#include <math.h>
#include <string.h>

#include <algorithm>

#include "compressor/zuvo_compress.h"
#include "compressor/zuvo_sad.h"
#include "decoder/zuvo_alloc.h"
#include "decoder/zuvo_cpu.h"

namespace {

void Status(ZuvoFrameState *s, const char *text) {
  if (s->status && s->status(s->status_user, text)) s->cancelled = 1;
}

// The status text of each phase of the candidate passes (none for some).
struct Announcements {
  ZuvoFrameState *state;
  const char *text[8];
};

void Announce(void *user, uint32_t phase) {
  Announcements *a = static_cast<Announcements *>(user);
  if (a->text[phase]) Status(a->state, a->text[phase]);
}

}  // namespace

extern "C" {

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
  int previous = n ? plane[0] - 1 : 0;
  for (size_t i = 0; i < n; i++) {
    int v = plane[i];
    bool counted = v != previous;
    if (counted && reference) counted = std::abs(v - (int)reference[i]) > 1;
    if (counted) {
      histogram[v]++;
      histogram[256]++;
    }
    previous = v;
  }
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

  bool present[4] = {true, !(s->flags & ZUVO_FRAME_GREY), !(s->flags & ZUVO_FRAME_GREY),
                     (s->flags & ZUVO_FRAME_ALPHA) != 0};
  uint32_t pw[4] = {s->width, s->chroma_width, s->chroma_width, s->width};
  uint32_t ph[4] = {s->height, s->chroma_height, s->chroma_height, s->height};

  // Records of every present plane, in the order Y, Cr, Cb, alpha.
  uint32_t block_first[4] = {}, area_first[4] = {}, blocks = 0, areas = 0, luma_areas = 0, chroma_areas = 0;
  size_t scratch = 0;
  for (int k = 0; k < 4; k++) {
    if (!present[k]) continue;
    block_first[k] = blocks;
    area_first[k] = areas;
    blocks += (pw[k] / 8) * (ph[k] / 8);
    areas += (pw[k] / 16) * (ph[k] / 16);
    scratch = std::max(scratch, ZuvoEncodePlaneScratch(pw[k], ph[k]));
  }
  luma_areas = (s->width / 16) * (s->height / 16);
  chroma_areas = (s->chroma_width / 16) * (s->chroma_height / 16);
  uint64_t area_bytes = std::max<uint64_t>(131072, (uint64_t)2 * (luma_areas + chroma_areas) * sizeof(ZuvoBlockInfo));
  area_bytes = std::max<uint64_t>(area_bytes, (uint64_t)2 * s->width * s->height);
  area_bytes = std::max<uint64_t>(area_bytes, (uint64_t)2 * budget);
  area_bytes = std::max<uint64_t>(area_bytes, (uint64_t)areas * sizeof(ZuvoBlockInfo));
  area_bytes = std::max<uint64_t>(area_bytes, scratch);
  uint64_t block_bytes = (uint64_t)blocks * sizeof(ZuvoBlockInfo);
  if (block_bytes + area_bytes > 0xFFFFFF00u) return 0;

  ZuvoBlockInfo *records = nullptr;
  uint8_t *area_buffer = nullptr;
  GroupAllocAdd(reinterpret_cast<void **>(&records), (uint32_t)block_bytes);
  GroupAllocAdd(reinterpret_cast<void **>(&area_buffer), (uint32_t)area_bytes);
  void *memory = GroupAllocMake(0);
  if (!memory) return 0;
  ZuvoBlockInfo *area_records = reinterpret_cast<ZuvoBlockInfo *>(area_buffer);

  const uint32_t cur = s->current_reference & 1;
  for (int k = 0; k < 4; k++)
    if (present[k])
      ZuvoEstimateColourCost(planes[k], &s->cost_models[k], key_frame ? nullptr : s->references[k][cur], pw[k], ph[k]);

  // Without a pool of its own the frame starts one and ends it when done.
  ZuvoWorkerPool *own_pool = s->pool || s->workers < 2 ? nullptr : ZuvoWorkerPoolOpen();
  ZuvoWorkerPool *pool = s->pool ? s->pool : own_pool;
  ZuvoPassJob block_jobs[4], area_jobs[4];
  Announcements texts = {s, {}};
  uint32_t planes_present = 0;
  for (int k = 0; k < 4; k++) {
    if (!present[k]) continue;
    block_jobs[planes_present] = ZuvoBlockPassJob(records + block_first[k], planes[k], key_frame, &s->cost_models[k],
                                                  pw[k], ph[k], s->references[k][cur]);
    area_jobs[planes_present] = ZuvoScaledPassJob(area_records + area_first[k], planes[k], pw[k], ph[k], key_frame,
                                                  s->references[k][cur], &s->cost_models[k]);
    texts.text[planes_present] = pass_text[k];
    planes_present++;
  }
  for (uint32_t i = 0, k = 0; k < 4; k++)
    if (present[k]) texts.text[planes_present + i++] = high_text[k];
  ZuvoCandidatePasses(pool, s->workers, block_jobs, planes_present, area_jobs, planes_present, Announce, &texts);
  ZuvoWorkerPoolClose(own_pool);
  Status(s, "Allocating bandwidth");
  ZuvoAllocateBandwidth(records, blocks, budget);
  Status(s, "Merging multi-resolution planes");
  ZuvoMergeResolutions(s->width, s->height, records, area_records, s->chroma_width, s->chroma_height, luma_areas,
                       chroma_areas, s->flags, budget);

  int ok = 1;
  for (int k = 0; k < 4; k++) {
    if (!present[k]) continue;
    Status(s, encode_text[k]);
    size_t n = ZuvoEncodePlane(s->encoded[k], s->encoded_capacity[k], area_buffer, (size_t)area_bytes,
                               records + block_first[k], s->references[k][cur], pw[k], ph[k], &s->cost_models[k],
                               planes[k], s->references[k][cur ^ 1]);
    if (!n) ok = 0;
    sizes[k] = (uint32_t)n;
  }
  utilfree(memory);
  if (!ok) {
    for (int k = 0; k < 4; k++) sizes[k] = 0;
    return 0;
  }
  s->current_reference = cur ^ 1;
  for (int k = 0; k < 4; k++)
    if (present[k]) errors[k] = ZuvoPlaneError(ph[k], s->references[k][cur ^ 1], planes[k], pw[k]);
  for (int k = 0; k < 4; k++) {
    if (!present[k]) continue;
    ZuvoCostModel &m = s->cost_models[k];
    uint32_t count = m.colour.count ? m.colour.count : 1;
    m.colour.bits = (uint32_t)((uint64_t)m.colour.bits * 256 / count) + m.colour.bias_applied - m.cost[ZUVO_COST_COLOUR];
  }
  return 1;
}

}  // extern "C"
