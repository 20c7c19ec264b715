/* SSE2 forward DCT: the block as eight rows of two registers (columns 0-3 and 4-7) of 32-bit
 * lanes; each pass runs on four rows or columns at once. */
#include <emmintrin.h>
#include <string.h>

#include "compressor/zuvo_fdct_pass.h"
#include "compressor/zuvo_kernels.h"
#include "decoder/zuvo_lanes_sse2.h"

namespace {

typedef ZuvoLanesSse2 Ops;

// Four bytes of the block, each in the top byte of its 16-bit lane, then of its 32-bit lane.
inline __m128i Four(const void *p) {
  int32_t v;
  memcpy(&v, p, 4);
  const __m128i zero = _mm_setzero_si128();
  return _mm_unpacklo_epi16(zero, _mm_unpacklo_epi8(zero, _mm_cvtsi32_si128(v)));
}

inline void Finish(__m128i m[2][8], int32_t coef[64]) {
  ZuvoFdctBlock<Ops>(m);
  for (int h = 0; h < 2; h++)
#pragma GCC unroll 8
    for (int k = 0; k < 8; k++) _mm_storeu_si128(reinterpret_cast<__m128i *>(coef + 8 * k + 4 * h), m[h][k]);
}

// Times 256: the pixels from their top byte shifted down without the sign, the residues with it.
void forward_dct(const uint8_t *pixels, int32_t coef[64]) {
  __m128i m[2][8];
  for (int h = 0; h < 2; h++)
#pragma GCC unroll 8
    for (int i = 0; i < 8; i++) m[h][i] = _mm_srli_epi32(Four(pixels + 8 * i + 4 * h), 16);
  Finish(m, coef);
}

void forward_dct_residue(const int8_t *residue, int32_t coef[64]) {
  __m128i m[2][8];
  for (int h = 0; h < 2; h++)
#pragma GCC unroll 8
    for (int i = 0; i < 8; i++) m[h][i] = _mm_srai_epi32(Four(residue + 8 * i + 4 * h), 16);
  Finish(m, coef);
}

}  // namespace

extern "C" void ZuvoQuantDspInitFdctSse2(ZuvoQuantDsp *dsp) {
  dsp->forward_dct = forward_dct;
  dsp->forward_dct_residue = forward_dct_residue;
}
