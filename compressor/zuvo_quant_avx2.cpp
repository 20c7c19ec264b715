/* AVX2 form of the quantiser (zuvo_quant_avx2.h). */
#include "compressor/zuvo_kernels.h"
#include "compressor/zuvo_quant_avx2.h"

namespace {

void quantize(const uint32_t multiplier[64], const int32_t coef[64], int16_t out[64]) {
  __m256i q[4];
  ZuvoQuantizeAvx2(multiplier, coef, q);
#pragma GCC unroll 4
  for (int k = 0; k < 4; k++) _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 16 * k), q[k]);
}

}  // namespace

extern "C" void ZuvoQuantDspInitAvx2(ZuvoQuantDsp *dsp) { dsp->quantize = quantize; }
