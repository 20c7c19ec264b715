// Packed YUV families: SSE2 main loops (eight pixels per step, four for the remainder).
#ifndef ZUVO_DISPLAY_YUV_FAMILY_PACKED_SSE2_H
#define ZUVO_DISPLAY_YUV_FAMILY_PACKED_SSE2_H

#include <emmintrin.h>
#include <stdint.h>

#include <cstring>

#include "display/yuv_blit.h"
#include "display/yuv_cursor.h"

namespace yuv_packed_sse2 {

// Fills the low n bytes and zeroes the rest; n is 8 or 4 for luma and 4 or 2 for chroma, and only
// 8 takes the direct 64-bit load.
inline __m128i load(const uint8_t *p, uint32_t n) {
  if (n == 8) return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p));
  uint64_t v = 0;
  std::memcpy(&v, p, n);
  return _mm_cvtsi64_si128(int64_t(v));
}

// Any count but 16 writes the low 8 bytes, which is the output of four unwidened pixels.
inline void put(uint8_t *d, __m128i v, uint32_t bytes) {
  if (bytes == 16) _mm_storeu_si128(reinterpret_cast<__m128i *>(d), v);
  else _mm_storel_epi64(reinterpret_cast<__m128i *>(d), v);
}

template <bool kUyvy, bool kWide>
inline uint8_t *emit(uint8_t *d, __m128i y, __m128i uv, uint32_t n) {
  if (!kWide) {
    // Interleaving Y with the u0 v0 u1 v1 pairs gives Y U Y V order, or U Y V Y when kUyvy, at two
    // bytes per pixel.
    put(d, kUyvy ? _mm_unpacklo_epi8(uv, y) : _mm_unpacklo_epi8(y, uv), 2 * n);
    return d + 2 * n;
  }
  // Doubling every Y byte and every U V pair turns pixel 0 into y0 u0 y0 v0 and pixel 1 into y1 u0
  // y1 v0, so four source pixels fill each 16-byte store.
  const __m128i yy = _mm_unpacklo_epi8(y, y), uvd = _mm_unpacklo_epi16(uv, uv);
  put(d, kUyvy ? _mm_unpacklo_epi8(uvd, yy) : _mm_unpacklo_epi8(yy, uvd), 16);
  if (n == 8) put(d + 16, kUyvy ? _mm_unpackhi_epi8(uvd, yy) : _mm_unpackhi_epi8(yy, uvd), 16);
  return d + 4 * n;
}

template <bool kUyvy, bool kGrey, bool kWide>
inline void step(YUVBlitCursor &c, uint32_t n) {
  // Grey uses 0x80 for every chroma byte, and both rows share one set of n / 2 U and V samples.
  const __m128i uv = kGrey ? _mm_set1_epi8(char(0x80))
                           : _mm_unpacklo_epi8(load(c.u, n / 2), load(c.v, n / 2));
  c.dst0 = emit<kUyvy, kWide>(c.dst0, load(c.y0, n), uv, n);
  c.dst1 = emit<kUyvy, kWide>(c.dst1, load(c.y1, n), uv, n);
  c.y0 += n;
  c.y1 += n;
  c.u += n / 2;
  c.v += n / 2;
}

template <bool kUyvy, bool kGrey, bool kWide>
void main_loop(uint32_t units) {
  YUVBlitCursor c;  // local: the stores could alias the global cursor
  yuv_cursor_read_rows(c);
  // n is a multiple of four, so at most one four-pixel step remains: units 5 gives 8 + 8 + 4.
  uint32_t n = 4u * units;
  for (; n >= 8; n -= 8) step<kUyvy, kGrey, kWide>(c, 8);
  if (n) step<kUyvy, kGrey, kWide>(c, 4);
  yuv_cursor_write_rows(c);
}

}  // namespace yuv_packed_sse2

// The six main loops of a family, in YUV_LOOP_* order (the colour loops take eight pixels a
// step).
#define YUV_DEFINE_PACKED_SSE2_LOOPS(name, U)                                                          \
  extern const YUVBlitLoop yuv_sse2_##name##_loops[6];                                                 \
  const YUVBlitLoop yuv_sse2_##name##_loops[6] = {                                                     \
      {3, &yuv_packed_sse2::main_loop<U, false, false>}, {3, &yuv_packed_sse2::main_loop<U, false, false>}, \
      {2, &yuv_packed_sse2::main_loop<U, true, false>},  {3, &yuv_packed_sse2::main_loop<U, false, true>},  \
      {3, &yuv_packed_sse2::main_loop<U, false, true>},  {2, &yuv_packed_sse2::main_loop<U, true, true>}};

#endif
