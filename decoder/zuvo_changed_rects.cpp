/* The rectangles of the shown picture that changed with the last decoded frame: the bounding
 * box of the changed 16x16 blocks, split into at most eight tighter boxes. */
#include <algorithm>

#include "decoder/zuvo_playback.h"
#include "display/zuvo_pixel.h"

namespace {

/* A rectangle in 16x16 blocks of the change map: columns [x0, x1), rows [y0, y1). */
struct Box {
  uint32_t x0, y0, x1, y1;
  uint64_t Area() const { return uint64_t(x1 - x0) * (y1 - y0); }
  bool Empty() const { return x1 <= x0 || y1 <= y0; }
};

struct Map {
  const uint8_t *bytes;
  uint32_t pitch, rows;
  bool At(uint32_t x, uint32_t y) const { return bytes[uint64_t(y) * pitch + x] != 0; }
};

/* The bounding box of the marked blocks inside b (empty when none is marked). */
Box Tighten(const Map &m, Box b) {
  Box t{b.x1, b.y1, b.x0, b.y0};
  for (uint32_t y = b.y0; y < b.y1; y++)
    for (uint32_t x = b.x0; x < b.x1; x++)
      if (m.At(x, y)) {
        t.x0 = std::min(t.x0, x);
        t.x1 = std::max(t.x1, x + 1);
        t.y0 = std::min(t.y0, y);
        t.y1 = std::max(t.y1, y + 1);
      }
  if (t.Empty()) return Box{0, 0, 0, 0};
  return t;
}

/* Where a side of n blocks is cut: (16n / 2 + 15) pixels rounded down to whole blocks. */
uint32_t CutAt(uint32_t n) { return (n * 16 / 2 + 15) / 16; }

struct Split {
  uint64_t gain = 0;
  Box first{}, second{};
};

/* The better of the vertical and the horizontal cut of b (a tightened box); the horizontal
 * one only when its gain is strictly larger. */
Split BestSplit(const Map &m, const Box &b) {
  Split best;
  uint32_t w = b.x1 - b.x0, h = b.y1 - b.y0;
  if (w >= 2) {
    uint32_t c = b.x0 + CutAt(w);
    Box l = Tighten(m, Box{b.x0, b.y0, c, b.y1}), r = Tighten(m, Box{c, b.y0, b.x1, b.y1});
    uint64_t kept = l.Area() + r.Area();
    if (kept < b.Area()) best = Split{b.Area() - kept, l, r};
  }
  if (h >= 2) {
    uint32_t c = b.y0 + CutAt(h);
    Box t = Tighten(m, Box{b.x0, b.y0, b.x1, c}), u = Tighten(m, Box{b.x0, c, b.x1, b.y1});
    uint64_t kept = t.Area() + u.Area();
    if (kept < b.Area() && b.Area() - kept > best.gain) best = Split{b.Area() - kept, t, u};
  }
  return best;
}

/* Tightens the whole map to its marked blocks and, unless `single`, keeps splitting the box
 * with the largest gain (the first on ties) while some gain is positive and fewer than eight
 * boxes exist. */
int ChangedBoxes(const Map &m, bool single, Box out[ZUVO_MAX_RECTS]) {
  Box all = Tighten(m, Box{0, 0, m.pitch, m.rows});
  if (all.Empty()) return 0;
  out[0] = all;
  int n = 1;
  if (single) return n;
  Split splits[ZUVO_MAX_RECTS];
  splits[0] = BestSplit(m, all);
  while (n < ZUVO_MAX_RECTS) {
    int pick = -1;
    for (int i = 0; i < n; i++)
      if (splits[i].gain > 0 && (pick < 0 || splits[i].gain > splits[pick].gain)) pick = i;
    if (pick < 0) break;
    Split s = splits[pick];
    out[pick] = s.first;
    out[n] = s.second;
    splits[pick] = BestSplit(m, s.first);
    splits[n] = BestSplit(m, s.second);
    n++;
  }
  return n;
}

}  // namespace

extern "C" int ZuvoChangedRects(ZuvoVideo *v, uint32_t display_flags) {
  if (!v || (display_flags & ZUVO_RECTS_WHOLE_FRAMES)) return 0;
  if (v->frame_skipped && !((display_flags | v->flags) & ZUVO_CONV_NEVER_SKIP)) return 0;
  if (v->rect_count >= 0) return v->rect_count;

  Box boxes[ZUVO_MAX_RECTS];
  int n = 0;
  if (v->change_map && v->change_pitch)
    n = ChangedBoxes(Map{v->change_map, v->change_pitch, v->luma_height / 16},
                     (display_flags & ZUVO_RECTS_SCALED) != 0, boxes);
  std::stable_sort(boxes, boxes + n, [](const Box &a, const Box &b) {
    return uint64_t(a.y0) * 65536 + a.x0 < uint64_t(b.y0) * 65536 + b.x0;
  });

  uint32_t mode = ZUVO_CONV_MODE(v->last_convert_flags);
  int sx = (mode == 3 || mode == 4 || mode == 5) ? 1 : 0;
  int sy = (mode == 1 || mode == 2 || mode == 4 || mode == 5) ? 1 : 0;
  int kept = 0;
  for (int i = 0; i < n; i++) {
    int64_t x0 = int64_t(boxes[i].x0) * 16 << sx, x1 = int64_t(boxes[i].x1) * 16 << sx;
    int64_t y0 = int64_t(boxes[i].y0) * 16 << sy, y1 = int64_t(boxes[i].y1) * 16 << sy;
    x1 = std::min<int64_t>(x1, v->width);
    y1 = std::min<int64_t>(y1, v->height);
    if (x1 <= x0 || y1 <= y0) continue; /* wholly in the padding */
    v->rects[kept++] = ZuvoRect{int32_t(x0), int32_t(y0), int32_t(x1 - x0), int32_t(y1 - y0)};
  }
  v->rect_count = kept;
  return kept;
}
