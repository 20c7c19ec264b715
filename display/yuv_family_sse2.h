// The SIMD (SSE2) main loops of the RGB blitter families, as templates over a packer that
// stores eight pixels' channels.  Arithmetic: Y' = ((max(y - 16, 0) x 4) x 0x4A85) >> 16,
// the chroma contributions of the coefficient tables in 16-bit lanes, sums saturated to
// 0..255; 16-bit grey g = (max(y - 16, 0) x k) >> 16 times a replication word.
#ifndef ZUVO_DISPLAY_YUV_FAMILY_SSE2_H
#define ZUVO_DISPLAY_YUV_FAMILY_SSE2_H

#include <emmintrin.h>
#include <stdint.h>

#include <cstring>

#include "display/yuv_blit.h"
#include "display/yuv_tables.h"

namespace yuv_sse2 {

struct Channels {
  __m128i r, g, b, a;  // 16-bit lanes, 0..255 (grey: r holds the packed grey of 16-bit types)
};

inline __m128i load_bytes(const uint8_t *p, uint32_t n) {
  if (n == 8) return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p));
  uint64_t v = 0;
  std::memcpy(&v, p, n);
  return _mm_cvtsi64_si128(int64_t(v));
}

inline __m128i widen(__m128i bytes) { return _mm_unpacklo_epi8(bytes, _mm_setzero_si128()); }

inline __m128i clamp255(__m128i x) {
  const __m128i k = _mm_set1_epi16(0x7F00);
  return _mm_subs_epu16(_mm_adds_epi16(x, k), k);
}

// trunc(k x d / 32768) for d = sample - 128 in 16-bit lanes; |k| < 131072.
inline __m128i contribution(__m128i d, int32_t k) {
  const uint32_t mag = uint32_t(k < 0 ? -k : k);
  __m128i sign = _mm_srai_epi16(d, 15);
  const __m128i ad2 = _mm_slli_epi16(_mm_sub_epi16(_mm_xor_si128(d, sign), sign), 1);
  __m128i m = _mm_mulhi_epu16(ad2, _mm_set1_epi16(int16_t(mag & 0xFFFFu)));
  if (mag >= 0x10000u) m = _mm_add_epi16(m, ad2);
  if (k < 0) sign = _mm_xor_si128(sign, _mm_set1_epi16(-1));
  return _mm_sub_epi16(_mm_xor_si128(m, sign), sign);
}

// Spreads n / 2 (+1 for an odd start) chroma lanes over n pixel lanes.
template <bool kOdd>
inline __m128i spread(__m128i c) {
  const __m128i lo = _mm_unpacklo_epi16(c, c);
  if (!kOdd) return lo;
  return _mm_or_si128(_mm_srli_si128(lo, 2), _mm_slli_si128(_mm_unpackhi_epi16(c, c), 14));
}

inline __m128i luma(__m128i y16) {
  return _mm_mulhi_epu16(_mm_slli_epi16(_mm_subs_epu16(y16, _mm_set1_epi16(16)), 2),
                         _mm_set1_epi16(0x4A85));
}

struct Contrib {
  __m128i r, g, b;
};

template <bool kOdd>
inline Contrib chroma(const uint8_t *u, const uint8_t *v, uint32_t n) {
  const uint32_t m = n / 2 + (kOdd ? 1 : 0);
  const __m128i k128 = _mm_set1_epi16(128);
  const __m128i dv = _mm_sub_epi16(widen(load_bytes(v, m)), k128);
  const __m128i du = _mm_sub_epi16(widen(load_bytes(u, m)), k128);
  const YUVTables &t = yuv_tables;
  Contrib c;
  c.r = spread<kOdd>(contribution(dv, t.CoefRedFromV));
  c.g = spread<kOdd>(_mm_add_epi16(contribution(dv, t.CoefGreenFromV), contribution(du, t.CoefGreenFromU)));
  c.b = spread<kOdd>(contribution(du, t.CoefBlueFromU));
  return c;
}

inline Channels colour(__m128i y16, const Contrib &c, __m128i a16) {
  const __m128i l = luma(y16);
  return {clamp255(_mm_add_epi16(l, c.r)), clamp255(_mm_add_epi16(l, c.g)),
          clamp255(_mm_add_epi16(l, c.b)), a16};
}

inline Channels duplicate_lo(const Channels &c) {
  return {_mm_unpacklo_epi16(c.r, c.r), _mm_unpacklo_epi16(c.g, c.g), _mm_unpacklo_epi16(c.b, c.b),
          _mm_unpacklo_epi16(c.a, c.a)};
}
inline Channels duplicate_hi(const Channels &c) {
  return {_mm_unpackhi_epi16(c.r, c.r), _mm_unpackhi_epi16(c.g, c.g), _mm_unpackhi_epi16(c.b, c.b),
          _mm_unpackhi_epi16(c.a, c.a)};
}

// 24- and 32-bit packer.
template <uint32_t kBpp, bool kRgb, bool kAlpha>
struct PackRGB {
  static constexpr uint32_t bpp = kBpp;
  static constexpr bool alpha = kAlpha;
  static inline Channels grey(__m128i y16, __m128i a16) {
    const __m128i l = clamp255(luma(y16));
    return {l, l, l, a16};
  }
  static inline void store12(uint8_t *d, __m128i px) {
    const __m128i lo24 = _mm_set_epi32(0, 0x00FFFFFF, 0, 0x00FFFFFF);
    const __m128i hi24 = _mm_set_epi32(0x0000FFFF, static_cast<int>(0xFF000000u), 0x0000FFFF,
                                       static_cast<int>(0xFF000000u));
    const __m128i t = _mm_or_si128(_mm_and_si128(px, lo24), _mm_and_si128(_mm_srli_epi64(px, 8), hi24));
    const __m128i r = _mm_or_si128(_mm_and_si128(t, _mm_set_epi32(0, 0, -1, -1)),
                                   _mm_srli_si128(_mm_and_si128(t, _mm_set_epi32(-1, -1, 0, 0)), 2));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(d), r);
    const int32_t tail = _mm_cvtsi128_si32(_mm_srli_si128(r, 8));
    std::memcpy(d + 8, &tail, 4);
  }
  static inline void store(uint8_t *d, const Channels &c, uint32_t n) {
    const __m128i first = kRgb ? c.r : c.b, third = kRgb ? c.b : c.r;
    const __m128i lo = _mm_or_si128(first, _mm_slli_epi16(c.g, 8));
    const __m128i hi = kAlpha && kBpp == 4 ? _mm_or_si128(third, _mm_slli_epi16(c.a, 8)) : third;
    const __m128i p0 = _mm_unpacklo_epi16(lo, hi), p1 = _mm_unpackhi_epi16(lo, hi);
    if (kBpp == 4) {
      _mm_storeu_si128(reinterpret_cast<__m128i *>(d), p0);
      if (n == 8) _mm_storeu_si128(reinterpret_cast<__m128i *>(d + 16), p1);
    } else {
      store12(d, p0);
      if (n == 8) store12(d + 12, p1);
    }
  }
};

// 16-bit packer: kKind 0 the current 16-bit type's fields; 4444 and 5551 fixed layouts with
// alpha.
template <int kKind>
struct Pack16 {
  static constexpr uint32_t bpp = 2;
  static constexpr bool alpha = kKind != 0;
  static inline __m128i alpha_bits(__m128i a16) {
    if (kKind == 4444) return _mm_slli_epi16(_mm_srli_epi16(a16, 4), 12);
    if (kKind == 5551) return _mm_slli_epi16(_mm_srli_epi16(a16, 7), 15);
    return _mm_setzero_si128();
  }
  static inline Channels grey(__m128i y16, __m128i a16) {
    const YUVField16 &f = yuv_field16;
    const uint32_t scale = kKind == 4444 ? 4769 : kKind == 5551 ? 9538 : f.grey_scale;
    const uint32_t max = kKind == 4444 ? 15 : kKind == 5551 ? 31 : f.grey_max;
    const uint32_t word = kKind == 4444 ? 0x0111 : kKind == 5551 ? 0x0421 : f.grey_word;
    const __m128i sat = _mm_set1_epi16(int16_t(0x7FFF - max));
    __m128i g = _mm_mulhi_epu16(_mm_subs_epu16(y16, _mm_set1_epi16(16)), _mm_set1_epi16(int16_t(scale)));
    g = _mm_subs_epu16(_mm_adds_epi16(g, sat), sat);
    const __m128i px = _mm_or_si128(_mm_mullo_epi16(g, _mm_set1_epi16(int16_t(word))), alpha_bits(a16));
    return {px, px, px, a16};
  }
  static inline __m128i pack(const Channels &c) {
    if (kKind == 4444)
      return _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_srli_epi16(c.r, 4), 8),
                                       _mm_slli_epi16(_mm_srli_epi16(c.g, 4), 4)),
                          _mm_or_si128(_mm_srli_epi16(c.b, 4), alpha_bits(c.a)));
    if (kKind == 5551)
      return _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_srli_epi16(c.r, 3), 10),
                                       _mm_slli_epi16(_mm_srli_epi16(c.g, 3), 5)),
                          _mm_or_si128(_mm_srli_epi16(c.b, 3), alpha_bits(c.a)));
    const YUVField16 &f = yuv_field16;
    auto field = [](__m128i v, uint32_t drop, uint32_t pos) {
      return _mm_sll_epi16(_mm_srl_epi16(v, _mm_cvtsi32_si128(int(drop))), _mm_cvtsi32_si128(int(pos)));
    };
    return _mm_or_si128(_mm_or_si128(field(c.r, f.red_drop, f.red_pos), field(c.g, f.green_drop, f.green_pos)),
                        field(c.b, f.blue_drop, f.blue_pos));
  }
  static inline void store(uint8_t *d, const Channels &c, uint32_t n, bool is_grey) {
    const __m128i px = is_grey ? c.r : pack(c);
    if (n == 8) _mm_storeu_si128(reinterpret_cast<__m128i *>(d), px);
    else _mm_storel_epi64(reinterpret_cast<__m128i *>(d), px);
  }
};

template <class P>
inline void store_any(uint8_t *d, const Channels &c, uint32_t n, bool grey) {
  if constexpr (P::bpp == 2) P::store(d, c, n, grey);
  else P::store(d, c, n);
}

// Lanes 0..n-1 of channels c, written once or (kWide) each pixel twice.
template <class P, bool kWide>
inline uint8_t *emit(uint8_t *d, const Channels &c, uint32_t n, bool grey) {
  if (!kWide) {
    store_any<P>(d, c, n, grey);
    return d + n * P::bpp;
  }
  store_any<P>(d, duplicate_lo(c), 8, grey);
  if (n == 8) store_any<P>(d + 8 * P::bpp, duplicate_hi(c), 8, grey);
  return d + 2 * n * P::bpp;
}

template <class P, bool kGrey, bool kWide, bool kOdd>
inline void step(uint32_t n) {
  YUVBlitCursor &cur = yuv_cursor;
  const __m128i y0 = widen(load_bytes(cur.y0, n)), y1 = widen(load_bytes(cur.y1, n));
  __m128i a0 = _mm_setzero_si128(), a1 = a0;
  if (P::alpha && cur.a0) {
    a0 = widen(load_bytes(cur.a0, n));
    a1 = widen(load_bytes(cur.a1, n));
  }
  Channels c0, c1;
  if (kGrey) {
    c0 = P::grey(y0, a0);
    c1 = P::grey(y1, a1);
  } else {
    const Contrib k = chroma<kOdd>(cur.u, cur.v, n);
    c0 = colour(y0, k, a0);
    c1 = colour(y1, k, a1);
    cur.u += n / 2;
    cur.v += n / 2;
  }
  if (kGrey) {
    cur.u += n / 2;
    cur.v += n / 2;
  }
  cur.dst0 = emit<P, kWide>(cur.dst0, c0, n, kGrey);
  cur.dst1 = emit<P, kWide>(cur.dst1, c1, n, kGrey);
  cur.y0 += n;
  cur.y1 += n;
  if (cur.a0) {
    cur.a0 += n;
    cur.a1 += n;
  }
}

template <class P, bool kGrey, bool kWide, bool kOdd>
void main_loop(uint32_t units) {
  uint32_t n = 4u * units;
  for (; n >= 8; n -= 8) step<P, kGrey, kWide, kOdd>(8);
  if (n) step<P, kGrey, kWide, kOdd>(4);
}

}  // namespace yuv_sse2

#define YUV_DEFINE_SSE2_LOOPS(name, P)                                                              \
  void yuv_sse2_##name##_colour_even(uint32_t n) { yuv_sse2::main_loop<P, false, false, false>(n); } \
  void yuv_sse2_##name##_colour_odd(uint32_t n) { yuv_sse2::main_loop<P, false, false, true>(n); }   \
  void yuv_sse2_##name##_grey(uint32_t n) { yuv_sse2::main_loop<P, true, false, false>(n); }         \
  void yuv_sse2_##name##_wide_even(uint32_t n) { yuv_sse2::main_loop<P, false, true, false>(n); }    \
  void yuv_sse2_##name##_wide_odd(uint32_t n) { yuv_sse2::main_loop<P, false, true, true>(n); }      \
  void yuv_sse2_##name##_grey_wide(uint32_t n) { yuv_sse2::main_loop<P, true, true, false>(n); }

#endif
