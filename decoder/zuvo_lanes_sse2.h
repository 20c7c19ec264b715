/* Lane helpers of the SSE2 block kernels (internal, C++ only). */
#ifndef ZUVO_DECODER_LANES_SSE2_H
#define ZUVO_DECODER_LANES_SSE2_H

#include <emmintrin.h>
#include <stdint.h>

/* Low 32 bits of each lane's product (the same signed or unsigned). */
static inline __m128i ZuvoMulLoSse2(__m128i a, __m128i b) {
  const __m128i even = _mm_mul_epu32(a, b);
  const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
  return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                            _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

static inline void ZuvoTranspose4x4Sse2(__m128i &r0, __m128i &r1, __m128i &r2, __m128i &r3) {
  const __m128i t0 = _mm_unpacklo_epi32(r0, r1), t1 = _mm_unpacklo_epi32(r2, r3);
  const __m128i t2 = _mm_unpackhi_epi32(r0, r1), t3 = _mm_unpackhi_epi32(r2, r3);
  r0 = _mm_unpacklo_epi64(t0, t1);
  r1 = _mm_unpackhi_epi64(t0, t1);
  r2 = _mm_unpacklo_epi64(t2, t3);
  r3 = _mm_unpackhi_epi64(t2, t3);
}

/* An 8x8 block of 32-bit lanes transposed in place: m[h][i] is row i, columns 4h .. 4h + 3.
 * The four 4x4 tiles are transposed; the two off the diagonal change places. */
static inline void ZuvoTranspose8x8Sse2(__m128i m[2][8]) {
  ZuvoTranspose4x4Sse2(m[0][0], m[0][1], m[0][2], m[0][3]);
  ZuvoTranspose4x4Sse2(m[1][4], m[1][5], m[1][6], m[1][7]);
  ZuvoTranspose4x4Sse2(m[0][4], m[0][5], m[0][6], m[0][7]);
  ZuvoTranspose4x4Sse2(m[1][0], m[1][1], m[1][2], m[1][3]);
#pragma GCC unroll 4
  for (int k = 0; k < 4; k++) {
    const __m128i t = m[0][4 + k];
    m[0][4 + k] = m[1][k];
    m[1][k] = t;
  }
}

/* 32-bit lane arithmetic of the 8x8 block passes: a row is kHalves registers of four lanes.
 * A kernel's own lane set adds its loads and stores to these. */
struct ZuvoLanesSse2 {
  typedef __m128i V;
  static constexpr int kHalves = 2;
  static __m128i Add(__m128i a, __m128i b) { return _mm_add_epi32(a, b); }
  static __m128i Sub(__m128i a, __m128i b) { return _mm_sub_epi32(a, b); }
  static __m128i MulShift(__m128i a, int32_t k, int s) { return _mm_srai_epi32(ZuvoMulLoSse2(a, _mm_set1_epi32(k)), s); }
  static void Transpose(__m128i m[2][8]) { ZuvoTranspose8x8Sse2(m); }
};

#endif
