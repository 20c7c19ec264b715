/* AVX2 forward DCT: the block as eight registers, one row of eight 32-bit lanes each; each pass
 * runs on all eight rows or columns at once. */
#include <immintrin.h>

#include "compressor/zuvo_fdct_pass.h"
#include "compressor/zuvo_kernels.h"
#include "decoder/zuvo_lanes_avx2.h"

namespace {

struct Ops {
  typedef __m256i V;
  static constexpr int kHalves = 1;
  static __m256i Add(__m256i a, __m256i b) { return _mm256_add_epi32(a, b); }
  static __m256i Sub(__m256i a, __m256i b) { return _mm256_sub_epi32(a, b); }
  static __m256i MulShift(__m256i a, int32_t k, int s) { return _mm256_srai_epi32(_mm256_mullo_epi32(a, _mm256_set1_epi32(k)), s); }
  __attribute__((always_inline)) static void Transpose(__m256i m[1][8]) { ZuvoTranspose8x8Avx2(m[0]); }
};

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
