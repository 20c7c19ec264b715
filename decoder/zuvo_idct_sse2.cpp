// SSE2 inverse DCT: the block as eight rows of two registers (columns 0-3 and 4-7) of 32-bit
// lanes.  The column pass runs on four columns at once; the row pass on four rows at once
// after a transpose, and a second transpose brings the results back into rows.
#include <emmintrin.h>

#include "decoder/zuvo_idct_dsp.h"
#include "decoder/zuvo_idct_pass.h"

namespace {

// Low 32 bits of each lane's product, as the portable form's unsigned multiply.
inline __m128i MulLo(__m128i a, __m128i b) {
  const __m128i even = _mm_mul_epu32(a, b);
  const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
  return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                            _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

struct Ops {
  static __m128i Add(__m128i a, __m128i b) { return _mm_add_epi32(a, b); }
  static __m128i Sub(__m128i a, __m128i b) { return _mm_sub_epi32(a, b); }
  static __m128i MulShift(__m128i a, int32_t k) { return _mm_srai_epi32(MulLo(a, _mm_set1_epi32(k)), 11); }
};

inline void Transpose4(__m128i &r0, __m128i &r1, __m128i &r2, __m128i &r3) {
  const __m128i t0 = _mm_unpacklo_epi32(r0, r1), t1 = _mm_unpacklo_epi32(r2, r3);
  const __m128i t2 = _mm_unpackhi_epi32(r0, r1), t3 = _mm_unpackhi_epi32(r2, r3);
  r0 = _mm_unpacklo_epi64(t0, t1);
  r1 = _mm_unpackhi_epi64(t0, t1);
  r2 = _mm_unpacklo_epi64(t2, t3);
  r3 = _mm_unpackhi_epi64(t2, t3);
}

// The 64 results, as two bytes registers per row pair: rows[k] holds rows 2k and 2k+1, each the
// low 8 bits of its results.
void Samples(const int16_t coef[64], const uint32_t table[64], __m128i rows[4]) {
  __m128i lo[8], hi[8];
  for (int i = 0; i < 8; i++) {
    const __m128i c = _mm_loadu_si128((const __m128i *)(coef + 8 * i));
    const __m128i cl = _mm_srai_epi32(_mm_unpacklo_epi16(c, c), 16), ch = _mm_srai_epi32(_mm_unpackhi_epi16(c, c), 16);
    lo[i] = _mm_srai_epi32(MulLo(cl, _mm_loadu_si128((const __m128i *)(table + 8 * i))), 11);
    hi[i] = _mm_srai_epi32(MulLo(ch, _mm_loadu_si128((const __m128i *)(table + 8 * i + 4))), 11);
  }
  ZuvoIdctPass<Ops>(lo);
  ZuvoIdctPass<Ops>(hi);
  const __m128i round = _mm_set1_epi32(127), low8 = _mm_set1_epi32(0xFF);
  for (int half = 0; half < 2; half++) {
    // Rows 4*half .. 4*half+3 as eight column registers, then the row pass on them.
    __m128i *l = lo + 4 * half, *h = hi + 4 * half;
    Transpose4(l[0], l[1], l[2], l[3]);
    Transpose4(h[0], h[1], h[2], h[3]);
    __m128i v[8] = {l[0], l[1], l[2], l[3], h[0], h[1], h[2], h[3]};
    ZuvoIdctPass<Ops>(v);
    for (int k = 0; k < 8; k++) v[k] = _mm_and_si128(_mm_srai_epi32(_mm_add_epi32(v[k], round), 8), low8);
    Transpose4(v[0], v[1], v[2], v[3]);
    Transpose4(v[4], v[5], v[6], v[7]);
    // v[i] and v[4 + i] are row 4*half + i, columns 0-3 and 4-7; every lane is 0..255.
    for (int i = 0; i < 4; i += 2) {
      const __m128i a = _mm_packs_epi32(v[i], v[4 + i]), b = _mm_packs_epi32(v[i + 1], v[5 + i]);
      rows[2 * half + i / 2] = _mm_packus_epi16(a, b);
    }
  }
}

inline __m128i LoadRows(const uint8_t *p, uint32_t pitch) {
  return _mm_unpacklo_epi64(_mm_loadl_epi64((const __m128i *)p), _mm_loadl_epi64((const __m128i *)(p + pitch)));
}
inline void StoreRows(uint8_t *out, uint32_t pitch, __m128i v) {
  _mm_storel_epi64((__m128i *)out, v);
  _mm_storel_epi64((__m128i *)(out + pitch), _mm_srli_si128(v, 8));
}

void Put(const int16_t coef[64], const uint32_t table[64], uint8_t *out, uint32_t pitch) {
  __m128i rows[4];
  Samples(coef, table, rows);
  for (int k = 0; k < 4; k++) StoreRows(out + (size_t)2 * k * pitch, pitch, rows[k]);
}

void Add(const int16_t coef[64], const uint32_t table[64], uint8_t *out, uint32_t pitch, const uint8_t *pred,
         uint32_t predPitch) {
  __m128i rows[4];
  Samples(coef, table, rows);
  for (int k = 0; k < 4; k++) {
    const __m128i p = LoadRows(pred + (size_t)2 * k * predPitch, predPitch);
    StoreRows(out + (size_t)2 * k * pitch, pitch, _mm_add_epi8(rows[k], p));
  }
}

}  // namespace

extern "C" void ZuvoIdctDspInitSse2(ZuvoIdctDsp *dsp) {
  dsp->put = Put;
  dsp->add = Add;
}
