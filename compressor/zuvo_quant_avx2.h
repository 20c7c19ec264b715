/* The AVX2 quantiser over registers (internal, C++; for files built for AVX2): the 64-bit
 * products of four coefficients at a time. */
#ifndef ZUVO_COMPRESSOR_QUANT_AVX2_H
#define ZUVO_COMPRESSOR_QUANT_AVX2_H

#include <immintrin.h>
#include <stdint.h>

/* The low 16 bits of (c * m + 2^29 - 1) >> 30 for the even 32-bit elements of c and m, in the
 * low half of each 64-bit lane: signed products, the multipliers being below 2^31. */
__attribute__((always_inline)) static inline __m256i ZuvoQuantEvenAvx2(__m256i c, __m256i m) {
  return _mm256_srli_epi64(_mm256_add_epi64(_mm256_mul_epi32(c, m), _mm256_set1_epi64x(0x1FFFFFFF)), 30);
}

/* Eight quantised values as 32-bit elements holding their low 16 bits. */
__attribute__((always_inline)) static inline __m256i ZuvoQuantEightAvx2(const int32_t *coef, const uint32_t *multiplier) {
  const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(coef));
  const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(multiplier));
  const __m256i even = ZuvoQuantEvenAvx2(c, m);
  const __m256i odd = ZuvoQuantEvenAvx2(_mm256_srli_epi64(c, 32), _mm256_srli_epi64(m, 32));
  const __m256i both = _mm256_blend_epi32(even, _mm256_slli_epi64(odd, 32), 0xAA);
  return _mm256_and_si256(both, _mm256_set1_epi32(0xFFFF));
}

/* The quantised block as ZuvoQuantDsp's quantize gives it: out[k] holds values 16k .. 16k+15
 * (rows 2k and 2k+1). */
__attribute__((always_inline)) static inline void ZuvoQuantizeAvx2(const uint32_t multiplier[64], const int32_t coef[64],
                                                                   __m256i out[4]) {
#pragma GCC unroll 4
  for (int k = 0; k < 4; k++) {
    /* Packing works within each half: the quarters are put back in order. */
    const __m256i words = _mm256_packus_epi32(ZuvoQuantEightAvx2(coef + 16 * k, multiplier + 16 * k),
                                              ZuvoQuantEightAvx2(coef + 16 * k + 8, multiplier + 16 * k + 8));
    out[k] = _mm256_permute4x64_epi64(words, 0xD8);
  }
}

#endif
