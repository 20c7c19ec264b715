/* The AVX2 inverse DCT's samples (internal; for files built for AVX2): the block as eight
 * registers, one row of eight 32-bit lanes each.  The column pass runs on all eight columns at
 * once, the row pass on all eight rows after a transpose, and the samples are transposed back
 * into rows as bytes. */
#ifndef ZUVO_DECODER_IDCT_AVX2_H
#define ZUVO_DECODER_IDCT_AVX2_H

#include <immintrin.h>
#include <stdint.h>

#include "decoder/zuvo_idct_pass.h"
#include "decoder/zuvo_lanes_avx2.h"

/* The inverse transform's lanes: its products are all taken >> 11. */
struct ZuvoIdctOpsAvx2 : ZuvoLanesAvx2 {
  static __m256i MulShift(__m256i a, int32_t k) { return ZuvoLanesAvx2::MulShift(a, k, 11); }
  /* Row i of coefficients c (32-bit lanes) dequantised. */
  static __m256i Dequantise(__m256i c, const uint32_t table[64], int i) {
    return _mm256_srai_epi32(_mm256_mullo_epi32(c, _mm256_loadu_si256((const __m256i *)(table + 8 * i))), 11);
  }
  static __m256i Load(const int16_t coef[64], const uint32_t table[64], int i, int) {
    return Dequantise(_mm256_cvtepi16_epi32(_mm_loadu_si128((const __m128i *)(coef + 8 * i))), table, i);
  }
  static __m256i Sample(__m256i v) {
    return _mm256_and_si256(_mm256_srai_epi32(_mm256_add_epi32(v, _mm256_set1_epi32(127)), 8),
                            _mm256_set1_epi32(0xFF));
  }
};

/* The 64 samples as bytes from the samples by columns (v[j] column j, as ZuvoIdctColumnSamples
 * leaves them): rows[k] holds rows 4k .. 4k+3 in order.  They are transposed as bytes, after
 * packing, which takes fewer steps than transposing their 32-bit lanes. */
__attribute__((always_inline)) static inline void ZuvoIdctRowsOfColumnsAvx2(const __m256i v[8], __m256i rows[2]) {
  /* Packing works within 128-bit halves: piece[k] holds, in 4-byte pieces, columns 4k .. 4k+3
   * of rows 0-3 in its low half and of rows 4-7 in its high half; the shuffle turns each
   * 4x4 square so that a piece holds a row. */
  const __m256i turn = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1, 5, 9,
                                        13, 2, 6, 10, 14, 3, 7, 11, 15);
  __m256i piece[2];
#pragma GCC unroll 2
  for (int k = 0; k < 2; k++) {
    const __m256i a = _mm256_packus_epi32(v[4 * k], v[4 * k + 1]), b = _mm256_packus_epi32(v[4 * k + 2], v[4 * k + 3]);
    piece[k] = _mm256_shuffle_epi8(_mm256_packus_epi16(a, b), turn);
  }
  /* Rows 0, 1 | 4, 5 and rows 2, 3 | 6, 7. */
  const __m256i lo = _mm256_unpacklo_epi32(piece[0], piece[1]), hi = _mm256_unpackhi_epi32(piece[0], piece[1]);
  rows[0] = _mm256_permute2x128_si256(lo, hi, 0x20);
  rows[1] = _mm256_permute2x128_si256(lo, hi, 0x31);
}

/* The same from the block's coefficients. */
__attribute__((always_inline)) static inline void ZuvoIdctSamplesAvx2(const int16_t coef[64], const uint32_t table[64],
                                                                      __m256i rows[2]) {
  __m256i m[1][8];
  ZuvoIdctColumnSamples<ZuvoIdctOpsAvx2>(coef, table, m);
  ZuvoIdctRowsOfColumnsAvx2(m[0], rows);
}

#endif
