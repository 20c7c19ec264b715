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

// Holds eight pixels per vector, one per 16-bit lane, passed from colour or a packer's grey to the
// packer's store.
struct Channels {
  __m128i r, g, b, a;  // 16-bit lanes, 0..255 (grey: r holds the packed grey of 16-bit types)
};

// Reads exactly kN bytes into the low lanes and zeroes the rest; chroma counts of 2, 3 and 5 take
// the general copy through a 64-bit word.
template <uint32_t kN>
inline __m128i load_bytes(const uint8_t *p) {
  if constexpr (kN == 8) return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p));
  else if constexpr (kN == 4) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
  } else {
    uint64_t v = 0;
    std::memcpy(&v, p, kN);
    return _mm_cvtsi64_si128(int64_t(v));
  }
}

inline __m128i widen(__m128i bytes) { return _mm_unpacklo_epi8(bytes, _mm_setzero_si128()); }

// Two saturating steps clamp to 0..255: adding 0x7F00 pins values above 255 at 0x7FFF, and the
// unsigned subtraction floors negatives at 0, so 300 gives 255 and -10 gives 0; inputs below
// -32512 would wrap.
inline __m128i clamp255(__m128i x) {
  const __m128i k = _mm_set1_epi16(0x7F00);
  return _mm_subs_epu16(_mm_adds_epi16(x, k), k);
}

// The same with the coefficient known at compile time: a = 2d, and the floor of the signed
// high product corrected to truncation (k x d is never a multiple of 32768 unless d = 0).
template <int32_t kK>
inline __m128i contribution_k(__m128i d, __m128i a) {
  static_assert(kK > -32768 && kK < 98304, "coefficient outside the 16-bit forms");
  // A negative coefficient gives a product of the opposite sign to d, so the floor falls one short
  // of truncation exactly when d > 0, where the compare yields -1.
  if constexpr (kK < 0) {
    const __m128i floor = _mm_mulhi_epi16(a, _mm_set1_epi16(int16_t(kK)));
    return _mm_sub_epi16(floor, _mm_cmpgt_epi16(d, _mm_setzero_si128()));
  } else {
    __m128i floor;
    // Coefficients of 32768 and above no longer fit a signed lane, so the high product is taken
    // with kK - 65536 and a is added back.
    if constexpr (kK < 32768) floor = _mm_mulhi_epi16(a, _mm_set1_epi16(int16_t(kK)));
    else floor = _mm_add_epi16(_mm_mulhi_epi16(a, _mm_set1_epi16(int16_t(kK - 65536))), a);
    // Example: kK = 66120, d = -100, a = -200; the high product with 584 is -2, adding a gives
    // -202 = floor(-201.8), and subtracting d >> 15 = -1 leaves the truncated -201.
    return _mm_sub_epi16(floor, _mm_srai_epi16(d, 15));
  }
}

// Spreads n / 2 (+1 for an odd start) chroma lanes over n pixel lanes.
template <bool kOdd>
inline __m128i spread(__m128i c) {
  // Doubling the lanes gives c0 c0 c1 c1 c2 c2 c3 c3, one value per pixel for an even start.
  const __m128i lo = _mm_unpacklo_epi16(c, c);
  if (!kOdd) return lo;
  // For an odd start the first pixel is the second of its pair, so dropping lane 0 and moving c4
  // into lane 7 gives c0 c1 c1 c2 c2 c3 c3 c4.
  return _mm_or_si128(_mm_srli_si128(lo, 2), _mm_slli_si128(_mm_unpackhi_epi16(c, c), 14));
}

// y below 16 saturates to 0; y = 235 gives (219 x 4 x 19077) >> 16 = 254, and y = 255 gives 278,
// which the callers clamp.
inline __m128i luma(__m128i y16) {
  return _mm_mulhi_epu16(_mm_slli_epi16(_mm_subs_epu16(y16, _mm_set1_epi16(16)), 2),
                         _mm_set1_epi16(0x4A85));
}

struct Contrib {
  __m128i r, g, b;
};

// The coefficients behind the chroma tables, unswapped or swapped.
template <bool kSwap>
struct Coefficients {
  // main_loop compares yuv_tables.CoefRedFromV with the swapped red value to pick which set is
  // compiled in.
  static constexpr int32_t red = kSwap ? 66120 : 52291, blue = kSwap ? 52291 : 66120;
  static constexpr int32_t green_v = kSwap ? -12827 : -26656, green_u = kSwap ? -26656 : -12827;
};

template <bool kOdd, uint32_t kN, bool kSwap>
inline Contrib chroma(const uint8_t *u, const uint8_t *v) {
  using K = Coefficients<kSwap>;
  // Eight pixels from an odd x cover chroma samples 0..4, so m is 5; four pixels cover 0..2, so m
  // is 3.
  constexpr uint32_t m = kN / 2 + (kOdd ? 1 : 0);
  const __m128i k128 = _mm_set1_epi16(128);
  const __m128i dv = _mm_sub_epi16(widen(load_bytes<m>(v)), k128);
  const __m128i du = _mm_sub_epi16(widen(load_bytes<m>(u)), k128);
  // d lies in -128..127, so a = 2d stays in -256..254, the range contribution_k works with.
  const __m128i av = _mm_add_epi16(dv, dv), au = _mm_add_epi16(du, du);
  Contrib c;
  c.r = spread<kOdd>(contribution_k<K::red>(dv, av));
  // Each green term is truncated on its own before the two are added.
  c.g = spread<kOdd>(_mm_add_epi16(contribution_k<K::green_v>(dv, av), contribution_k<K::green_u>(du, au)));
  c.b = spread<kOdd>(contribution_k<K::blue>(du, au));
  return c;
}

inline Channels colour(__m128i y16, const Contrib &c, __m128i a16) {
  const __m128i l = luma(y16);
  return {clamp255(_mm_add_epi16(l, c.r)), clamp255(_mm_add_epi16(l, c.g)),
          clamp255(_mm_add_epi16(l, c.b)), a16};
}

// For wide output each of lanes 0..3 is doubled into eight lanes, so one store writes source
// pixels 0..3 twice each.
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
  static constexpr bool rgb = kRgb;
  static inline Channels grey(__m128i y16, __m128i a16) {
    const __m128i l = clamp255(luma(y16));
    return {l, l, l, a16};
  }
  // Packs four 4-byte pixels into 12 bytes: each 64-bit half moves its second pixel down one byte
  // to give six bytes, then the upper half moves down two bytes to bytes 6..11; byte 3 of each
  // pixel is dropped.
  static inline void store12(uint8_t *d, __m128i px) {
    const __m128i lo24 = _mm_set_epi32(0, 0x00FFFFFF, 0, 0x00FFFFFF);
    const __m128i hi24 = _mm_set_epi32(0x0000FFFF, static_cast<int>(0xFF000000u), 0x0000FFFF,
                                       static_cast<int>(0xFF000000u));
    const __m128i t = _mm_or_si128(_mm_and_si128(px, lo24), _mm_and_si128(_mm_srli_epi64(px, 8), hi24));
    const __m128i r = _mm_or_si128(_mm_and_si128(t, _mm_set_epi32(0, 0, -1, -1)),
                                   _mm_srli_si128(_mm_and_si128(t, _mm_set_epi32(-1, -1, 0, 0)), 2));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(d), r);
    // The last four bytes go out separately so nothing past byte 11 is written.
    const int32_t tail = _mm_cvtsi128_si32(_mm_srli_si128(r, 8));
    std::memcpy(d + 8, &tail, 4);
  }
  static inline void store(uint8_t *d, const Channels &c, uint32_t n) {
    const __m128i first = kRgb ? c.r : c.b, third = kRgb ? c.b : c.r;
    // Channels are below 256, so OR with a channel shifted by 8 forms byte pairs, and the 16-bit
    // unpacks give each pixel first, g, third, then alpha or 0.
    const __m128i lo = _mm_or_si128(first, _mm_slli_epi16(c.g, 8));
    const __m128i hi = kAlpha && kBpp == 4 ? _mm_or_si128(third, _mm_slli_epi16(c.a, 8)) : third;
    const __m128i p0 = _mm_unpacklo_epi16(lo, hi), p1 = _mm_unpackhi_epi16(lo, hi);
    // 32-bit output writes 16 or 32 bytes, and 24-bit output writes 12 or 24.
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
    // a = 200 gives 12 << 12 = 0xC000 for 4444 and 1 << 15 for 5551.
    if (kKind == 4444) return _mm_slli_epi16(_mm_srli_epi16(a16, 4), 12);
    if (kKind == 5551) return _mm_slli_epi16(_mm_srli_epi16(a16, 7), 15);
    return _mm_setzero_si128();
  }
  static inline Channels grey(__m128i y16, __m128i a16) {
    const YUVField16 &f = yuv_field16;
    const uint32_t scale = kKind == 4444 ? 4769 : kKind == 5551 ? 9538 : f.grey_scale;
    const uint32_t max = kKind == 4444 ? 15 : kKind == 5551 ? 31 : f.grey_max;
    // Multiplying g by a word with a 1 at each field's low bit copies it into every field: 0x0111
    // sets nibbles 0..2 and 0x0421 sets bits 0, 5 and 10, the positions pack uses.
    const uint32_t word = kKind == 4444 ? 0x0111 : kKind == 5551 ? 0x0421 : f.grey_word;
    const __m128i sat = _mm_set1_epi16(int16_t(0x7FFF - max));
    __m128i g = _mm_mulhi_epu16(_mm_subs_epu16(y16, _mm_set1_epi16(16)), _mm_set1_epi16(int16_t(scale)));
    // g can exceed max (y = 255 with scale 4769 gives 17); adding 0x7FFF - max saturates, and
    // subtracting it back leaves max, here 15.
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
    // The current type's drops and positions come from yuv_field16 at run time, so the shifts take
    // register counts: each channel loses its low bits, then moves to its field.
    auto field = [](__m128i v, uint32_t drop, uint32_t pos) {
      return _mm_sll_epi16(_mm_srl_epi16(v, _mm_cvtsi32_si128(int(drop))), _mm_cvtsi32_si128(int(pos)));
    };
    return _mm_or_si128(_mm_or_si128(field(c.r, f.red_drop, f.red_pos), field(c.g, f.green_drop, f.green_pos)),
                        field(c.b, f.blue_drop, f.blue_pos));
  }
  static inline void store(uint8_t *d, const Channels &c, uint32_t n, bool is_grey) {
    // Grey skips pack because its words are already built; eight pixels take 16 bytes and four
    // take 8.
    const __m128i px = is_grey ? c.r : pack(c);
    if (n == 8) _mm_storeu_si128(reinterpret_cast<__m128i *>(d), px);
    else _mm_storel_epi64(reinterpret_cast<__m128i *>(d), px);
  }
};

template <class P>
inline void store_any(uint8_t *d, const Channels &c, uint32_t n, bool grey) {
  // if constexpr keeps the call with the grey flag from being instantiated for the 24- and 32-bit
  // packers, whose store lacks that parameter.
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
  // Wide output always stores eight lanes, even for n = 4, where the doubled lanes 0..3 make up
  // the whole step.
  store_any<P>(d, duplicate_lo(c), 8, grey);
  if (n == 8) store_any<P>(d + 8 * P::bpp, duplicate_hi(c), 8, grey);
  return d + 2 * n * P::bpp;
}

template <class P, bool kGrey, bool kWide, bool kOdd, uint32_t kN, bool kSwap>
inline void step(YUVBlitCursor &cur) {
  const __m128i y0 = widen(load_bytes<kN>(cur.y0)), y1 = widen(load_bytes<kN>(cur.y1));
  __m128i a0 = _mm_setzero_si128(), a1 = a0;
  // Alpha is read only when the packer carries it and the first row has an alpha plane, and a1 is
  // then loaded as well.
  if (P::alpha && cur.a0) {
    a0 = widen(load_bytes<kN>(cur.a0));
    a1 = widen(load_bytes<kN>(cur.a1));
  }
  Channels c0, c1;
  if (kGrey) {
    c0 = P::grey(y0, a0);
    c1 = P::grey(y1, a1);
  } else {
    const Contrib c = chroma<kOdd, kN, kSwap>(cur.u, cur.v);
    c0 = colour(y0, c, a0);
    c1 = colour(y1, c, a1);
  }
  // Chroma advances kN / 2 even for an odd start, so the next step starts odd again and again
  // loads the extra sample.
  cur.u += kN / 2;
  cur.v += kN / 2;
  cur.dst0 = emit<P, kWide>(cur.dst0, c0, kN, kGrey);
  cur.dst1 = emit<P, kWide>(cur.dst1, c1, kN, kGrey);
  cur.y0 += kN;
  cur.y1 += kN;
  if (cur.a0) {
    cur.a0 += kN;
    cur.a1 += kN;
  }
}

// Sixteen pixels of both rows for the 32-bit packers, starting on an even source x: the
// chroma contributions of eight samples at once, channels clamped while packing to bytes.
template <class P, bool kWide, bool kSwap>
inline void step16_32(YUVBlitCursor &cur) {
  constexpr int32_t kRed = Coefficients<kSwap>::red, kBlue = Coefficients<kSwap>::blue;
  constexpr int32_t kGreenV = Coefficients<kSwap>::green_v, kGreenU = Coefficients<kSwap>::green_u;
  const __m128i zero = _mm_setzero_si128(), k128 = _mm_set1_epi16(128);
  const __m128i dv = _mm_sub_epi16(_mm_unpacklo_epi8(load_bytes<8>(cur.v), zero), k128);
  const __m128i du = _mm_sub_epi16(_mm_unpacklo_epi8(load_bytes<8>(cur.u), zero), k128);
  const __m128i av = _mm_add_epi16(dv, dv), au = _mm_add_epi16(du, du);
  const __m128i cr = contribution_k<kRed>(dv, av), cb = contribution_k<kBlue>(du, au);
  const __m128i cg = _mm_add_epi16(contribution_k<kGreenV>(dv, av), contribution_k<kGreenU>(du, au));
  // Eight chroma samples serve sixteen pixels: doubling splits each contribution into a half for
  // pixels 0..7 and a half for pixels 8..15.
  const __m128i crl = _mm_unpacklo_epi16(cr, cr), crh = _mm_unpackhi_epi16(cr, cr);
  const __m128i cgl = _mm_unpacklo_epi16(cg, cg), cgh = _mm_unpackhi_epi16(cg, cg);
  const __m128i cbl = _mm_unpacklo_epi16(cb, cb), cbh = _mm_unpackhi_epi16(cb, cb);
  const __m128i scale = _mm_set1_epi16(0x4A85), sixteen = _mm_set1_epi8(16);
  auto row = [&](const uint8_t *yp, const uint8_t *ap, uint8_t *d) {
    const __m128i y = _mm_subs_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(yp)), sixteen);
    const __m128i yl = _mm_mulhi_epu16(_mm_slli_epi16(_mm_unpacklo_epi8(y, zero), 2), scale);
    const __m128i yh = _mm_mulhi_epu16(_mm_slli_epi16(_mm_unpackhi_epi8(y, zero), 2), scale);
    // _mm_packus_epi16 clamps to 0..255 while narrowing, taking the place of clamp255.
    const __m128i r = _mm_packus_epi16(_mm_add_epi16(yl, crl), _mm_add_epi16(yh, crh));
    const __m128i g = _mm_packus_epi16(_mm_add_epi16(yl, cgl), _mm_add_epi16(yh, cgh));
    const __m128i b = _mm_packus_epi16(_mm_add_epi16(yl, cbl), _mm_add_epi16(yh, cbh));
    const __m128i a = (P::alpha && ap) ? _mm_loadu_si128(reinterpret_cast<const __m128i *>(ap)) : zero;
    const __m128i first = P::rgb ? r : b, third = P::rgb ? b : r;
    const __m128i lo = _mm_unpacklo_epi8(first, g), hi = _mm_unpackhi_epi8(first, g);
    // Byte unpacks pair first with g and third with alpha or 0, then 16-bit unpacks give four
    // vectors of four pixels in order.
    const __m128i lo2 = _mm_unpacklo_epi8(third, a), hi2 = _mm_unpackhi_epi8(third, a);
    const __m128i px[4] = {_mm_unpacklo_epi16(lo, lo2), _mm_unpackhi_epi16(lo, lo2), _mm_unpacklo_epi16(hi, hi2),
                           _mm_unpackhi_epi16(hi, hi2)};
    __m128i *out = reinterpret_cast<__m128i *>(d);
    for (int i = 0; i < 4; ++i) {
      if (kWide) {
        _mm_storeu_si128(out + 2 * i, _mm_unpacklo_epi32(px[i], px[i]));
        _mm_storeu_si128(out + 2 * i + 1, _mm_unpackhi_epi32(px[i], px[i]));
      } else {
        _mm_storeu_si128(out + i, px[i]);
      }
    }
  };
  row(cur.y0, cur.a0, cur.dst0);
  row(cur.y1, cur.a1, cur.dst1);
  cur.u += 8;
  cur.v += 8;
  cur.y0 += 16;
  cur.y1 += 16;
  if (cur.a0) {
    cur.a0 += 16;
    cur.a1 += 16;
  }
  // Sixteen 4-byte pixels take 64 bytes, or 128 when each is written twice.
  cur.dst0 += 64 * (kWide ? 2 : 1);
  cur.dst1 += 64 * (kWide ? 2 : 1);
}

template <class P, bool kGrey, bool kWide, bool kOdd, bool kSwap>
inline void run(YUVBlitCursor &cur, uint32_t n) {
  // The 16-pixel step needs 32-bit colour output and an even start; n = 28 then runs 16 + 8 + 4,
  // while the other loops run 8 + 8 + 8 + 4.
  if constexpr (P::bpp == 4 && !kGrey && !kOdd)
    for (; n >= 16; n -= 16) step16_32<P, kWide, kSwap>(cur);
  for (; n >= 8; n -= 8) step<P, kGrey, kWide, kOdd, 8, kSwap>(cur);
  if (n) step<P, kGrey, kWide, kOdd, 4, kSwap>(cur);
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
  // The global cursor receives the advanced pointers only here.
  yuv_cursor = cur;
}

}  // namespace yuv_sse2

// The six main loops of a family, in YUV_LOOP_* order (the grey loops take eight pixels a step).
#define YUV_DEFINE_SSE2_LOOPS(name, P)                                                                 \
  extern const YUVBlitLoop yuv_sse2_##name##_loops[6];                                                 \
  const YUVBlitLoop yuv_sse2_##name##_loops[6] = {                                                     \
      {2, &yuv_sse2::main_loop<P, false, false, false>}, {2, &yuv_sse2::main_loop<P, false, false, true>}, \
      {3, &yuv_sse2::main_loop<P, true, false, false>},  {2, &yuv_sse2::main_loop<P, false, true, false>}, \
      {2, &yuv_sse2::main_loop<P, false, true, true>},   {3, &yuv_sse2::main_loop<P, true, true, false>}};

#endif
