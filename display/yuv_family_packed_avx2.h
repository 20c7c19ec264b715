// Packed YUV families: AVX2 main loops (32 pixels per step; short runs then 16, 8 and 4 for the rest).
// Internal linkage throughout: these are compiled for AVX2 (see yuv_family_avx2.h).
#ifndef ZUVO_DISPLAY_YUV_FAMILY_PACKED_AVX2_H
#define ZUVO_DISPLAY_YUV_FAMILY_PACKED_AVX2_H

#include <immintrin.h>
#include <stdint.h>

#include <cstring>

#include "display/yuv_blit.h"
#include "display/yuv_cursor.h"

namespace yuv_packed_avx2 {
namespace {

inline __m128i load(const uint8_t *p, uint32_t n) {
  if (n == 16) return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  if (n == 8) return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p));
  // 4 or 2 bytes (the chroma of 8 or 4 pixels).
  int32_t v = 0;
  std::memcpy(&v, p, n == 4 ? 4 : 2);
  return _mm_cvtsi32_si128(v);
}

inline void put(uint8_t *d, __m128i v, uint32_t bytes) {
  if (bytes == 16) _mm_storeu_si128(reinterpret_cast<__m128i *>(d), v);
  else _mm_storel_epi64(reinterpret_cast<__m128i *>(d), v);
}
inline void put(uint8_t *d, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i *>(d), v); }

// Luma and chroma pairs (U, V) into pixel pairs, in the family's byte order.
template <bool kUyvy>
inline __m256i lo(__m256i y, __m256i uv) {
  return kUyvy ? _mm256_unpacklo_epi8(uv, y) : _mm256_unpacklo_epi8(y, uv);
}
template <bool kUyvy>
inline __m256i hi(__m256i y, __m256i uv) {
  return kUyvy ? _mm256_unpackhi_epi8(uv, y) : _mm256_unpackhi_epi8(y, uv);
}
template <bool kUyvy>
inline __m128i lo(__m128i y, __m128i uv) {
  return kUyvy ? _mm_unpacklo_epi8(uv, y) : _mm_unpacklo_epi8(y, uv);
}
template <bool kUyvy>
inline __m128i hi(__m128i y, __m128i uv) {
  return kUyvy ? _mm_unpackhi_epi8(uv, y) : _mm_unpackhi_epi8(y, uv);
}

// 32 pixels of one row; uv holds the 16 chroma pairs (see pairs32 for their order).
template <bool kUyvy, bool kWide>
inline void row32(uint8_t *d, const uint8_t *yp, __m256i uv) {
  const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(yp));
  if (!kWide) {
    // Luma quarters 0, 2 | 1, 3 meet chroma pairs 0-3, 8-11 | 4-7, 12-15: unpacking (which
    // keeps to lanes) then gives the pixels in order.
    const __m256i yq = _mm256_permute4x64_epi64(y, 0xD8);
    put(d, lo<kUyvy>(yq, uv));
    put(d + 32, hi<kUyvy>(yq, uv));
    return;
  }
  // Each pixel its own pair: Y twice with its pair's U and V; chroma pairs in order.
  const __m256i yy0 = _mm256_unpacklo_epi8(y, y), yy1 = _mm256_unpackhi_epi8(y, y);  // 0-7|16-23, 8-15|24-31
  const __m256i uv0 = _mm256_unpacklo_epi16(uv, uv), uv1 = _mm256_unpackhi_epi16(uv, uv);  // pairs 0-3|8-11, 4-7|12-15
  const __m256i p0 = lo<kUyvy>(yy0, uv0), p1 = hi<kUyvy>(yy0, uv0);  // pixels 0-3|16-19, 4-7|20-23
  const __m256i p2 = lo<kUyvy>(yy1, uv1), p3 = hi<kUyvy>(yy1, uv1);  // pixels 8-11|24-27, 12-15|28-31
  put(d, _mm256_permute2x128_si256(p0, p1, 0x20));
  put(d + 32, _mm256_permute2x128_si256(p2, p3, 0x20));
  put(d + 64, _mm256_permute2x128_si256(p0, p1, 0x31));
  put(d + 96, _mm256_permute2x128_si256(p2, p3, 0x31));
}

// n = 16, 8 or 4 pixels of one row; uv holds their n / 2 chroma pairs.
template <bool kUyvy, bool kWide>
inline void row_small(uint8_t *d, const uint8_t *yp, __m128i uv, uint32_t n) {
  const __m128i y = load(yp, n);
  if (!kWide) {
    put(d, lo<kUyvy>(y, uv), n == 4 ? 8 : 16);
    if (n == 16) put(d + 16, hi<kUyvy>(y, uv), 16);
    return;
  }
  const __m128i yy = _mm_unpacklo_epi8(y, y), uvd = _mm_unpacklo_epi16(uv, uv);
  put(d, lo<kUyvy>(yy, uvd), 16);
  if (n >= 8) put(d + 16, hi<kUyvy>(yy, uvd), 16);
  if (n == 16) {
    const __m128i yy1 = _mm_unpackhi_epi8(y, y), uvd1 = _mm_unpackhi_epi16(uv, uv);
    put(d + 32, lo<kUyvy>(yy1, uvd1), 16);
    put(d + 48, hi<kUyvy>(yy1, uvd1), 16);
  }
}

// The chroma pairs of 32 pixels: U in the low and V in the high byte of each pair's word,
// pairs in order; for normal width their quarters reordered as 0, 2 | 1, 3 to meet the luma
// (row32).
template <bool kGrey, bool kWide>
inline __m256i pairs32(const uint8_t *u, const uint8_t *v) {
  if (kGrey) return _mm256_set1_epi8(char(0x80));
  const __m256i uv = _mm256_or_si256(_mm256_cvtepu8_epi16(load(u, 16)), _mm256_slli_epi16(_mm256_cvtepu8_epi16(load(v, 16)), 8));
  return kWide ? uv : _mm256_permute4x64_epi64(uv, 0xD8);
}

// n >= 32 pixels of one row from its chroma samples, 32 per step; the last step is moved back
// to end where the run ends (it writes a few pixels of the step before again, the same bytes).
// Inlined into the main loop: a call per row costs more than the row's set-up.
template <bool kUyvy, bool kGrey, bool kWide>
__attribute__((always_inline)) inline void long_row(uint8_t *d, const uint8_t *y, const uint8_t *u, const uint8_t *v,
                                                    uint32_t n) {
  const uint8_t *const y_last = y + n - 32;
  for (; y < y_last; d += kWide ? 128 : 64, y += 32, u += 16, v += 16)
    row32<kUyvy, kWide>(d, y, pairs32<kGrey, kWide>(u, v));
  const size_t back = size_t(y - y_last);
  row32<kUyvy, kWide>(d - back * (kWide ? 4 : 2), y_last, pairs32<kGrey, kWide>(u - back / 2, v - back / 2));
}

// The cursor's rows moved on by n pixels (always inlined, so that the loops around it are
// inlined and scheduled as when the steps were written out).
template <bool kWide>
__attribute__((always_inline)) inline void advance(YUVBlitCursor &c, uint32_t n) {
  c.dst0 += n * (kWide ? 4 : 2);
  c.dst1 += n * (kWide ? 4 : 2);
  c.y0 += n;
  c.y1 += n;
  c.u += n / 2;
  c.v += n / 2;
}

// The last 16, 8 or 4 pixels of both rows.
template <bool kUyvy, bool kGrey, bool kWide>
inline void rows_rest(YUVBlitCursor &c, uint32_t n) {
  const __m128i uv = kGrey ? _mm_set1_epi8(char(0x80)) : _mm_unpacklo_epi8(load(c.u, n / 2), load(c.v, n / 2));
  row_small<kUyvy, kWide>(c.dst0, c.y0, uv, n);
  row_small<kUyvy, kWide>(c.dst1, c.y1, uv, n);
  advance<kWide>(c, n);
}

// Both rows per step, from one set of chroma pairs.
template <bool kUyvy, bool kGrey, bool kWide>
inline void rows_together(YUVBlitCursor &c, uint32_t n) {
  for (; n >= 32; n -= 32) {
    const __m256i uv = pairs32<kGrey, kWide>(c.u, c.v);
    row32<kUyvy, kWide>(c.dst0, c.y0, uv);
    row32<kUyvy, kWide>(c.dst1, c.y1, uv);
    advance<kWide>(c, 32);
  }
  if (n & 16) rows_rest<kUyvy, kGrey, kWide>(c, 16);
  if (n & 8) rows_rest<kUyvy, kGrey, kWide>(c, 8);
  if (n & 4) rows_rest<kUyvy, kGrey, kWide>(c, 4);
}

// Runs of kLongRun pixels or more convert the two rows one after the other, each from the
// same chroma samples (the second time from the nearest cache): one destination stream at a
// time keeps up with memory better than two (5-15 % on frames larger than the second-level
// cache).  Shorter runs (narrow frames, blocks of the change map) take both rows per step,
// which costs less per call.
constexpr uint32_t kLongRun = 512;

template <bool kUyvy, bool kGrey, bool kWide>
void main_loop(uint32_t units) {
  YUVBlitCursor c;  // local: the stores could alias the global cursor
  yuv_cursor_read_rows(c);
  const uint32_t n = 4u * units;
  if (n < kLongRun) {
    rows_together<kUyvy, kGrey, kWide>(c, n);
    yuv_cursor_write_rows(c);
    return;
  }
  // The cursor's ends go back first: fewer values are then kept across the two rows.
  YUVBlitCursor end = c;
  advance<kWide>(end, n);
  yuv_cursor_write_rows(end);
  long_row<kUyvy, kGrey, kWide>(c.dst0, c.y0, c.u, c.v, n);
  long_row<kUyvy, kGrey, kWide>(c.dst1, c.y1, c.u, c.v, n);
}

// The main loop over several row pairs (YUVRowsLoop): one call for a rectangle's pairs.
template <bool kUyvy, bool kGrey, bool kWide>
void rows_loop(const YUVRowPairs *r) {
  const uint32_t n = 4u * r->units;
  const size_t dp = r->dst_pitch, yp = r->y_pitch, cp = r->c_pitch;
  uint8_t *d = r->dst;
  const uint8_t *y = r->y, *u = r->u, *v = r->v;
  for (uint32_t k = r->pairs; k; --k, d += 2 * dp, y += 2 * yp, u += cp, v += cp) {
    if (n < kLongRun) {
      YUVBlitCursor c;
      c.dst0 = d;
      c.dst1 = d + dp;
      c.y0 = y;
      c.y1 = y + yp;
      c.u = u;
      c.v = v;
      rows_together<kUyvy, kGrey, kWide>(c, n);
    } else {
      long_row<kUyvy, kGrey, kWide>(d, y, u, v, n);
      long_row<kUyvy, kGrey, kWide>(d + dp, y + yp, u, v, n);
    }
  }
}

}  // namespace
}  // namespace yuv_packed_avx2

// The six main loops of a family, in YUV_LOOP_* order, with the SSE2 loops' groups (the
// driver hands both levels the same runs), and their several-pair forms.
#define YUV_DEFINE_PACKED_AVX2_LOOPS(name, U)                                                           \
  extern const YUVBlitLoop yuv_avx2_##name##_loops[6];                                                  \
  const YUVBlitLoop yuv_avx2_##name##_loops[6] = {                                                      \
      {3, &yuv_packed_avx2::main_loop<U, false, false>}, {3, &yuv_packed_avx2::main_loop<U, false, false>}, \
      {2, &yuv_packed_avx2::main_loop<U, true, false>},  {3, &yuv_packed_avx2::main_loop<U, false, true>},  \
      {3, &yuv_packed_avx2::main_loop<U, false, true>},  {2, &yuv_packed_avx2::main_loop<U, true, true>}};   \
  extern const YUVRowsLoop yuv_avx2_##name##_rows[6];                                                   \
  const YUVRowsLoop yuv_avx2_##name##_rows[6] = {                                                       \
      &yuv_packed_avx2::rows_loop<U, false, false>, &yuv_packed_avx2::rows_loop<U, false, false>,         \
      &yuv_packed_avx2::rows_loop<U, true, false>,  &yuv_packed_avx2::rows_loop<U, false, true>,          \
      &yuv_packed_avx2::rows_loop<U, false, true>,  &yuv_packed_avx2::rows_loop<U, true, true>};

#endif
