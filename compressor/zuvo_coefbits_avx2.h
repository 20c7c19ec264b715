/* The coefficient list's bit count over AVX2 registers (internal, C++; for files built for
 * AVX2): the count of zuvo_coefbits_sse2.cpp, with the squares' lengths of the whole block in one
 * register and the three trees' parts taken side by side in lanes. */
#ifndef ZUVO_COMPRESSOR_COEFBITS_AVX2_H
#define ZUVO_COMPRESSOR_COEFBITS_AVX2_H

#include <immintrin.h>
#include <stdint.h>

#include "compressor/zuvo_kernels.h"

/* The squares' float exponents (0 for 0, else 126 + the bit length) from rows ORed in pairs:
 * pair holds square rows 2h and 2h + 1 in its halves, 16-bit magnitudes; 32-bit lane j of a
 * half is square column j. */
__attribute__((always_inline)) static inline __m256i ZuvoSquareExponentsAvx2(__m256i pair) {
  const __m256i m = _mm256_and_si256(_mm256_or_si256(pair, _mm256_srli_epi32(pair, 16)), _mm256_set1_epi32(0xFFFF));
  return _mm256_srli_epi32(_mm256_castps_si256(_mm256_cvtepi32_ps(m)), 23);
}

/* As ZuvoCoefficientBits for the quantised block held as q[k] = values 16k .. 16k+15 (rows 2k
 * and 2k+1). */
__attribute__((always_inline)) static inline uint32_t ZuvoCoefficientBitsAvx2(const __m256i q[4]) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i no_dc = _mm256_setr_epi16(0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  /* |v| as 16 bits (-32768 gives 32768), the DC left out. */
  __m256i a[4];
  a[0] = _mm256_abs_epi16(_mm256_and_si256(q[0], no_dc));
#pragma GCC unroll 3
  for (int k = 1; k < 4; k++) a[k] = _mm256_abs_epi16(q[k]);
  /* The zeros (the DC among them), one byte of a mask each. */
  const __m256i z01 = _mm256_packs_epi16(_mm256_cmpeq_epi16(a[0], zero), _mm256_cmpeq_epi16(a[1], zero));
  const __m256i z23 = _mm256_packs_epi16(_mm256_cmpeq_epi16(a[2], zero), _mm256_cmpeq_epi16(a[3], zero));
  const uint32_t nonzero = 64 - (uint32_t)__builtin_popcount((uint32_t)_mm256_movemask_epi8(z01)) -
                           (uint32_t)__builtin_popcount((uint32_t)_mm256_movemask_epi8(z23));
  /* Rows ORed in pairs: square rows 0 | 1 and 2 | 3. */
  const __m256i p0 = _mm256_or_si256(_mm256_permute2x128_si256(a[0], a[1], 0x20), _mm256_permute2x128_si256(a[0], a[1], 0x31));
  const __m256i p1 = _mm256_or_si256(_mm256_permute2x128_si256(a[2], a[3], 0x20), _mm256_permute2x128_si256(a[2], a[3], 0x31));
  /* The lengths L as 16-bit lanes: squares 0-3, 8-11 in the low half, 4-7, 12-15 in the high. */
  const __m256i length = _mm256_subs_epu16(_mm256_packs_epi32(ZuvoSquareExponentsAvx2(p0), ZuvoSquareExponentsAvx2(p1)),
                                           _mm256_set1_epi16(126));
  const __m128i low = _mm256_castsi256_si128(length), high = _mm256_extracti128_si256(length, 1);
  /* Lane j: the larger of squares j and j + 4 (j = 0..3), of 8 + j' and 12 + j' (j = 4 + j'). */
  const __m128i larger = _mm_max_epu16(low, high);
  /* The planes: the largest length (that of all magnitudes ORed). */
  const unsigned planes = 0xFFFFu - ((unsigned)_mm_cvtsi128_si32(_mm_minpos_epu16(_mm_xor_si128(larger, _mm_set1_epi16(-1)))) & 0xFFFFu);
  if (!planes) return 4;
  if (planes > 15) { /* a magnitude of 32768 makes 16 planes: the walk counts those */
    alignas(32) int16_t quant[64];
#pragma GCC unroll 4
    for (int k = 0; k < 4; k++) _mm256_store_si256(reinterpret_cast<__m256i *>(quant + 16 * k), q[k]);
    return ZuvoCoefficientBits(quant);
  }
  /* 3L + [L > 0] over the trees' quadrants: all squares but 0, 1, 4 and 5. */
  const __m256i quadrants = _mm256_setr_epi16(0, 0, -1, -1, -1, -1, -1, -1, 0, 0, -1, -1, -1, -1, -1, -1);
  const __m256i ones = _mm256_set1_epi16(1);
  const __m256i weight = _mm256_and_si256(
      quadrants, _mm256_add_epi16(_mm256_add_epi16(length, _mm256_add_epi16(length, length)), _mm256_min_epu16(length, ones)));
  /* Each tree's sixteen's length S (the largest of its quadrant) in lanes 2 (squares 2, 3, 6, 7),
   * 4 (8, 9, 12, 13) and 6 (10, 11, 14, 15), and its head's length there (squares 1, 4, 5). */
  const __m128i sixteen = _mm_max_epu16(larger, _mm_shuffle_epi8(larger, _mm_setr_epi8(2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13)));
  const __m128i head = _mm_or_si128(
      _mm_shuffle_epi8(low, _mm_setr_epi8(-1, -1, -1, -1, 2, 3, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1)),
      _mm_shuffle_epi8(high, _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, 0, 1, -1, -1, 2, 3, -1, -1)));
  /* Each tree's part with its top T: 4T + [T > 0] + [S > 0] (1 + 3S) = 4T + 3S + [T > 0] + [S > 0]. */
  const __m128i top = _mm_max_epu16(head, sixteen), one = _mm_set1_epi16(1);
  const __m128i part = _mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(top, 2), _mm_add_epi16(sixteen, _mm_add_epi16(sixteen, sixteen))),
                                     _mm_add_epi16(_mm_min_epu16(top, one), _mm_min_epu16(sixteen, one)));
  const __m128i trees = _mm_and_si128(part, _mm_setr_epi16(0, 0, -1, 0, -1, 0, -1, 0));
  __m128i sum = _mm_madd_epi16(_mm_add_epi16(_mm_add_epi16(_mm256_castsi256_si128(weight), _mm256_extracti128_si256(weight, 1)), trees),
                               one);
  sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0x4E));
  sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0xB1));
  return 4 + 6 * planes + nonzero + (uint32_t)_mm_cvtsi128_si32(sum);
}

#endif
