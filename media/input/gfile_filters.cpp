// The filter chain over a source frame: scaling and softening, fields, gamma, black threshold,
// level stretch, brightness and the 3 x 3 median.  Every stage past the scalers works on 32-bit
// pixels in the record's two work frames, so the readers' own buffers are never written.
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "decoder/zuvo_alloc.h"
#include "media/message.h"
#include "media/image/scaler.h"
#include "media/image/smooth_dither.h"
#include "media/input/gfile_internal.h"

namespace {

uint32_t fetch16(const uint8_t *row, int32_t x) {
  const uint32_t p = uint32_t(row[2 * x]) | uint32_t(row[2 * x + 1]) << 8;
  return ((p & 0x1F) << 3) | ((p >> 5 & 0x1F) << 11) | ((p >> 10 & 0x1F) << 19);
}
uint32_t fetch24(const uint8_t *row, int32_t x) {
  return uint32_t(row[3 * x]) | uint32_t(row[3 * x + 1]) << 8 | uint32_t(row[3 * x + 2]) << 16;
}
uint32_t fetch32(const uint8_t *row, int32_t x) {
  uint32_t p;
  std::memcpy(&p, row + 4 * size_t(x), 4);
  return p;
}

// The fetcher of 16-, 24- and 32-bit lines; 8-bit lines go through their palette (into_work).
ScalerFetch fetcher(uint32_t depth) { return depth == 16 ? fetch16 : depth == 24 ? fetch24 : fetch32; }

// The frame being filtered.
struct Frame {
  const uint8_t *base;
  int32_t pitch;
  uint32_t depth, w, h;
  int work;  // the work frame holding it, or -1
};

// Large enough for the source and the scaled frame (a list's members are at most its source size).
bool ensure_work(GFile *g) {
  const uint64_t bytes = std::max(uint64_t(g->scaled_width) * g->scaled_height,
                                  uint64_t(g->source_width) * g->source_height) * 4 + 4;
  for (uint32_t *&w : g->work)
    if (!w && !(w = static_cast<uint32_t *>(GFileAllocZero(bytes)))) return false;
  return true;
}

uint32_t *other_work(GFile *g, const Frame &f) { return g->work[f.work == 0 ? 1 : 0]; }

// The frame as 32-bit pixels in the first work frame; 8-bit pixels take their colour from the
// source palette.
void into_work(GFile *g, Frame &f) {
  if (f.work >= 0) return;
  uint32_t *out = g->work[0];
  const ScalerFetch fetch = fetcher(f.depth);
  for (uint32_t y = 0; y < f.h; ++y) {
    const uint8_t *row = f.base + int64_t(y) * f.pitch;
    uint32_t *line = out + size_t(y) * f.w;
    if (f.depth == 8) {
      for (uint32_t x = 0; x < f.w; ++x) {
        const uint8_t *c = g->source_palette + 3 * row[x];
        line[x] = uint32_t(c[2]) | uint32_t(c[1]) << 8 | uint32_t(c[0]) << 16;
      }
    } else {
      for (uint32_t x = 0; x < f.w; ++x) line[x] = fetch(row, int32_t(x));
    }
  }
  f = {reinterpret_cast<uint8_t *>(out), int32_t(f.w * 4), 32, f.w, f.h, 0};
}

// A scaler from the frame's size to w x h, kept in slot while its sizes stay the same; false
// when it cannot be had.
bool scale(GFile *g, int slot, Frame &f, uint32_t w, uint32_t h) {
  Scaler *&s = g->scalers[slot];
  if (s && (uint32_t(s->dst_width) != w || uint32_t(s->dst_height) != h ||
            uint32_t(s->src_width) != f.w || uint32_t(s->src_height) != f.h)) {
    ScalerClose(s);
    s = nullptr;
  }
  if (!s) s = ScalerOpen(int32_t(g->kernel), int32_t(w), int32_t(h), int32_t(f.w), int32_t(f.h));
  if (!s) return false;
  if (f.depth == 8) into_work(g, f);
  uint32_t *out = other_work(g, f);
  ScalerApply(s, reinterpret_cast<uint8_t *>(out), ptrdiff_t(w) * 4, f.base, f.pitch, fetcher(f.depth));
  f = {reinterpret_cast<uint8_t *>(out), int32_t(w * 4), 32, w, h, out == g->work[0] ? 0 : 1};
  return true;
}

uint32_t softened(uint32_t side, uint32_t amount) {
  const int64_t v = int64_t(side) * (25600 - int64_t(amount)) / 25600;
  return v < 1 ? 1 : uint32_t(v);
}

bool scale_and_soften(GFile *g, const GFileFilters *flt, Frame &f, uint32_t out_w, uint32_t out_h) {
  uint32_t hx = flt->soften & 0xFFFF, hy = flt->soften >> 16;
  // Softening that the scaling itself already gives is not added.
  const uint64_t dx = uint64_t(out_w > f.w ? out_w - f.w : f.w - out_w) * 25600 / f.w;
  if (hx <= dx) hx = 0;
  if (g->field_mode == 8 && hy < 0x3200) hy = 0x3200;
  const uint64_t dy = uint64_t(out_h > f.h ? out_h - f.h : f.h - out_h) * 25600 / f.h;
  if (hy <= dy) hy = 0;
  if (!hx && !hy) return (out_w == f.w && out_h == f.h) || scale(g, 0, f, out_w, out_h);
  const uint32_t w = softened(out_w, hx), h = softened(out_h, hy);
  if ((w != f.w || h != f.h) && !scale(g, 0, f, w, h)) return false;
  return (w == out_w && h == out_h) || scale(g, 1, f, out_w, out_h);
}

uint32_t average(uint32_t a, uint32_t b) {
  uint32_t out = 0;
  for (int s = 0; s < 32; s += 8) out |= (((a >> s & 0xFF) + (b >> s & 0xFF)) / 2) << s;
  return out;
}

uint32_t blend(uint32_t kept, uint32_t other) {
  uint32_t out = 0;
  for (int s = 0; s < 32; s += 8) out |= ((3 * (kept >> s & 0xFF) + (other >> s & 0xFF)) / 4) << s;
  return out;
}

// Keeps one field: its rows go to the even output rows, the odd rows between are their
// averages; with the blend bit each kept row is first mixed with its neighbour of the other field.
void fields(GFile *g, Frame &f) {
  const uint32_t field = g->field_mode & 3, w = f.w, h = f.h;
  const uint32_t *in = reinterpret_cast<const uint32_t *>(f.base);
  uint32_t *out = other_work(g, f);
  const bool mix = g->field_mode & 8;
  uint32_t last = 0;
  for (uint32_t k = field - 1, j = 0; k < h; k += 2, ++j) {
    uint32_t *row = out + size_t(2 * j) * w;
    const uint32_t *kept = in + size_t(k) * w;
    if (mix) {
      // The other field's row next to the kept one: below for field 1, above for field 2; at
      // the bottom of an odd height the row two higher stands in.
      uint32_t o = field == 1 ? k + 1 : k - 1;
      if (o >= h) o = k - 1;
      const uint32_t *other = in + size_t(o) * w;
      for (uint32_t x = 0; x < w; ++x) row[x] = blend(kept[x], other[x]);
    } else {
      std::memcpy(row, kept, size_t(w) * 4);
    }
    if (j > 0) {
      uint32_t *between = row - w;
      const uint32_t *above = row - 2 * size_t(w);
      for (uint32_t x = 0; x < w; ++x) between[x] = average(above[x], row[x]);
    }
    last = 2 * j;
  }
  for (uint32_t r = last + 1; r < h; ++r) std::memcpy(out + size_t(r) * w, out + size_t(last) * w, size_t(w) * 4);
  f.base = reinterpret_cast<uint8_t *>(out);
  f.work = out == g->work[0] ? 0 : 1;
}

uint8_t clamp255(double v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// Gamma, black threshold, level stretch and brightness, in that order, in place.
void tones(const GFileFilters *flt, Frame &f) {
  const bool gamma = std::fabs(double(flt->gamma) - 1.0) > 0.0001;
  if (!gamma && !flt->black && !flt->level && flt->brightness == 100) return;
  uint8_t first[256], second[256];
  const float k = 1.0f / 255.0f;
  for (uint32_t v = 0; v < 256; ++v) {
    first[v] = gamma ? clamp255(std::nearbyint(255.0 * std::pow(double(float(v) * k), double(flt->gamma))))
                     : uint8_t(v);
    uint32_t u = v;
    const uint32_t c = flt->level;
    if (c) u = u >= 255 - c ? 255 : u <= c ? 0 : (u - c) * 255 / (255 - 2 * c);
    if (flt->brightness != 100) u = std::min<uint32_t>(255, u * uint32_t(flt->brightness) / 100);
    second[v] = uint8_t(u);
  }
  uint32_t *p = reinterpret_cast<uint32_t *>(const_cast<uint8_t *>(f.base));
  const size_t n = size_t(f.w) * f.h;
  for (size_t i = 0; i < n; ++i) {
    uint32_t b = first[p[i] & 0xFF], gr = first[p[i] >> 8 & 0xFF], r = first[p[i] >> 16 & 0xFF];
    if (flt->black && b <= flt->black && gr <= flt->black && r <= flt->black) b = gr = r = 0;
    p[i] = (p[i] & 0xFF000000u) | uint32_t(second[r]) << 16 | uint32_t(second[gr]) << 8 | second[b];
  }
}

// The 3 x 3 median works on every byte of four pixels at once (16 lanes, SSE2 being part of
// every x86-64 processor); a pixel left over at the end of a row goes through the same code in
// the lowest four lanes.  The nine neighbours stay in registers throughout.

// Puts the smaller of a and b into a, lane by lane.
inline void order(__m128i &a, __m128i &b) {
  const __m128i lo = _mm_min_epu8(a, b);
  b = _mm_max_epu8(a, b);
  a = lo;
}

// Where the median of the nine lies above 250 the value is the fifth smallest of the nine and
// 251, 252, 253, 254, 255: the least t of those with at least 255 - t of the nine at most t.
__m128i above_250(__m128i v0, __m128i v1, __m128i v2, __m128i v3, __m128i v4, __m128i v5, __m128i v6,
                  __m128i v7, __m128i v8) {
  __m128i r = _mm_set1_epi8(char(255));
  for (int t = 254; t >= 251; --t) {
    const __m128i tv = _mm_set1_epi8(char(t));
    // -1 in every lane where x is at most t
    const auto at_most = [tv](__m128i x) { return _mm_cmpeq_epi8(_mm_min_epu8(x, tv), x); };
    const __m128i minus_count =
        _mm_add_epi8(_mm_add_epi8(_mm_add_epi8(at_most(v0), at_most(v1)), _mm_add_epi8(at_most(v2), at_most(v3))),
                     _mm_add_epi8(_mm_add_epi8(at_most(v4), at_most(v5)),
                                  _mm_add_epi8(_mm_add_epi8(at_most(v6), at_most(v7)), at_most(v8))));
    const __m128i enough = _mm_cmplt_epi8(minus_count, _mm_set1_epi8(char(t - 254)));
    r = _mm_or_si128(_mm_and_si128(enough, tv), _mm_andnot_si128(enough, r));
  }
  return r;
}

// The filtered value of every lane: the median of the nine by a fixed network of 19
// exchanges whenever that is at most 250 (the five smallest then all come before 251).
inline __m128i median_lanes(const __m128i v0, const __m128i v1, const __m128i v2, const __m128i v3,
                            const __m128i v4, const __m128i v5, const __m128i v6, const __m128i v7,
                            const __m128i v8) {
  __m128i p0 = v0, p1 = v1, p2 = v2, p3 = v3, p4 = v4, p5 = v5, p6 = v6, p7 = v7, p8 = v8;
  order(p1, p2);
  order(p4, p5);
  order(p7, p8);
  order(p0, p1);
  order(p3, p4);
  order(p6, p7);
  order(p1, p2);
  order(p4, p5);
  order(p7, p8);
  order(p0, p3);
  order(p5, p8);
  order(p4, p7);
  order(p3, p6);
  order(p1, p4);
  order(p2, p5);
  order(p4, p7);
  order(p2, p4);
  order(p4, p6);
  order(p2, p4);
  const __m128i high = _mm_cmpeq_epi8(_mm_max_epu8(p4, _mm_set1_epi8(char(251))), p4);
  if (!_mm_movemask_epi8(high)) return p4;
  const __m128i r = above_250(v0, v1, v2, v3, v4, v5, v6, v7, v8);
  return _mm_or_si128(_mm_and_si128(high, r), _mm_andnot_si128(high, p4));
}

__m128i load4(const uint32_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
__m128i load1(const uint32_t *p) { return _mm_cvtsi32_si128(int32_t(*p)); }

// The nine neighbours of the pixels at p (one row above, the row, one below) through load.
template <__m128i (*load)(const uint32_t *)>
__m128i median_at(const uint32_t *p, size_t w) {
  const uint32_t *u = p - w, *l = p + w;
  return median_lanes(load(u - 1), load(u), load(u + 1), load(p - 1), load(p), load(p + 1), load(l - 1),
                      load(l), load(l + 1));
}

void median(GFile *g, Frame &f) {
  const uint32_t w = f.w, h = f.h;
  const uint32_t *in = reinterpret_cast<const uint32_t *>(f.base);
  uint32_t *out = other_work(g, f);
  std::memcpy(out, in, size_t(w) * h * 4);
  for (uint32_t y = 1; y + 1 < h; ++y) {
    const uint32_t *row = in + size_t(y) * w;
    uint32_t *dst = out + size_t(y) * w;
    uint32_t x = 1;
    for (; x + 4 < w; x += 4)
      _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + x), median_at<load4>(row + x, w));
    for (; x + 1 < w; ++x) dst[x] = uint32_t(_mm_cvtsi128_si32(median_at<load1>(row + x, w)));
  }
  f.base = reinterpret_cast<uint8_t *>(out);
  f.work = out == g->work[0] ? 0 : 1;
}

// For 8-bit output: the visible part, dithered into 24-bit rows of exactly its width.
void dither(GFile *g, Frame &f) {
  const uint32_t w = g->visible_width, h = g->visible_height;
  uint8_t *out = reinterpret_cast<uint8_t *>(other_work(g, f));
  const uint8_t *src = g->line_pointer;
  const int32_t pitch = g->source_pitch;
  switch (g->line_depth) {
    case 16: SmoothDither555(out, src, int32_t(w), int32_t(h), pitch); break;
    case 24: SmoothDither24(out, src, int32_t(w), int32_t(h), pitch); break;
    case 32: SmoothDither32(out, src, int32_t(w), int32_t(h), pitch); break;
    default: SmoothDither8(out, src, int32_t(w), int32_t(h), pitch, g->source_palette); break;
  }
  g->frame_base = g->line_pointer = out;
  g->source_pitch = int32_t(w * 3);
  g->line_depth = 24;
}

bool wants_dither(const GFile *g) {
  if (g->true_colour) return false;
  return g->dither_mode == 1 || (g->dither_mode == 0 && g->line_depth > 8 && g->frame_count >= 10);
}

// The steps of the chain that a frame of w x h, scaled to out_w x out_h, goes through.
struct Steps {
  bool scaling, field, tone, median, dither;
  bool any() const { return scaling || field || tone || median || dither; }
};

Steps steps_of(const GFile *g, const GFileFilters *flt, uint32_t w, uint32_t h, uint32_t out_w,
               uint32_t out_h) {
  Steps s;
  s.scaling = out_w != w || out_h != h || flt->soften || g->field_mode == 8;
  s.field = (g->field_mode & 3) == 1 || (g->field_mode & 3) == 2;
  s.tone = std::fabs(double(flt->gamma) - 1.0) > 0.0001 || flt->black || flt->level ||
           flt->brightness != 100;
  s.median = flt->median != 0;
  s.dither = wants_dither(g);
  return s;
}

}  // namespace

bool GFileChainPasses(const GFile *g, const GFileFilters *flt, uint32_t w, uint32_t h,
                      uint32_t out_w, uint32_t out_h) {
  return !steps_of(g, flt, w, h, out_w, out_h).any() || w == 0 || h == 0;
}

void GFileFilterChain(GFile *g, const GFileFilters *flt, uint32_t w, uint32_t h, uint32_t out_w,
                      uint32_t out_h) {
  if (GFileChainPasses(g, flt, w, h, out_w, out_h)) return;
  const Steps steps = steps_of(g, flt, w, h, out_w, out_h);
  Frame f = {g->frame_base, g->source_pitch, g->line_depth, w, h, -1};
  // Without memory for its work the frame is missing, as one the reader could not read: its
  // lines are not the picture the window shows.
  if (!ensure_work(g) || (steps.scaling && !scale_and_soften(g, flt, f, out_w, out_h))) {
    OLMMessage(g->callback, OLM_MESSAGE_ERROR, "Out of memory");
    g->line_pointer = nullptr;
    return;
  }
  if (steps.field && f.h > 1) {
    into_work(g, f);
    fields(g, f);
  }
  if (steps.tone) {
    into_work(g, f);
    tones(flt, f);
  }
  if (steps.median) {
    into_work(g, f);
    median(g, f);
  }
  if (f.work >= 0) GFileSetFrame(g, const_cast<uint8_t *>(f.base), f.pitch, 32);
  // Asked again: the steps before may have made the lines deeper.
  if (wants_dither(g) && g->visible_width && g->visible_height) dither(g, f);
}
