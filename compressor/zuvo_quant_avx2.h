/* The AVX2 quantiser over registers (internal, C++; for files built for AVX2): the 64-bit
 * products of four coefficients at a time. */
#ifndef ZUVO_COMPRESSOR_QUANT_AVX2_H
#define ZUVO_COMPRESSOR_QUANT_AVX2_H

#include <immintrin.h>
#include <stdint.h>

/* c * m + 2^29 - 1 for the even 32-bit elements of c and m, in 64 bits: signed products, the
 * multipliers being below 2^31; bits 30 .. 45 are the quantised value. */
__attribute__((always_inline)) static inline __m256i ZuvoQuantProductAvx2(__m256i c, __m256i m) {
  return _mm256_add_epi64(_mm256_mul_epi32(c, m), _mm256_set1_epi64x(0x1FFFFFFF));
}

/* Eight quantised values as 32-bit elements, their low 16 bits sign-extended (the values the
 * quantiser writes).  The odd elements are read as the even ones of the eight one element on,
 * but for the block's last eight (kLast), which have none after them. */
template <bool kLast>
__attribute__((always_inline)) static inline __m256i ZuvoQuantEightAvx2(const int32_t *coef, const uint32_t *multiplier) {
  const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(coef));
  const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(multiplier));
  const __m256i c_odd = kLast ? _mm256_srli_epi64(c, 32) : _mm256_loadu_si256(reinterpret_cast<const __m256i *>(coef + 1));
  const __m256i m_odd =
      kLast ? _mm256_srli_epi64(m, 32) : _mm256_loadu_si256(reinterpret_cast<const __m256i *>(multiplier + 1));
  /* Bits 30 .. 45 into the top 16 bits of the low half (the even values) and of the high half
   * (the odd ones), then shifted down with their sign. */
  const __m256i even = _mm256_srli_epi64(ZuvoQuantProductAvx2(c, m), 14);
  const __m256i odd = _mm256_slli_epi64(ZuvoQuantProductAvx2(c_odd, m_odd), 18);
  return _mm256_srai_epi32(_mm256_blend_epi32(even, odd, 0xAA), 16);
}

/* The quantised block's rows in 32-bit lanes: rows[i] is row i. */
__attribute__((always_inline)) static inline void ZuvoQuantRowsAvx2(const uint32_t multiplier[64], const int32_t coef[64],
                                                                    __m256i rows[8]) {
#pragma GCC unroll 7
  for (int i = 0; i < 7; i++) rows[i] = ZuvoQuantEightAvx2<false>(coef + 8 * i, multiplier + 8 * i);
  rows[7] = ZuvoQuantEightAvx2<true>(coef + 56, multiplier + 56);
}

/* The rows packed as 16-bit values: out[k] holds values 16k .. 16k+15 (rows 2k and 2k+1). */
__attribute__((always_inline)) static inline void ZuvoPackRowsAvx2(const __m256i rows[8], __m256i out[4]) {
  /* Packing works within each half: the quarters are put back in order. */
#pragma GCC unroll 4
  for (int k = 0; k < 4; k++) out[k] = _mm256_permute4x64_epi64(_mm256_packs_epi32(rows[2 * k], rows[2 * k + 1]), 0xD8);
}

/* The quantised block as ZuvoQuantDsp's quantize gives it: out[k] holds values 16k .. 16k+15
 * (rows 2k and 2k+1). */
__attribute__((always_inline)) static inline void ZuvoQuantizeAvx2(const uint32_t multiplier[64], const int32_t coef[64],
                                                                   __m256i out[4]) {
  __m256i rows[8];
  ZuvoQuantRowsAvx2(multiplier, coef, rows);
  ZuvoPackRowsAvx2(rows, out);
}

#endif
