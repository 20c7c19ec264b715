// AVX2 inverse DCT: the block as eight registers, one row of eight 32-bit lanes each.  The
// column pass runs on all eight columns at once; the row pass on all eight rows after a
// transpose, and the samples are transposed back into rows as bytes.
#include <immintrin.h>

#include "decoder/zuvo_idct_dsp.h"
#include "decoder/zuvo_idct_pass.h"
#include "decoder/zuvo_lanes_avx2.h"

namespace {

// The inverse transform's products are all taken >> 11.
struct Ops : ZuvoLanesAvx2 {
  static __m256i MulShift(__m256i a, int32_t k) { return ZuvoLanesAvx2::MulShift(a, k, 11); }
  static __m256i Load(const int16_t coef[64], const uint32_t table[64], int i, int) {
    const __m256i c = _mm256_cvtepi16_epi32(_mm_loadu_si128((const __m128i *)(coef + 8 * i)));
    const __m256i t = _mm256_loadu_si256((const __m256i *)(table + 8 * i));
    return _mm256_srai_epi32(_mm256_mullo_epi32(c, t), 11);
  }
  static __m256i Sample(__m256i v) {
    return _mm256_and_si256(_mm256_srai_epi32(_mm256_add_epi32(v, _mm256_set1_epi32(127)), 8),
                            _mm256_set1_epi32(0xFF));
  }
};

// The 64 samples as bytes: rows[k] holds rows 4k .. 4k+3 in order.  The samples come by
// columns and are transposed as bytes, after packing, which takes fewer steps than
// transposing their 32-bit lanes.
__attribute__((always_inline)) inline void Samples(const int16_t coef[64], const uint32_t table[64],
                                                   __m256i rows[2]) {
  __m256i m[1][8];
  ZuvoIdctColumnSamples<Ops>(coef, table, m);
  const __m256i *v = m[0];
  // Packing works within 128-bit halves: piece[k] holds, in 4-byte pieces, columns 4k .. 4k+3
  // of rows 0-3 in its low half and of rows 4-7 in its high half; the shuffle turns each
  // 4x4 square so that a piece holds a row.
  const __m256i turn = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1, 5, 9,
                                        13, 2, 6, 10, 14, 3, 7, 11, 15);
  __m256i piece[2];
#pragma GCC unroll 2
  for (int k = 0; k < 2; k++) {
    const __m256i a = _mm256_packus_epi32(v[4 * k], v[4 * k + 1]), b = _mm256_packus_epi32(v[4 * k + 2], v[4 * k + 3]);
    piece[k] = _mm256_shuffle_epi8(_mm256_packus_epi16(a, b), turn);
  }
  // Rows 0, 1 | 4, 5 and rows 2, 3 | 6, 7.
  const __m256i lo = _mm256_unpacklo_epi32(piece[0], piece[1]), hi = _mm256_unpackhi_epi32(piece[0], piece[1]);
  rows[0] = _mm256_permute2x128_si256(lo, hi, 0x20);
  rows[1] = _mm256_permute2x128_si256(lo, hi, 0x31);
}

// Four rows of 8 bytes, loaded straight into the register's quarters (not through memory,
// where four 8-byte stores read back as one 32-byte load would wait for the stores).
inline __m256i LoadRows(const uint8_t *p, uint32_t pitch) {
  const __m128i a = _mm_unpacklo_epi64(_mm_loadl_epi64((const __m128i *)p), _mm_loadl_epi64((const __m128i *)(p + pitch)));
  const __m128i b = _mm_unpacklo_epi64(_mm_loadl_epi64((const __m128i *)(p + 2 * (size_t)pitch)),
                                       _mm_loadl_epi64((const __m128i *)(p + 3 * (size_t)pitch)));
  return _mm256_inserti128_si256(_mm256_castsi128_si256(a), b, 1);
}
inline void StoreRows(uint8_t *out, uint32_t pitch, __m256i v) {
  const __m128i a = _mm256_castsi256_si128(v), b = _mm256_extracti128_si256(v, 1);
  _mm_storel_epi64((__m128i *)out, a);
  _mm_storel_epi64((__m128i *)(out + pitch), _mm_unpackhi_epi64(a, a));
  _mm_storel_epi64((__m128i *)(out + 2 * (size_t)pitch), b);
  _mm_storel_epi64((__m128i *)(out + 3 * (size_t)pitch), _mm_unpackhi_epi64(b, b));
}

void Put(const int16_t coef[64], const uint32_t table[64], uint8_t *out, uint32_t pitch) {
  __m256i rows[2];
  Samples(coef, table, rows);
#pragma GCC unroll 2
  for (int k = 0; k < 2; k++) StoreRows(out + (size_t)4 * k * pitch, pitch, rows[k]);
}

void Add(const int16_t coef[64], const uint32_t table[64], uint8_t *out, uint32_t pitch, const uint8_t *pred,
         uint32_t predPitch) {
  __m256i rows[2];
  Samples(coef, table, rows);
#pragma GCC unroll 2
  for (int k = 0; k < 2; k++) {
    const __m256i p = LoadRows(pred + (size_t)4 * k * predPitch, predPitch);
    StoreRows(out + (size_t)4 * k * pitch, pitch, _mm256_add_epi8(rows[k], p));
  }
}

}  // namespace

extern "C" void ZuvoIdctDspInitAvx2(ZuvoIdctDsp *dsp) {
  dsp->put = Put;
  dsp->add = Add;
}
