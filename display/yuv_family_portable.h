// The table-driven (portable) span kernels and main loops of the RGB blitter families, as
// templates over a packer that turns one pixel's samples into its destination bytes.
#ifndef ZUVO_DISPLAY_YUV_FAMILY_PORTABLE_H
#define ZUVO_DISPLAY_YUV_FAMILY_PORTABLE_H

#include <stdint.h>

#include <cstring>

#include "display/yuv_blit.h"
#include "display/yuv_tables.h"

namespace yuv_portable {

// 24- and 32-bit pixels: R first when kRgb, else B first; byte 3 alpha (kAlpha) or 0.
template <uint32_t kBpp, bool kRgb, bool kAlpha>
struct PackRGB {
  static constexpr uint32_t bpp = kBpp;
  static constexpr bool alpha = kAlpha;
  static inline void put(uint8_t *px, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    px[0] = uint8_t(kRgb ? r : b);
    px[1] = uint8_t(g);
    px[2] = uint8_t(kRgb ? b : r);
    if (kBpp == 4) px[3] = uint8_t(kAlpha ? a : 0);
  }
  static inline void colour(uint8_t *px, int y, int u, int v, int a) {
    const YUVTables &t = yuv_tables;
    const int li = t.LumaIndex[y];
    put(px, t.Clamp[li + t.RedFromV[v]], t.Clamp[li + t.GreenFromV[v] + t.GreenFromU[u]],
        t.Clamp[li + t.BlueFromU[u]], uint32_t(a));
  }
  static inline void grey(uint8_t *px, int y, int a) {
    const uint32_t c = yuv_tables.Grey32[y] & 0xFFu;
    put(px, c, c, c, uint32_t(a));
  }
};

// 16-bit words.  kKind 0: the fields of the current 16-bit type; 4444: alpha nibble on top;
// 5551: the top bit of alpha in bit 15.
template <int kKind>
struct Pack16 {
  static constexpr uint32_t bpp = 2;
  static constexpr bool alpha = kKind != 0;
  static inline uint32_t alpha_bits(int a) {
    return kKind == 4444 ? yuv_tables.Alpha4444[a] : kKind == 5551 ? (uint32_t(a) >> 7) << 15 : 0u;
  }
  static inline void store(uint8_t *px, uint32_t w) {
    px[0] = uint8_t(w);
    px[1] = uint8_t(w >> 8);
  }
  static inline void colour(uint8_t *px, int y, int u, int v, int a) {
    const YUVTables &t = yuv_tables;
    const int l = t.Luma16[y] + YUV_CLAMP_OFFSET;
    store(px, t.Field16Red[l + t.RedFromV[v]] | t.Field16Green[l + t.GreenFromV[v] + t.GreenFromU[u]] |
                  t.Field16Blue[l + t.BlueFromU[u]] | alpha_bits(a));
  }
  static inline void grey(uint8_t *px, int y, int a) { store(px, yuv_tables.Grey16[y] | alpha_bits(a)); }
};

template <class P, bool kGrey>
inline void pixel(uint8_t *px, const uint8_t *yp, const uint8_t *ap, uint32_t i, const uint8_t *u,
                  const uint8_t *v) {
  const int a = (P::alpha && ap) ? ap[i] : 0;
  if (kGrey) P::grey(px, yp[i], a);
  else P::colour(px, yp[i], *u, *v, a);
}

template <class P, bool kWide, bool kTall>
inline uint8_t *write(uint8_t *d, const uint8_t *px, uint32_t pitch) {
  std::memcpy(d, px, P::bpp);
  if (kWide) std::memcpy(d + P::bpp, px, P::bpp);
  if (kTall) {
    std::memcpy(d + pitch, px, P::bpp);
    if (kWide) std::memcpy(d + pitch + P::bpp, px, P::bpp);
  }
  return d + P::bpp * (kWide ? 2 : 1);
}

// Converts count pixels from source x sx of one row or of both rows of the pair.
template <class P, bool kGrey, bool kWide, bool kTall, bool kTwo>
inline void span_run(uint32_t sx, uint32_t count) {
  YUVBlitCursor c = yuv_cursor;  // local: the destination stores could alias the global
  uint8_t px[4];
  for (uint32_t i = 0; i < count; ++i) {
    pixel<P, kGrey>(px, c.y0, c.a0, i, c.u, c.v);
    c.dst0 = write<P, kWide, kTall>(c.dst0, px, c.pitch);
    if (kTwo) {
      pixel<P, kGrey>(px, c.y1, c.a1, i, c.u, c.v);
      c.dst1 = write<P, kWide, kTall>(c.dst1, px, c.pitch);
    }
    if ((sx + i) & 1u) {
      ++c.u;
      ++c.v;
    }
  }
  c.y0 += count;
  if (c.a0) c.a0 += count;
  if (kTwo) {
    c.y1 += count;
    if (c.a1) c.a1 += count;
  }
  yuv_cursor = c;
}

template <class P, bool kGrey, bool kWide, bool kTall>
uint32_t span_one(uint32_t sx, uint32_t count) {
  span_run<P, kGrey, kWide, kTall, false>(sx, count);
  return 0;
}

template <class P, bool kGrey, bool kWide, bool kTall>
uint32_t span_two(uint32_t count, uint32_t sx) {
  span_run<P, kGrey, kWide, kTall, true>(sx, count);
  return sx + count;
}

// Main loop: 4 x units pixels of both rows; kOdd when the run starts on an odd source x.
template <class P, bool kGrey, bool kWide, bool kOdd>
void main_loop(uint32_t units) {
  span_run<P, kGrey, kWide, false, true>(kOdd ? 1u : 0u, 4u * units);
}

// The six main loops of a family, in YUV_LOOP_* order.
template <class P>
inline constexpr YUVBlitLoop loops[6] = {
    {2, &main_loop<P, false, false, false>}, {2, &main_loop<P, false, false, true>},
    {2, &main_loop<P, true, false, false>},  {2, &main_loop<P, false, true, false>},
    {2, &main_loop<P, false, true, true>},   {2, &main_loop<P, true, true, false>}};

}  // namespace yuv_portable

#define YUV_SPAN4(P, dh, dw)                                                           \
  &yuv_portable::span_one<P, false, dw, dh>, &yuv_portable::span_two<P, false, dw, dh>, \
      &yuv_portable::span_one<P, true, dw, dh>, &yuv_portable::span_two<P, true, dw, dh>

// One family table: the loops of every level and the sixteen span kernels.
#define YUV_FAMILY_TABLE(P, name)                                                       \
  {                                                                                     \
    P::bpp, {YUV_SIMD_LEVELS(yuv_portable::loops<P>, name)}, {0}, {                     \
      YUV_SPAN4(P, false, false), YUV_SPAN4(P, false, true), YUV_SPAN4(P, true, false), \
          YUV_SPAN4(P, true, true)                                                      \
    }, {NULL}, 0                                                                        \
  }

#define YUV_FAMILY_ENTRIES(name, table)                                                        \
  extern "C" void YUV_blit_##name(uint8_t *dst, uint32_t dx, uint32_t dy, uint32_t pitch,     \
                                  const uint8_t *planes, uint32_t sx, uint32_t sy,            \
                                  uint32_t width, uint32_t height, uint32_t ypitch,           \
                                  uint32_t plane_height, const uint8_t *alpha,                \
                                  uint32_t flags) {                                           \
    YUV_blit_rect(dst, dx, dy, pitch, planes, sx, sy, width, height, ypitch, plane_height,    \
                  alpha, flags, &table);                                                      \
  }                                                                                           \
  extern "C" void YUV_blit_##name##_dirty(                                                    \
      uint8_t *dst, uint32_t dx, uint32_t dy, uint32_t pitch, const uint8_t *map,             \
      uint32_t map_pitch, const uint8_t *planes, uint32_t sx, uint32_t sy, uint32_t width,    \
      uint32_t height, uint32_t ypitch, uint32_t plane_height, const uint8_t *alpha,          \
      uint32_t flags) {                                                                       \
    YUV_blit_rect_dirty(dst, dx, dy, pitch, map, map_pitch, planes, sx, sy, width, height,    \
                        ypitch, plane_height, alpha, flags, &table);                          \
  }

#endif
