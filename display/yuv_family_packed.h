// Packed YUV families (YUY2, UYVY): the samples are copied unchanged into pixel pairs.
// Portable routines as templates over the byte order, and the family-table macro.
#ifndef ZUVO_DISPLAY_YUV_FAMILY_PACKED_H
#define ZUVO_DISPLAY_YUV_FAMILY_PACKED_H

#include <stdint.h>

#include <cstring>

#include "display/yuv_blit.h"

namespace yuv_packed {

// kUyvy: U, Y0, V, Y1; else Y0, U, Y1, V.
template <bool kUyvy>
inline void put(uint8_t *d, uint8_t y0, uint8_t y1, uint8_t u, uint8_t v) {
  // Each call writes exactly four bytes: two pixels that share one U and one V sample.
  if (kUyvy) {
    d[0] = u; d[1] = y0; d[2] = v; d[3] = y1;
  } else {
    d[0] = y0; d[1] = u; d[2] = y1; d[3] = v;
  }
}

// Writes one source pixel pair and returns the byte just past it. With kWide each luma sample
// fills a whole pair, so two source pixels take 8 bytes; for example y[0] = 50 and y[1] = 60 give
// the pairs (50, 50, u, v) and (60, 60, u, v). With kTall the finished bytes are copied one pitch
// down, which doubles the height.
template <bool kUyvy, bool kGrey, bool kWide, bool kTall>
inline uint8_t *row_pair(uint8_t *d, const uint8_t *y, uint8_t u, uint8_t v, uint32_t pitch) {
  // Grey replaces both chroma samples with 0x80, the value of zero colour difference, so only luma
  // shows.
  if (kGrey) u = v = 0x80;
  if (kWide) {
    put<kUyvy>(d, y[0], y[0], u, v);
    put<kUyvy>(d + 4, y[1], y[1], u, v);
    // The copy has to come after both puts, because it duplicates the 8 bytes they just wrote.
    if (kTall) std::memcpy(d + pitch, d, 8);
    return d + 8;
  }
  put<kUyvy>(d, y[0], y[1], u, v);
  if (kTall) std::memcpy(d + pitch, d, 4);
  return d + 4;
}

// Writes count / 2 pixel pairs of one row or both rows; the cursors move by count pixels.
template <bool kUyvy, bool kGrey, bool kWide, bool kTall, bool kTwo>
inline void run(uint32_t count) {
  YUVBlitCursor c = yuv_cursor;  // local: the destination stores could alias the global
  // Only whole pairs are written: with count 5, i takes 0 and 2, so 4 pixels and 2 chroma samples
  // are used, and the fifth pixel is left unwritten.
  for (uint32_t i = 0; i + 1 < count; i += 2) {
    // Both rows of the pair read the same U and V sample, and the pointers step once per pixel
    // pair.
    c.dst0 = row_pair<kUyvy, kGrey, kWide, kTall>(c.dst0, c.y0 + i, *c.u, *c.v, c.pitch);
    if (kTwo) c.dst1 = row_pair<kUyvy, kGrey, kWide, kTall>(c.dst1, c.y1 + i, *c.u, *c.v, c.pitch);
    ++c.u;
    ++c.v;
  }
  // The luma pointers move by the full count even when it is odd, while the destinations have
  // moved only by what row_pair wrote. Copying the cursor back is what hands these positions to
  // the next call.
  c.y0 += count;
  if (kTwo) c.y1 += count;
  yuv_cursor = c;
}

// Converts one row only, with the first row's pointers. The first parameter is not used, and the
// result is always 0.
template <bool kUyvy, bool kGrey, bool kWide, bool kTall>
uint32_t span_one(uint32_t, uint32_t count) {
  run<kUyvy, kGrey, kWide, kTall, false>(count);
  return 0;
}
// Converts both rows and returns the source x after the span; for example sx 10 and count 6 give
// 16.
template <bool kUyvy, bool kGrey, bool kWide, bool kTall>
uint32_t span_two(uint32_t count, uint32_t sx) {
  run<kUyvy, kGrey, kWide, kTall, true>(count);
  return sx + count;
}
// Units are groups of 4 pixels: 3 units give 12 pixels, which is 6 pairs in each of the two rows.
// This loop never doubles the height.
template <bool kUyvy, bool kGrey, bool kWide>
void main_loop(uint32_t units) {
  run<kUyvy, kGrey, kWide, false, true>(4u * units);
}

// The six main loops of a family, in YUV_LOOP_* order (the odd loops are the even ones: the
// entries start every run on an even source x).
template <bool kUyvy>
inline constexpr YUVBlitLoop loops[6] = {
    {2, &main_loop<kUyvy, false, false>}, {2, &main_loop<kUyvy, false, false>},
    {2, &main_loop<kUyvy, true, false>},  {2, &main_loop<kUyvy, false, true>},
    {2, &main_loop<kUyvy, false, true>},  {2, &main_loop<kUyvy, true, true>}};

}  // namespace yuv_packed

// Gives the four spans for one doubling: one row and two rows in colour, then the same two for
// grey. dw becomes kWide and dh becomes kTall, even though the macro lists them in the other
// order.
#define YUV_PACKED_SPAN4(U, dh, dw)                                                           \
  &yuv_packed::span_one<U, false, dw, dh>, &yuv_packed::span_two<U, false, dw, dh>,           \
      &yuv_packed::span_one<U, true, dw, dh>, &yuv_packed::span_two<U, true, dw, dh>

// The sixteen spans come in four groups of four, in this order: no doubling, doubled width,
// doubled height, and both. Within each group the order is the one set by YUV_PACKED_SPAN4. The
// same U value selects the byte order for the loops, the spans and the AVX2 rows.
#define YUV_PACKED_FAMILY_TABLE(U, name)                                                  \
  {                                                                                       \
    2, {YUV_SIMD_LEVELS(yuv_packed::loops<U>, name)}, {0}, {                              \
      YUV_PACKED_SPAN4(U, false, false), YUV_PACKED_SPAN4(U, false, true),                \
          YUV_PACKED_SPAN4(U, true, false), YUV_PACKED_SPAN4(U, true, true)               \
    }, {YUV_AVX2_ROWS_LEVELS(name)}, 1                                                    \
  }

// Entries: positions and widths made even (the routines write whole pixel pairs).
#define YUV_PACKED_ENTRIES(name, table)                                                        \
  extern "C" void YUV_blit_##name(uint8_t *dst, uint32_t dx, uint32_t dy, uint32_t pitch,     \
                                  const uint8_t *planes, uint32_t sx, uint32_t sy,            \
                                  uint32_t width, uint32_t height, uint32_t ypitch,           \
                                  uint32_t plane_height, const uint8_t *alpha,                \
                                  uint32_t flags) {                                           \
    if ((reinterpret_cast<uintptr_t>(dst) & 3u) == 2) {                                       \
      dst -= 2;                                                                               \
      dx += 1;                                                                                \
    }                                                                                         \
    if (width == 0) return;                                                                   \
    if (dx & 1u) {                                                                            \
      dx += 1;                                                                                \
      if (sx & 1u) sx += 1;                                                                   \
      width -= 1;                                                                             \
    } else if (sx & 1u) {                                                                     \
      sx += 1;                                                                                \
      width -= 1;                                                                             \
    }                                                                                         \
    width &= ~1u;                                                                             \
    if (width == 0) return;                                                                   \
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
