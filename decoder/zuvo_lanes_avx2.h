/* Lane helpers of the AVX2 block kernels (internal, C++ only; for files built for AVX2). */
#ifndef ZUVO_DECODER_LANES_AVX2_H
#define ZUVO_DECODER_LANES_AVX2_H

#include <immintrin.h>
#include <stdint.h>

/* An 8x8 block of 32-bit lanes transposed in place: r[i] is row i. */
__attribute__((always_inline)) static inline void ZuvoTranspose8x8Avx2(__m256i r[8]) {
  __m256i t[8], u[8];
#pragma GCC unroll 4
  for (int k = 0; k < 4; k++) {
    t[2 * k] = _mm256_unpacklo_epi32(r[2 * k], r[2 * k + 1]);
    t[2 * k + 1] = _mm256_unpackhi_epi32(r[2 * k], r[2 * k + 1]);
  }
  // Within each 128-bit half, u[c] and u[4 + c] hold column c of rows 0-3 and of rows 4-7.
#pragma GCC unroll 2
  for (int k = 0; k < 2; k++) {
    u[4 * k] = _mm256_unpacklo_epi64(t[4 * k], t[4 * k + 2]);
    u[4 * k + 1] = _mm256_unpackhi_epi64(t[4 * k], t[4 * k + 2]);
    u[4 * k + 2] = _mm256_unpacklo_epi64(t[4 * k + 1], t[4 * k + 3]);
    u[4 * k + 3] = _mm256_unpackhi_epi64(t[4 * k + 1], t[4 * k + 3]);
  }
#pragma GCC unroll 4
  for (int c = 0; c < 4; c++) {
    r[c] = _mm256_permute2x128_si256(u[c], u[4 + c], 0x20);
    r[4 + c] = _mm256_permute2x128_si256(u[c], u[4 + c], 0x31);
  }
}

/* 32-bit lane arithmetic of the 8x8 block passes: a row is one register of eight lanes.
 * A kernel's own lane set adds its loads and stores to these. */
struct ZuvoLanesAvx2 {
  typedef __m256i V;
  static constexpr int kHalves = 1;
  static __m256i Add(__m256i a, __m256i b) { return _mm256_add_epi32(a, b); }
  static __m256i Sub(__m256i a, __m256i b) { return _mm256_sub_epi32(a, b); }
  static __m256i MulShift(__m256i a, int32_t k, int s) { return _mm256_srai_epi32(_mm256_mullo_epi32(a, _mm256_set1_epi32(k)), s); }
  __attribute__((always_inline)) static void Transpose(__m256i m[1][8]) { ZuvoTranspose8x8Avx2(m[0]); }
};

#endif
