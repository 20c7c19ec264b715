// SSE2 inverse DCT: the block as eight rows of two registers (columns 0-3 and 4-7) of 32-bit
// lanes.  The column pass runs on four columns at once; the row pass on four rows at once
// after a transpose, and a second transpose brings the results back into rows.
#include <emmintrin.h>

#include "decoder/zuvo_idct_dsp.h"
#include "decoder/zuvo_idct_pass.h"
#include "decoder/zuvo_lanes_sse2.h"

namespace {

// The inverse transform's products are all taken >> 11.
struct Ops : ZuvoLanesSse2 {
  static __m128i MulShift(__m128i a, int32_t k) { return ZuvoLanesSse2::MulShift(a, k, 11); }
  static __m128i Load(const int16_t coef[64], const uint32_t table[64], int i, int h) {
    const __m128i c = _mm_loadl_epi64((const __m128i *)(coef + 8 * i + 4 * h));
    const __m128i wide = _mm_srai_epi32(_mm_unpacklo_epi16(c, c), 16);
    return _mm_srai_epi32(ZuvoMulLoSse2(wide, _mm_loadu_si128((const __m128i *)(table + 8 * i + 4 * h))), 11);
  }
  static __m128i Sample(__m128i v) {
    return _mm_and_si128(_mm_srai_epi32(_mm_add_epi32(v, _mm_set1_epi32(127)), 8), _mm_set1_epi32(0xFF));
  }
};

// The 64 samples as bytes: rows[k] holds rows 2k and 2k+1.
__attribute__((always_inline)) inline void Samples(const int16_t coef[64], const uint32_t table[64],
                                                   __m128i rows[4]) {
  __m128i m[2][8];
  ZuvoIdctSamples<Ops>(coef, table, m);
  // m[0][i] and m[1][i] are row i, columns 0-3 and 4-7; every lane is 0..255.
#pragma GCC unroll 4
  for (int k = 0; k < 4; k++) {
    const __m128i a = _mm_packs_epi32(m[0][2 * k], m[1][2 * k]), b = _mm_packs_epi32(m[0][2 * k + 1], m[1][2 * k + 1]);
    rows[k] = _mm_packus_epi16(a, b);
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
#pragma GCC unroll 4
  for (int k = 0; k < 4; k++) StoreRows(out + (size_t)2 * k * pitch, pitch, rows[k]);
}

void Add(const int16_t coef[64], const uint32_t table[64], uint8_t *out, uint32_t pitch, const uint8_t *pred,
         uint32_t predPitch) {
  __m128i rows[4];
  Samples(coef, table, rows);
#pragma GCC unroll 4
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
