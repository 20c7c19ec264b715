/* AVX2 forward DCT: the block as eight registers, one row of eight 32-bit lanes each; each pass
 * runs on all eight rows or columns at once. */
#include <immintrin.h>

#include "compressor/zuvo_fdct_pass.h"
#include "compressor/zuvo_kernels.h"
#include "decoder/zuvo_lanes_avx2.h"

namespace {

typedef ZuvoLanesAvx2 Ops;

inline void Finish(__m256i m[1][8], int32_t coef[64]) {
  ZuvoFdctBlock<Ops>(m);
#pragma GCC unroll 8
  for (int k = 0; k < 8; k++) _mm256_storeu_si256(reinterpret_cast<__m256i *>(coef + 8 * k), m[0][k]);
}

void forward_dct(const uint8_t *pixels, int32_t coef[64]) {
  __m256i m[1][8];
#pragma GCC unroll 8
  for (int i = 0; i < 8; i++)
    m[0][i] = _mm256_slli_epi32(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(pixels + 8 * i))), 8);
  Finish(m, coef);
}

void forward_dct_residue(const int8_t *residue, int32_t coef[64]) {
  __m256i m[1][8];
#pragma GCC unroll 8
  for (int i = 0; i < 8; i++)
    m[0][i] = _mm256_slli_epi32(_mm256_cvtepi8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(residue + 8 * i))), 8);
  Finish(m, coef);
}

}  // namespace

extern "C" void ZuvoQuantDspInitFdctAvx2(ZuvoQuantDsp *dsp) {
  dsp->forward_dct = forward_dct;
  dsp->forward_dct_residue = forward_dct_residue;
}
