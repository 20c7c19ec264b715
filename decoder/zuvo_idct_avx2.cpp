// AVX2 inverse DCT (zuvo_idct_avx2.h): the samples written, or added to a prediction.
#include <immintrin.h>

#include "decoder/zuvo_idct_avx2.h"
#include "decoder/zuvo_idct_dsp.h"

namespace {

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
  ZuvoIdctSamplesAvx2(coef, table, rows);
#pragma GCC unroll 2
  for (int k = 0; k < 2; k++) StoreRows(out + (size_t)4 * k * pitch, pitch, rows[k]);
}

void Add(const int16_t coef[64], const uint32_t table[64], uint8_t *out, uint32_t pitch, const uint8_t *pred,
         uint32_t predPitch) {
  __m256i rows[2];
  ZuvoIdctSamplesAvx2(coef, table, rows);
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
