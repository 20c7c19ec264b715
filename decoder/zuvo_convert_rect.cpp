/* Converting a rectangle of the decoded picture, with the frame-skip decision. */
#include <string.h>

#include "decoder/zuvo_alloc.h"
#include "decoder/zuvo_playback.h"
#include "decoder/zuvo_playback_internal.h"
#include "decoder/zuvo_timer.h"
#include "display/yuv_blit.h"
#include "display/zuvo_pixel.h"

using namespace zuvo_playback;

// The open flags that a conversion takes over as conversion flags.
static_assert(ZUVO_OPEN_CHROMA_SWAP == ZUVO_CONV_CHROMA_SWAP && ZUVO_OPEN_GREY == ZUVO_CONV_GREY &&
                  ZUVO_OPEN_NEVER_SKIP == ZUVO_CONV_NEVER_SKIP &&
                  ZUVO_OPEN_DISPLAY_MASK == ZUVO_CONV_MODE_MASK,
              "open and conversion flags share these bits");

namespace {

typedef void (*WholeEntry)(uint8_t *dst, uint32_t dx, uint32_t dy, uint32_t pitch,
                           const uint8_t *planes, uint32_t sx, uint32_t sy, uint32_t width,
                           uint32_t height, uint32_t ypitch, uint32_t plane_height,
                           const uint8_t *alpha, uint32_t flags);
typedef void (*DirtyEntry)(uint8_t *dst, uint32_t dx, uint32_t dy, uint32_t pitch,
                           const uint8_t *map, uint32_t map_pitch, const uint8_t *planes,
                           uint32_t sx, uint32_t sy, uint32_t width, uint32_t height,
                           uint32_t ypitch, uint32_t plane_height, const uint8_t *alpha,
                           uint32_t flags);

struct Entries {
  WholeEntry whole;
  DirtyEntry dirty;
};

#define ZUVO_ENTRIES(name) {YUV_blit_##name, YUV_blit_##name##_dirty}

/* The family of each packed pixel type 1..14, without and with an alpha plane.  Type 15
 * (planar YV12) has its own copy routine. */
const Entries kEntries[15][2] = {
    {{nullptr, nullptr}, {nullptr, nullptr}},
    {ZUVO_ENTRIES(24bpp), ZUVO_ENTRIES(24bpp)},
    {ZUVO_ENTRIES(24rbpp), ZUVO_ENTRIES(24rbpp)},
    {ZUVO_ENTRIES(32bpp), ZUVO_ENTRIES(32bpp)},
    {ZUVO_ENTRIES(32rbpp), ZUVO_ENTRIES(32rbpp)},
    {ZUVO_ENTRIES(32bpp), ZUVO_ENTRIES(32abpp)},
    {ZUVO_ENTRIES(32rbpp), ZUVO_ENTRIES(32rabpp)},
    {ZUVO_ENTRIES(16bpp), ZUVO_ENTRIES(16a4bpp)},
    {ZUVO_ENTRIES(16bpp), ZUVO_ENTRIES(16a1bpp)},
    {ZUVO_ENTRIES(16bpp), ZUVO_ENTRIES(16bpp)},
    {ZUVO_ENTRIES(16bpp), ZUVO_ENTRIES(16bpp)},
    {ZUVO_ENTRIES(16bpp), ZUVO_ENTRIES(16bpp)},
    {ZUVO_ENTRIES(16bpp), ZUVO_ENTRIES(16bpp)},
    {ZUVO_ENTRIES(YUY2), ZUVO_ENTRIES(YUY2)},
    {ZUVO_ENTRIES(UYVY), ZUVO_ENTRIES(UYVY)},
};

bool DoublesWidth(uint32_t mode) { return mode == 3 || mode == 4 || mode == 5; }
bool DoublesHeight(uint32_t mode) { return mode == 1 || mode == 2 || mode == 4 || mode == 5; }

/* What one conversion writes. */
struct Job {
  ZuvoVideo *v;
  uint32_t type, flags;
  bool whole;  /* whole rectangle, else only the changed blocks */
  uint32_t sx, sy, w, h;
};

/* Runs the blit entry into a destination with a positive pitch. */
void Blit(const Job &j, uint8_t *dst, uint32_t pitch, uint32_t dst_height, uint32_t dx,
          uint32_t dy) {
  ZuvoVideo *v = j.v;
  const uint8_t *planes = v->planes[v->plane_set & 1];
  const uint8_t *alpha = v->alpha[v->plane_set & 1];
  if (j.type == ZUVO_PIXEL_YV12) {
    YUV_blit_YV12(dst, dx, dy, pitch, dst_height, planes, j.sx, j.sy, j.w, j.h, v->luma_pitch,
                  v->luma_height, j.flags);
    return;
  }
  const Entries &e = kEntries[j.type][alpha && (v->flags & ZUVO_OPEN_ALPHA) ? 1 : 0];
  if (j.whole)
    e.whole(dst, dx, dy, pitch, planes, j.sx, j.sy, j.w, j.h, v->luma_pitch, v->luma_height,
            alpha, j.flags);
  else
    e.dirty(dst, dx, dy, pitch, v->change_map, v->change_pitch, planes, j.sx, j.sy, j.w, j.h,
            v->luma_pitch, v->luma_height, alpha, j.flags);
}

/* A bottom-up destination (negative pitch): row r of the picture lies at
 * dst + (dst_height - 1 - r) x |pitch|.  The rows that the conversion touches are gathered
 * into a top-down work area, converted there at the same position and put back, so that
 * pixels the conversion leaves alone (unchanged blocks, skipped lines) keep their values. */
void BlitBottomUp(const Job &j, uint8_t *dst, uint32_t abs_pitch, uint32_t dst_height,
                  uint32_t dx, uint32_t dy, uint32_t rows, uint32_t row_bytes) {
  uint64_t work_pitch = (uint64_t(row_bytes) + 31) & ~uint64_t(31);
  uint64_t size = work_pitch * rows;
  if (size == 0 || size > 0x7FFFFFFFu) return;
  uint8_t *work = static_cast<uint8_t *>(utilmalloc(uint32_t(size)));
  if (!work) return;
  auto row_of = [&](uint32_t r) { return dst + uint64_t(dst_height - 1 - (dy + r)) * abs_pitch; };
  for (uint32_t r = 0; r < rows; r++) memcpy(work + r * work_pitch, row_of(r), row_bytes);
  Blit(j, work, uint32_t(work_pitch), rows, dx, 0);
  for (uint32_t r = 0; r < rows; r++) memcpy(row_of(r), work + r * work_pitch, row_bytes);
  utilfree(work);
}

/* The frame-skip decision: 0 convert, 1 convert and report late, 2 skip. */
int SkipDecision(ZuvoVideo *v, uint32_t given_flags) {
  uint32_t now = OLMTimerRead();
  StartClock(v, now);
  uint32_t due = DueMs(v);
  uint32_t elapsed = ElapsedMs(v, now);
  if (elapsed <= due || elapsed - due <= v->late_tolerance) {
    v->late_count = 0;
    v->keep_change_map = 0;
    return 0;
  }
  bool never_skip = ((given_flags | v->flags) & ZUVO_CONV_NEVER_SKIP) != 0;
  if (++v->late_count <= 3) return never_skip ? 1 : 2;
  /* the fourth late frame in a row is shown */
  v->late_count = 0;
  return never_skip ? 1 : 0;
}

}  // namespace

extern "C" int ZuvoConvertRect(ZuvoVideo *v, uint8_t *dst, int32_t pitch, uint32_t dst_height,
                               uint32_t dst_x, uint32_t dst_y, uint32_t src_x, uint32_t src_y,
                               uint32_t src_width, uint32_t src_height, uint32_t given_flags) {
  if (!v || !dst) return 0;

  /* Shown pixels to coded pixels, kept inside the coded picture. */
  uint32_t cw = v->coded_width, ch = v->coded_height;
  uint32_t sw = v->width ? v->width : 1, sh = v->height ? v->height : 1;
  uint32_t x = uint32_t(uint64_t(src_x) * cw / sw), w = uint32_t(uint64_t(src_width) * cw / sw);
  uint32_t y = uint32_t(uint64_t(src_y) * ch / sh), h = uint32_t(uint64_t(src_height) * ch / sh);
  if (x > cw) x = cw;
  if (y > ch) y = ch;
  if (w > cw - x) w = cw - x;
  if (h > ch - y) h = ch - y;
  if (w == 0 || h == 0 || v->frame_skipped) return int(v->frame_skipped != 0);

  uint32_t flags = given_flags | (v->flags & (ZUVO_CONV_MODE_MASK | ZUVO_CONV_CHROMA_SWAP |
                                              ZUVO_CONV_GREY));
  if (!(v->flags & ZUVO_OPEN_ALPHA)) flags &= ~ZUVO_CONV_ALPHA_AS_GREY;
  __atomic_store_n(&v->reader.decoder_call, 1u, __ATOMIC_RELAXED);
  uint32_t type = flags & ZUVO_CONV_TYPE_MASK;
  YUV_init(type);

  int late = 0;
  if (v->open_track_count && v->rate_num && !v->paused) {
    late = SkipDecision(v, given_flags);
    if (late == 2) {
      v->skipped_conversions++;
      v->frame_skipped = 1;
      v->keep_change_map = 1;
      __atomic_store_n(&v->reader.decoder_call, 0u, __ATOMIC_RELAXED);
      return 1;
    }
  }
  TopUpRing(v);
  v->last_convert_flags = flags;

  uint32_t bpp = ZuvoPixelBytes(int(type));
  uint32_t abs_pitch = pitch < 0 ? uint32_t(-int64_t(pitch)) : uint32_t(pitch);
  uint32_t mode = ZUVO_CONV_MODE(flags);
  uint32_t wf = DoublesWidth(mode) ? 2 : 1, hf = DoublesHeight(mode) ? 2 : 1;
  /* Keep what is written inside the destination: dst_height rows of |pitch| bytes. */
  if (bpp != 0 && abs_pitch != 0 && dst_y < dst_height && uint64_t(dst_x) * bpp < abs_pitch &&
      !(type == ZUVO_PIXEL_YV12 && pitch < 0)) {
    uint32_t max_w = uint32_t((abs_pitch / bpp - dst_x) / wf);
    uint32_t max_h = (dst_height - dst_y) / hf;
    if (w > max_w) w = max_w;
    if (h > max_h) h = max_h;
    if (w != 0 && h != 0) {
      Job j{v, type, flags, true, x, y, w, h};
      j.whole = (flags & ZUVO_CONV_WHOLE_RECT) || v->unchanged_blocks < v->unchanged_threshold ||
                (x & 15) || (y & 15) || !v->change_map;
      if (pitch >= 0)
        Blit(j, dst, abs_pitch, dst_height, dst_x, dst_y);
      else
        BlitBottomUp(j, dst, abs_pitch, dst_height, dst_x, dst_y, h * hf, (dst_x + w * wf) * bpp);
    }
  }
  __atomic_store_n(&v->reader.decoder_call, 0u, __ATOMIC_RELAXED);
  return late;
}
