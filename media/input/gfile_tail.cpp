// The common tail of GFileOpen: frame range, scaled size, placement in the output window,
// depth, and the playback and output rates with the output frame count.
#include <cstring>

#include "media/frame_period.h"
#include "media/message.h"
#include "media/input/gfile_internal.h"
#include "util/olm_text.h"

namespace {

using u128 = unsigned __int128;

// A size argument below -1: a multiple or a per-mille of the source side, at least 1.
int64_t decode_size(int32_t arg, uint32_t side) {
  int64_t v = arg;
  if (v < -1000) {
    uint64_t s = uint64_t(-v - 1000) * side / 1000;
    return s ? int64_t(s) : 1;
  }
  if (v <= -2) return -v * int64_t(side);
  return v;
}

// One side kept in the aspect ratio of the source from the other side; a side that works
// out to 0 is 0, which the caller turns into the source's side.
int64_t aspect(int64_t other, uint32_t mine, uint32_t others) {
  return int64_t(uint64_t(other) * mine / others);
}

// Source frames -> output frames: count x on x pd / (od x pn), saturated to 32 bits.
uint64_t output_frames(uint32_t count, uint32_t on, uint32_t od, uint32_t pn, uint32_t pd) {
  u128 n = u128(count) * on * pd;
  u128 d = u128(od) * pn;
  u128 q = d ? n / d : 0;
  return q > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint64_t(q);
}

void reduced(int32_t num, int32_t den, uint32_t *out_num, uint32_t *out_den) {
  uint32_t n = uint32_t(num), d = uint32_t(den);
  GCDNums(&n, &d);
  *out_num = n;
  *out_den = d;
}

bool refuse(GFile *g) {
  OLMMessage(g->callback, OLM_MESSAGE_ERROR, "Error opening: %s", g->name);
  return false;
}

}  // namespace

int GFileScaledSize(int32_t width_arg, int32_t height_arg, uint32_t flags, uint32_t w, uint32_t h,
                    uint32_t *out_w, uint32_t *out_h) {
  if (w == 0 || h == 0) return 0;
  int64_t sw = decode_size(width_arg, w), sh = decode_size(height_arg, h);
  // Halving can bring a side of up to twice the limit back inside it; nothing larger can fit.
  const int64_t most = 2 * int64_t(GFILE_MAX_SIDE);
  if (sw > most || sh > most) return 0;
  if (sw == -1) {
    if (sh == -1) {
      sw = w;
      sh = h;
    } else {
      sw = aspect(sh, w, h);
    }
  }
  if (sh == -1) sh = aspect(sw, h, w);
  if (sw == 0) sw = w;
  if (sh == 0) sh = h;
  if (flags & GFILE_HALF_WIDTH) sw /= 2;
  if (flags & GFILE_HALF_HEIGHT) sh /= 2;
  if (sw == 0) sw = 1;
  if (sh == 0) sh = 1;
  if (sw > int64_t(GFILE_MAX_SIDE) || sh > int64_t(GFILE_MAX_SIDE)) return 0;
  *out_w = uint32_t(sw);
  *out_h = uint32_t(sh);
  return 1;
}

GFilePlacement GFilePlace(int32_t offset, uint32_t window, uint32_t picture) {
  GFilePlacement p{};
  int64_t x = offset, end = x + window, size = picture;
  if (x < 0 && end < 0) {
    p.near_margin = int32_t(-size);
  } else if (x < 0) {
    p.near_margin = int32_t(x);
    p.visible = uint32_t(end < size ? end : size);
    p.far_margin = end > size ? uint32_t(end - size) : 0;
  } else if (end <= size) {
    p.crop = uint32_t(x);
    p.visible = window;
  } else if (x > size) {
    p.far_margin = picture;
  } else {
    p.crop = uint32_t(x);
    p.visible = uint32_t(size - x);
    p.far_margin = uint32_t(end - size);
  }
  return p;
}

int GFileSetPlacement(GFile *g, uint32_t w, uint32_t h) {
  const GFilePlacement x = GFilePlace(g->x_offset, g->window_width, w);
  const GFilePlacement y = GFilePlace(g->y_offset, g->window_height, h);
  const bool moved = x.crop != g->crop_x || x.visible != g->visible_width ||
                     x.far_margin != g->right_margin || x.near_margin != g->left_margin ||
                     y.crop != g->crop_y || y.visible != g->visible_height ||
                     y.far_margin != g->bottom_margin || y.near_margin != g->top_margin;
  g->crop_x = x.crop;
  g->visible_width = x.visible;
  g->right_margin = x.far_margin;
  g->left_margin = x.near_margin;
  g->crop_y = y.crop;
  g->visible_height = y.visible;
  g->bottom_margin = y.far_margin;
  g->top_margin = y.near_margin;
  return moved;
}

int GFileCommonTail(GFile *g, const GFileTailArgs *a) {
  if (g->frame_count == 0 || g->source_width == 0 || g->source_height == 0) return refuse(g);
  if (a->first_frame < 0 || a->last_frame < 0) return refuse(g);

  // Frame range.
  g->frames_in_file = g->frame_count;
  uint32_t first = a->first_frame ? uint32_t(a->first_frame) : 1;
  uint32_t last = a->last_frame ? uint32_t(a->last_frame) : GFILE_LAST_FRAME;
  if (first > g->frame_count) first = g->frame_count;
  if (last > g->frame_count) last = g->frame_count;
  if (last < first) last = first;
  g->first_frame_index = first - 1;
  g->frame_count = last - first + 1;

  // Scaled size and the window.  A list's members are scaled one by one, so the list itself
  // takes its size arguments as 0.
  bool list = g->type == GFILE_TYPE_LIST;
  if (!GFileScaledSize(list ? 0 : g->requested_width, list ? 0 : g->requested_height, a->flags,
                       g->source_width, g->source_height, &g->scaled_width, &g->scaled_height))
    return refuse(g);
  uint32_t ww = a->window_width > 0 ? uint32_t(a->window_width) : g->scaled_width;
  uint32_t wh = a->window_height > 0 ? uint32_t(a->window_height) : g->scaled_height;
  if (ww > GFILE_MAX_SIDE || wh > GFILE_MAX_SIDE) return refuse(g);
  g->window_width = ww;
  g->window_height = wh;
  g->output_pitch = (ww + 3) & ~3u;

  // Placement.
  g->x_offset = a->x_offset;
  g->y_offset = a->y_offset;
  GFileSetPlacement(g, g->scaled_width, g->scaled_height);

  // Depth: scaled frames are made as 32-bit pixels.
  g->source_depth = g->bits_per_pixel;
  if (g->scaled_width != g->source_width || g->scaled_height != g->source_height)
    g->bits_per_pixel = 32;

  // Rates: arguments that are not both positive take the rate before them.
  GFileSetSourceRate(g, g->source_rate_num, g->source_rate_den);
  const int32_t *r = g->rate_arguments;
  if (r[0] > 0 && r[1] > 0) {
    reduced(r[0], r[1], &g->playback_rate_num, &g->playback_rate_den);
  } else {
    g->playback_rate_num = g->source_rate_num;
    g->playback_rate_den = g->source_rate_den;
  }
  uint32_t pn = g->playback_rate_num, pd = g->playback_rate_den;
  g->output_rate_num = pn;
  g->output_rate_den = pd;
  if (r[2] > 0 && r[3] > 0) {
    uint32_t on, od;
    reduced(r[2], r[3], &on, &od);
    if (output_frames(g->frame_count, on, od, pn, pd)) {
      g->output_rate_num = on;
      g->output_rate_den = od;
    }
  }
  uint64_t count = output_frames(g->frame_count, g->output_rate_num, g->output_rate_den, pn, pd);
  g->output_frame_count = count ? uint32_t(count) : 1;
  const uint64_t period = FramePeriod(g->output_rate_num, g->output_rate_den);
  g->frame_period = -int32_t(period > 0x7FFFFFFFu ? 0x7FFFFFFFu : period);
  return 1;
}
