/* SSE2 form of the coefficient list's bit count: the magnitudes of each 2x2 square of
 * coefficients ORed and their nonzero ones counted with two rows per step. */
#include <emmintrin.h>

#include "compressor/zuvo_kernels.h"

namespace {

inline unsigned BitLength(uint32_t m) { return m ? 32u - (unsigned)__builtin_clz(m) : 0u; }

uint32_t coefficient_bits(const int16_t quant[64]) {
  const __m128i zero = _mm_setzero_si128(), ones = _mm_set1_epi16(1);
  const __m128i no_dc = _mm_setr_epi16(0, -1, -1, -1, -1, -1, -1, -1);
  alignas(16) uint32_t ored[16], nonzero[16];
  __m128i all = zero;
  for (int r = 0; r < 8; r += 2) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(quant + 8 * r));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(quant + 8 * r + 8));
    if (r == 0) a = _mm_and_si128(a, no_dc);
    // |v| as 16 bits (-32768 gives 32768).
    a = _mm_max_epi16(a, _mm_sub_epi16(zero, a));
    b = _mm_max_epi16(b, _mm_sub_epi16(zero, b));
    // Two rows ORed, then the neighbours of each 32-bit lane: lane j is square (r / 2, j).
    const __m128i pair = _mm_or_si128(a, b);
    all = _mm_or_si128(all, pair);
    const __m128i square = _mm_and_si128(_mm_or_si128(pair, _mm_srli_epi32(pair, 16)), _mm_set1_epi32(0xFFFF));
    _mm_store_si128(reinterpret_cast<__m128i *>(ored + 2 * r), square);
    // Nonzero ones: 1 each, summed over the two rows and the neighbours.
    const __m128i set = _mm_add_epi16(_mm_andnot_si128(_mm_cmpeq_epi16(a, zero), ones),
                                      _mm_andnot_si128(_mm_cmpeq_epi16(b, zero), ones));
    _mm_store_si128(reinterpret_cast<__m128i *>(nonzero + 2 * r), _mm_madd_epi16(set, ones));
  }
  all = _mm_or_si128(all, _mm_srli_si128(all, 8));
  all = _mm_or_si128(all, _mm_srli_si128(all, 4));
  all = _mm_or_si128(all, _mm_srli_si128(all, 2));
  const unsigned planes = BitLength((uint32_t)_mm_cvtsi128_si32(all) & 0xFFFF);
  if (!planes) return 4;
  if (planes > 15) return ZuvoCoefficientBits(quant);  // the walk counts those
  return ZuvoCoefficientBitsOfSquares(ored, nonzero, planes);
}

}  // namespace

extern "C" void ZuvoQuantDspInitSse2(ZuvoQuantDsp *dsp) { dsp->coefficient_bits = coefficient_bits; }
