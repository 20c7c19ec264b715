// The AVX2 main loops of the RGB blitter families: the SSE2 loops' arithmetic on 32 pixels
// per step (16 for the last ones), as templates over a packer.  Y' = ((max(y - 16, 0) x 4) x
// 0x4A85) >> 16, the chroma contributions of the coefficient tables in 16-bit lanes, sums
// saturated to 0..255; 16-bit grey g = (max(y - 16, 0) x k) >> 16 times a replication word.
//
// Everything here has internal linkage: these functions are compiled for AVX2 and must never
// stand in for a same-named function of a file built for a lesser processor.
#ifndef ZUVO_DISPLAY_YUV_FAMILY_AVX2_H
#define ZUVO_DISPLAY_YUV_FAMILY_AVX2_H

#include <immintrin.h>
#include <stdint.h>

#include <cstring>

#include "display/yuv_blit.h"
#include "display/yuv_tables.h"

namespace yuv_avx2 {
namespace {

// 32 pixels in 16-bit lanes, in the order that unpacking bytes gives: lo holds pixels 0-7
// and 16-23, hi pixels 8-15 and 24-31.
struct Split {
  __m256i lo, hi;
};

struct Channels {
  Split r, g, b;  // 0..255 once clamped (grey of 16-bit types: r holds the finished words)
  __m256i a;      // alpha bytes in pixel order
};

// Pixels per step: 32, or 16 for the last ones of a run (the upper lanes are then unused).
template <bool kHalf>
inline __m256i load_pixels(const uint8_t *p) {
  if (kHalf) return _mm256_zextsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
  return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}

// Chroma samples of a step as 16-bit lanes in sample order.
template <bool kHalf>
inline __m256i load_chroma(const uint8_t *p) {
  if (kHalf) return _mm256_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)));
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
}

inline Split widen(__m256i bytes) {
  const __m256i zero = _mm256_setzero_si256();
  return {_mm256_unpacklo_epi8(bytes, zero), _mm256_unpackhi_epi8(bytes, zero)};
}

inline __m256i clamp255(__m256i x) {
  const __m256i k = _mm256_set1_epi16(0x7F00);
  return _mm256_subs_epu16(_mm256_adds_epi16(x, k), k);
}

// k x d / 32768 truncated, for d = chroma - 128 and a = 2d (as the SSE2 loops compute it).
template <int32_t kK>
inline __m256i contribution_k(__m256i d, __m256i a) {
  static_assert(kK > -32768 && kK < 98304, "coefficient outside the 16-bit forms");
  if constexpr (kK < 0) {
    const __m256i floor = _mm256_mulhi_epi16(a, _mm256_set1_epi16(int16_t(kK)));
    return _mm256_sub_epi16(floor, _mm256_cmpgt_epi16(d, _mm256_setzero_si256()));
  } else {
    __m256i floor;
    if constexpr (kK < 32768) floor = _mm256_mulhi_epi16(a, _mm256_set1_epi16(int16_t(kK)));
    else floor = _mm256_add_epi16(_mm256_mulhi_epi16(a, _mm256_set1_epi16(int16_t(kK - 65536))), a);
    return _mm256_sub_epi16(floor, _mm256_srai_epi16(d, 15));
  }
}

// The luma of 32 (16) pixels, before clamping.
template <bool kHalf>
inline Split luma(const uint8_t *y) {
  const Split s = widen(_mm256_subs_epu8(load_pixels<kHalf>(y), _mm256_set1_epi8(16)));
  const __m256i scale = _mm256_set1_epi16(0x4A85);
  return {_mm256_mulhi_epu16(_mm256_slli_epi16(s.lo, 2), scale), _mm256_mulhi_epu16(_mm256_slli_epi16(s.hi, 2), scale)};
}

template <bool kSwap>
struct Coefficients {
  static constexpr int32_t red = kSwap ? 66120 : 52291, blue = kSwap ? 52291 : 66120;
  static constexpr int32_t green_v = kSwap ? -12827 : -26656, green_u = kSwap ? -26656 : -12827;
};

struct Contrib {
  Split r, g, b;
};

struct Samples {
  __m256i r, g, b;
};

template <bool kHalf, bool kSwap>
inline Samples contributions(const uint8_t *u, const uint8_t *v) {
  using K = Coefficients<kSwap>;
  const __m256i k128 = _mm256_set1_epi16(128);
  const __m256i dv = _mm256_sub_epi16(load_chroma<kHalf>(v), k128);
  const __m256i du = _mm256_sub_epi16(load_chroma<kHalf>(u), k128);
  const __m256i av = _mm256_add_epi16(dv, dv), au = _mm256_add_epi16(du, du);
  return {contribution_k<K::red>(dv, av),
          _mm256_add_epi16(contribution_k<K::green_v>(dv, av), contribution_k<K::green_u>(du, au)),
          contribution_k<K::blue>(du, au)};
}

// Each chroma sample spread over its two pixels.  An odd start gives the first pixel the
// sample it shares with the pixel before it: pixel i takes sample (i + 1) / 2, which pairs
// every sample with its successor.
inline Split spread(__m256i first, __m256i second) {
  return {_mm256_unpacklo_epi16(first, second), _mm256_unpackhi_epi16(first, second)};
}

template <bool kHalf, bool kOdd, bool kSwap>
inline Contrib chroma(const uint8_t *u, const uint8_t *v) {
  const Samples c = contributions<kHalf, kSwap>(u, v);
  if (!kOdd) return {spread(c.r, c.r), spread(c.g, c.g), spread(c.b, c.b)};
  const Samples n = contributions<kHalf, kSwap>(u + 1, v + 1);
  return {spread(c.r, n.r), spread(c.g, n.g), spread(c.b, n.b)};
}

inline Split add(const Split &l, const Split &c) {
  return {_mm256_add_epi16(l.lo, c.lo), _mm256_add_epi16(l.hi, c.hi)};
}

// The low 128-bit lanes of a and b (a's first), and their high lanes: unpacking keeps to
// lanes, so each register of a step holds a piece of the first and of the second 16 pixels.
inline __m256i low_lanes(__m256i a, __m256i b) { return _mm256_permute2x128_si256(a, b, 0x20); }
inline __m256i high_lanes(__m256i a, __m256i b) { return _mm256_permute2x128_si256(a, b, 0x31); }

inline void put(uint8_t *d, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i *>(d), v); }
inline void put_low(uint8_t *d, __m256i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i *>(d), _mm256_castsi256_si128(v));
}

// Byte shuffles that pack three channel registers (16 pixels a lane) into 3-byte pixels:
// output byte n of a lane takes pixel n / 3 (n / 6 with each pixel written twice) from the
// channel register n % 3, and every other register contributes zero there.
struct Shuffles {
  alignas(32) uint8_t mask[6][3][32];
};
constexpr Shuffles make_shuffles(bool wide) {
  Shuffles s{};
  for (int chunk = 0; chunk < 6; chunk++)
    for (int ch = 0; ch < 3; ch++)
      for (int i = 0; i < 32; i++) {
        const int n = chunk * 16 + (i & 15), pixel = wide ? n / 6 : n / 3;
        s.mask[chunk][ch][i] = n % 3 == ch && pixel < 16 ? uint8_t(pixel) : uint8_t(0x80);
      }
  return s;
}
constexpr Shuffles kShuffles[2] = {make_shuffles(false), make_shuffles(true)};

// 24- and 32-bit packer.
template <uint32_t kBpp, bool kRgb, bool kAlpha>
struct PackRGB {
  static constexpr uint32_t bpp = kBpp;
  static constexpr bool alpha = kAlpha;
  template <bool kHalf>
  static inline Channels grey(const uint8_t *y, __m256i a) {
    const Split l = luma<kHalf>(y);
    return {l, l, l, a};
  }
  template <bool kHalf, bool kWide>
  static inline void store3(uint8_t *d, __m256i first, __m256i second, __m256i third) {
    const Shuffles &s = kShuffles[kWide ? 1 : 0];
    auto chunk = [&](int j) {
      auto m = [&](int ch) { return _mm256_load_si256(reinterpret_cast<const __m256i *>(s.mask[j][ch])); };
      return _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(first, m(0)), _mm256_shuffle_epi8(second, m(1))),
                             _mm256_shuffle_epi8(third, m(2)));
    };
    constexpr int chunks = kWide ? 6 : 3;
    __m256i c[chunks];
    for (int j = 0; j < chunks; j++) c[j] = chunk(j);
    // Lane 0 holds the bytes of pixels 0-15, lane 1 those of pixels 16-31.
    if (kWide) {
      for (int j = 0; j < chunks; j += 2) {
        put(d + 16 * j, low_lanes(c[j], c[j + 1]));
        if (!kHalf) put(d + 96 + 16 * j, high_lanes(c[j], c[j + 1]));
      }
      return;
    }
    put(d, low_lanes(c[0], c[1]));
    if (kHalf) {
      put_low(d + 32, c[2]);
      return;
    }
    put(d + 32, _mm256_permute2x128_si256(c[2], c[0], 0x30));
    put(d + 64, high_lanes(c[1], c[2]));
  }
  template <bool kHalf, bool kWide>
  static inline void store(uint8_t *d, const Channels &c) {
    const __m256i r = _mm256_packus_epi16(c.r.lo, c.r.hi), g = _mm256_packus_epi16(c.g.lo, c.g.hi);
    const __m256i b = _mm256_packus_epi16(c.b.lo, c.b.hi);
    const __m256i first = kRgb ? r : b, third = kRgb ? b : r;
    if constexpr (kBpp == 3) {
      store3<kHalf, kWide>(d, first, g, third);
    } else {
      const __m256i a = kAlpha ? c.a : _mm256_setzero_si256();
      const __m256i lo = _mm256_unpacklo_epi8(first, g), hi = _mm256_unpackhi_epi8(first, g);
      const __m256i lo2 = _mm256_unpacklo_epi8(third, a), hi2 = _mm256_unpackhi_epi8(third, a);
      // Pixels 0-3 | 16-19, 4-7 | 20-23, 8-11 | 24-27, 12-15 | 28-31.
      const __m256i p[4] = {_mm256_unpacklo_epi16(lo, lo2), _mm256_unpackhi_epi16(lo, lo2),
                            _mm256_unpacklo_epi16(hi, hi2), _mm256_unpackhi_epi16(hi, hi2)};
      if (!kWide) {
        put(d, low_lanes(p[0], p[1]));
        put(d + 32, low_lanes(p[2], p[3]));
        if (kHalf) return;
        put(d + 64, high_lanes(p[0], p[1]));
        put(d + 96, high_lanes(p[2], p[3]));
        return;
      }
      for (int i = 0; i < 4; i++) {
        const __m256i x = _mm256_unpacklo_epi32(p[i], p[i]), y = _mm256_unpackhi_epi32(p[i], p[i]);
        put(d + 32 * i, low_lanes(x, y));
        if (!kHalf) put(d + 128 + 32 * i, high_lanes(x, y));
      }
    }
  }
};

// 16-bit packer: kKind 0 the current 16-bit type's fields; 4444 and 5551 fixed layouts with
// alpha.
template <int kKind>
struct Pack16 {
  static constexpr uint32_t bpp = 2;
  static constexpr bool alpha = kKind != 0;
  static inline __m256i alpha_bits(__m256i a16) {
    if (kKind == 4444) return _mm256_slli_epi16(_mm256_srli_epi16(a16, 4), 12);
    if (kKind == 5551) return _mm256_slli_epi16(_mm256_srli_epi16(a16, 7), 15);
    return _mm256_setzero_si256();
  }
  template <bool kHalf>
  static inline Channels grey(const uint8_t *y, __m256i a) {
    const YUVField16 &f = yuv_field16;
    const uint32_t scale = kKind == 4444 ? 4769 : kKind == 5551 ? 9538 : f.grey_scale;
    const uint32_t max = kKind == 4444 ? 15 : kKind == 5551 ? 31 : f.grey_max;
    const uint32_t word = kKind == 4444 ? 0x0111 : kKind == 5551 ? 0x0421 : f.grey_word;
    const __m256i sat = _mm256_set1_epi16(int16_t(0x7FFF - max)), k = _mm256_set1_epi16(int16_t(scale));
    const __m256i w = _mm256_set1_epi16(int16_t(word));
    const Split s = widen(_mm256_subs_epu8(load_pixels<kHalf>(y), _mm256_set1_epi8(16)));
    const Split al = widen(a);
    auto px = [&](__m256i v, __m256i a16) {
      const __m256i g = _mm256_subs_epu16(_mm256_adds_epi16(_mm256_mulhi_epu16(v, k), sat), sat);
      return _mm256_or_si256(_mm256_mullo_epi16(g, w), alpha_bits(a16));
    };
    const Split p = {px(s.lo, al.lo), px(s.hi, al.hi)};
    return {p, p, p, a};
  }
  static inline __m256i pack(__m256i r, __m256i g, __m256i b, __m256i a16) {
    r = clamp255(r);
    g = clamp255(g);
    b = clamp255(b);
    if (kKind == 4444)
      return _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(_mm256_srli_epi16(r, 4), 8),
                                             _mm256_slli_epi16(_mm256_srli_epi16(g, 4), 4)),
                             _mm256_or_si256(_mm256_srli_epi16(b, 4), alpha_bits(a16)));
    if (kKind == 5551)
      return _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(_mm256_srli_epi16(r, 3), 10),
                                             _mm256_slli_epi16(_mm256_srli_epi16(g, 3), 5)),
                             _mm256_or_si256(_mm256_srli_epi16(b, 3), alpha_bits(a16)));
    const YUVField16 &f = yuv_field16;
    auto field = [](__m256i v, uint32_t drop, uint32_t pos) {
      return _mm256_sll_epi16(_mm256_srl_epi16(v, _mm_cvtsi32_si128(int(drop))), _mm_cvtsi32_si128(int(pos)));
    };
    return _mm256_or_si256(_mm256_or_si256(field(r, f.red_drop, f.red_pos), field(g, f.green_drop, f.green_pos)),
                           field(b, f.blue_drop, f.blue_pos));
  }
  template <bool kHalf, bool kWide, bool kGrey>
  static inline void store(uint8_t *d, const Channels &c) {
    Split w = c.r;
    if (!kGrey) {
      const Split al = widen(c.a);
      w = {pack(c.r.lo, c.g.lo, c.b.lo, al.lo), pack(c.r.hi, c.g.hi, c.b.hi, al.hi)};
    }
    if (!kWide) {
      put(d, low_lanes(w.lo, w.hi));
      if (!kHalf) put(d + 32, high_lanes(w.lo, w.hi));
      return;
    }
    // Each word twice: pixels 0-3 | 16-19, 4-7 | 20-23, then 8-11 | 24-27, 12-15 | 28-31.
    const __m256i p[4] = {_mm256_unpacklo_epi16(w.lo, w.lo), _mm256_unpackhi_epi16(w.lo, w.lo),
                          _mm256_unpacklo_epi16(w.hi, w.hi), _mm256_unpackhi_epi16(w.hi, w.hi)};
    put(d, low_lanes(p[0], p[1]));
    put(d + 32, low_lanes(p[2], p[3]));
    if (kHalf) return;
    put(d + 64, high_lanes(p[0], p[1]));
    put(d + 96, high_lanes(p[2], p[3]));
  }
};

template <class P, bool kHalf, bool kWide, bool kGrey>
inline void store_any(uint8_t *d, const Channels &c) {
  if constexpr (P::bpp == 2) P::template store<kHalf, kWide, kGrey>(d, c);
  else P::template store<kHalf, kWide>(d, c);
}

// One step of 32 (kHalf: 16) pixels of both rows.
template <class P, bool kGrey, bool kWide, bool kOdd, bool kSwap, bool kHalf>
inline void step(const YUVBlitCursor &cur) {
  __m256i a0 = _mm256_setzero_si256(), a1 = a0;
  if (P::alpha && cur.a0) {
    a0 = load_pixels<kHalf>(cur.a0);
    a1 = load_pixels<kHalf>(cur.a1);
  }
  Channels c0, c1;
  if (kGrey) {
    c0 = P::template grey<kHalf>(cur.y0, a0);
    c1 = P::template grey<kHalf>(cur.y1, a1);
  } else {
    const Contrib c = chroma<kHalf, kOdd, kSwap>(cur.u, cur.v);
    const Split l0 = luma<kHalf>(cur.y0), l1 = luma<kHalf>(cur.y1);
    c0 = {add(l0, c.r), add(l0, c.g), add(l0, c.b), a0};
    c1 = {add(l1, c.r), add(l1, c.g), add(l1, c.b), a1};
  }
  store_any<P, kHalf, kWide, kGrey>(cur.dst0, c0);
  store_any<P, kHalf, kWide, kGrey>(cur.dst1, c1);
}

inline void advance(YUVBlitCursor &cur, uint32_t n, uint32_t dst_bytes) {
  cur.y0 += n;
  cur.y1 += n;
  if (cur.a0) {
    cur.a0 += n;
    cur.a1 += n;
  }
  cur.u += n / 2;
  cur.v += n / 2;
  cur.dst0 += dst_bytes;
  cur.dst1 += dst_bytes;
}

// The last 4, 8 or 12 pixels: a 16-pixel step through buffers, so that nothing outside the
// run is read or written.
template <class P, bool kGrey, bool kWide, bool kOdd, bool kSwap>
inline void rest(YUVBlitCursor &cur, uint32_t n) {
  alignas(32) uint8_t y0[16] = {}, y1[16] = {}, a0[16] = {}, a1[16] = {}, u[16] = {}, v[16] = {};
  alignas(32) uint8_t d0[128], d1[128];
  const uint32_t chroma = n / 2 + (kOdd ? 1 : 0), bytes = n * P::bpp * (kWide ? 2 : 1);
  std::memcpy(y0, cur.y0, n);
  std::memcpy(y1, cur.y1, n);
  if (P::alpha && cur.a0) {
    std::memcpy(a0, cur.a0, n);
    std::memcpy(a1, cur.a1, n);
  }
  if (!kGrey) {
    std::memcpy(u, cur.u, chroma);
    std::memcpy(v, cur.v, chroma);
  }
  YUVBlitCursor b = cur;
  b.y0 = y0;
  b.y1 = y1;
  b.a0 = cur.a0 ? a0 : nullptr;
  b.a1 = cur.a0 ? a1 : nullptr;
  b.u = u;
  b.v = v;
  b.dst0 = d0;
  b.dst1 = d1;
  step<P, kGrey, kWide, kOdd, kSwap, true>(b);
  std::memcpy(cur.dst0, d0, bytes);
  std::memcpy(cur.dst1, d1, bytes);
  advance(cur, n, bytes);
}

template <class P, bool kGrey, bool kWide, bool kOdd, bool kSwap>
inline void run(YUVBlitCursor &cur, uint32_t n) {
  constexpr uint32_t out = P::bpp * (kWide ? 2 : 1);
  for (; n >= 32; n -= 32) {
    step<P, kGrey, kWide, kOdd, kSwap, false>(cur);
    advance(cur, 32, 32 * out);
  }
  if (n >= 16) {
    step<P, kGrey, kWide, kOdd, kSwap, true>(cur);
    advance(cur, 16, 16 * out);
    n -= 16;
  }
  if (n) rest<P, kGrey, kWide, kOdd, kSwap>(cur, n);
}

template <class P, bool kGrey, bool kWide, bool kOdd>
void main_loop(uint32_t units) {
  // Work on a local copy: the destination stores could alias the global cursor.
  YUVBlitCursor cur = yuv_cursor;
  // The chroma swap exchanges the tables' coefficients; the loops use them as constants.
  if (yuv_tables.CoefRedFromV == Coefficients<true>::red)
    run<P, kGrey, kWide, kOdd, true>(cur, 4u * units);
  else
    run<P, kGrey, kWide, kOdd, false>(cur, 4u * units);
  yuv_cursor = cur;
}

}  // namespace
}  // namespace yuv_avx2

// The six main loops of a family, in YUV_LOOP_* order.  The groups are the SSE2 loops', so
// that the driver hands both levels the same runs and they give the same pixels.
#define YUV_DEFINE_AVX2_LOOPS(name, P)                                                                 \
  extern const YUVBlitLoop yuv_avx2_##name##_loops[6];                                                 \
  const YUVBlitLoop yuv_avx2_##name##_loops[6] = {                                                     \
      {2, &yuv_avx2::main_loop<P, false, false, false>}, {2, &yuv_avx2::main_loop<P, false, false, true>}, \
      {3, &yuv_avx2::main_loop<P, true, false, false>},  {2, &yuv_avx2::main_loop<P, false, true, false>}, \
      {2, &yuv_avx2::main_loop<P, false, true, true>},   {3, &yuv_avx2::main_loop<P, true, true, false>}};

#endif
