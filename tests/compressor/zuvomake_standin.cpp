/* A stand-in for the frame compression, for the file writer's tests only: it "codes" each
 * plane as a run of bytes sized from the budget, copies the sources into the new reference
 * and records what it was given.  Never shipped. */
#include "tests/compressor/zuvomake_standin.h"

#include <math.h>
#include <string.h>

StandinLog standin;

extern "C" size_t ZuvoEncodedPlaneCapacity(uint32_t width, uint32_t height) {
  return size_t(width) * height * 2 + 4096;
}

extern "C" int ZuvoPlaneWidthCodable(uint32_t width) { return width <= 4032; }

extern "C" uint32_t ZuvoHistogramBytes(const uint32_t histogram[257]) {
  double sum = 0, total = histogram[256];
  for (int i = 0; i < 256; i++) {
    if (!histogram[i]) continue;
    double bits = -log2(histogram[i] / total);
    sum += histogram[i] * (bits < 32 ? bits : 32);
  }
  return uint32_t(nearbyint(sum * 0.125));
}

/* The stand-in keeps no working memory. */
extern "C" ZuvoFrameWork *ZuvoFrameWorkOpen(void) { return nullptr; }
extern "C" void ZuvoFrameWorkClose(ZuvoFrameWork *) {}
extern "C" int ZuvoFrameWorkReserve(ZuvoFrameState *, uint32_t) { return 0; }

extern "C" int ZuvoCompressFrame(ZuvoFrameState *state, int key_frame, uint8_t *const planes[4], uint32_t budget,
                                 uint32_t sizes[4], uint32_t errors[4]) {
  std::lock_guard<std::mutex> hold(standin.lock);
  if (standin.fail_at >= 0 && int(standin.budgets.size()) == standin.fail_at) return 0;
  standin.budgets.push_back(budget);
  standin.keys.push_back(key_frame);
  standin.workers.push_back(state->workers);
  if (standin.cancel_in_frame >= 0 && int(standin.budgets.size()) - 1 == standin.cancel_in_frame)
    if (state->status(state->status_user, "Compressing Y plane")) state->cancelled = 1;
  bool grey = state->flags & ZUVO_FRAME_GREY, alpha = state->flags & ZUVO_FRAME_ALPHA;
  bool present[4] = {true, !grey, !grey, alpha};
  uint32_t count = 1 + (grey ? 0 : 2) + (alpha ? 1 : 0);
  uint32_t next = state->current_reference ^ 1;
  for (int k = 0; k < 4; k++) {
    uint32_t w = (k == 1 || k == 2) ? state->chroma_width : state->width;
    uint32_t h = (k == 1 || k == 2) ? state->chroma_height : state->height;
    sizes[k] = errors[k] = 0;
    if (!present[k]) continue;
    uint32_t size = (budget / count) & ~3u;
    if (size < 4) size = 4;
    if (size > state->encoded_capacity[k]) size = uint32_t(state->encoded_capacity[k]) & ~3u;
    memset(state->encoded[k], 0x40 + k, size);
    sizes[k] = size;
    memcpy(state->references[k][next], planes[k], size_t(w) * h);
  }
  state->current_reference = next;
  return 1;
}
