// SSE2 form of the residue code: the values gathered into coding order one at a time, their
// magnitudes, lengths and the sets of each length or more from byte compares.
#include <emmintrin.h>

#include "compressor/zuvo_residue_steps.h"

namespace {

void code_of(ZuvoResidueCode *code, const int8_t residue[64]) {
  for (unsigned c = 0; c < 64; c++) code->value[c] = residue[ZuvoCoefficientOrder[c]];
  __m128i magnitude[4], length[4];
  for (int i = 0; i < 4; i++) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(code->value) + i);
    const __m128i negative = _mm_cmpgt_epi8(_mm_setzero_si128(), v);
    magnitude[i] = _mm_sub_epi8(_mm_xor_si128(v, negative), negative);  // -128 gives 128
    length[i] = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i *>(code->magnitude) + i, magnitude[i]);
  }
  // Length n or more: a magnitude of 2^(n - 1) or more; each such compare adds 1 to the length.
  unsigned top = 0;
  for (unsigned n = 1; n <= 8; n++) {
    const __m128i least = _mm_set1_epi8((char)(1u << (n - 1)));
    uint64_t set = 0;
    for (int i = 0; i < 4; i++) {
      const __m128i at_least = _mm_cmpeq_epi8(_mm_max_epu8(magnitude[i], least), magnitude[i]);
      length[i] = _mm_sub_epi8(length[i], at_least);
      set |= (uint64_t)(uint32_t)_mm_movemask_epi8(at_least) << (16 * i);
    }
    code->at_least[n] = set;
    top += set != 0;
  }
  for (int i = 0; i < 4; i++) _mm_storeu_si128(reinterpret_cast<__m128i *>(code->length) + i, length[i]);
  code->at_least[0] = ~0ull;
  code->at_least[9] = 0;
  code->top = top;
}

}  // namespace

void ZuvoResidueStepDspInitSse2(ZuvoResidueStepDsp *dsp) { dsp->code_of = code_of; }
