/* AVX2 forms of the quantiser (zuvo_quant_avx2.h) and of the bit count (zuvo_coefbits_avx2.h). */
#include "compressor/zuvo_coefbits_avx2.h"
#include "compressor/zuvo_kernels.h"
#include "compressor/zuvo_quant_avx2.h"

namespace {

// Stores the four registers from ZuvoQuantizeAvx2 unaligned, so out[16k .. 16k+15] takes register
// k, which holds rows 2k and 2k+1.
void quantize(const uint32_t multiplier[64], const int32_t coef[64], int16_t out[64]) {
  __m256i q[4];
  ZuvoQuantizeAvx2(multiplier, coef, q);
#pragma GCC unroll 4
  for (int k = 0; k < 4; k++) _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 16 * k), q[k]);
}

// Loads the block in that same layout, sixteen 16-bit values a register, the form
// ZuvoCoefficientBitsAvx2 reads.
uint32_t coefficient_bits(const int16_t quant[64]) {
  __m256i q[4];
#pragma GCC unroll 4
  for (int k = 0; k < 4; k++) q[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(quant + 16 * k));
  return ZuvoCoefficientBitsAvx2(q);
}

}  // namespace

extern "C" void ZuvoQuantDspInitAvx2(ZuvoQuantDsp *dsp) {
  dsp->quantize = quantize;
  dsp->coefficient_bits = coefficient_bits;
}
