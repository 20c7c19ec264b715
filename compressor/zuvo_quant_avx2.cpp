/* AVX2 form of the quantiser: the 64-bit products of four coefficients at a time. */
#include <immintrin.h>

#include "compressor/zuvo_kernels.h"

namespace {

// The low 16 bits of (c * m + 2^29 - 1) >> 30 for the even 32-bit elements of c and m, in the
// low half of each 64-bit lane: signed products, the multipliers being below 2^31.
inline __m256i EvenProducts(__m256i c, __m256i m) {
  return _mm256_srli_epi64(_mm256_add_epi64(_mm256_mul_epi32(c, m), _mm256_set1_epi64x(0x1FFFFFFF)), 30);
}

// Eight quantised values as 32-bit elements holding their low 16 bits.
inline __m256i Eight(const int32_t *coef, const uint32_t *multiplier) {
  const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(coef));
  const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(multiplier));
  const __m256i even = EvenProducts(c, m);
  const __m256i odd = EvenProducts(_mm256_srli_epi64(c, 32), _mm256_srli_epi64(m, 32));
  const __m256i both = _mm256_blend_epi32(even, _mm256_slli_epi64(odd, 32), 0xAA);
  return _mm256_and_si256(both, _mm256_set1_epi32(0xFFFF));
}

void quantize(const uint32_t multiplier[64], const int32_t coef[64], int16_t out[64]) {
  for (int k = 0; k < 64; k += 16) {
    // Packing works within each half: the quarters are put back in order.
    const __m256i words = _mm256_packus_epi32(Eight(coef + k, multiplier + k), Eight(coef + k + 8, multiplier + k + 8));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + k), _mm256_permute4x64_epi64(words, 0xD8));
  }
}

}  // namespace

extern "C" void ZuvoQuantDspInitAvx2(ZuvoQuantDsp *dsp) { dsp->quantize = quantize; }
