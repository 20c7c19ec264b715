// AVX2 form of the residue code: the values gathered into coding order by byte shuffles of the
// residue's four rows of 16 (bits 4 and 5 of a coding index pick the row), their magnitudes,
// lengths and the sets of each length or more from byte compares.
#include <immintrin.h>

#include "compressor/zuvo_residue_steps.h"

namespace {

void code_of(ZuvoResidueCode *code, const int8_t residue[64]) {
  const __m128i *in = reinterpret_cast<const __m128i *>(residue);
  __m256i row[4];
  for (int j = 0; j < 4; j++) row[j] = _mm256_broadcastsi128_si256(_mm_loadu_si128(in + j));
  __m256i magnitude[2], length[2];
  for (int h = 0; h < 2; h++) {
    const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(ZuvoCoefficientOrder + 32 * h));
    // The shuffles take the low 4 bits of each place; its bit 4 (moved to the byte's top bit)
    // picks rows 1 and 3 over 0 and 2, its bit 5 rows 2 and 3 over 0 and 1.
    const __m256i odd = _mm256_slli_epi16(at, 3), high = _mm256_slli_epi16(at, 2);
    const __m256i low_rows = _mm256_blendv_epi8(_mm256_shuffle_epi8(row[0], at), _mm256_shuffle_epi8(row[1], at), odd);
    const __m256i high_rows = _mm256_blendv_epi8(_mm256_shuffle_epi8(row[2], at), _mm256_shuffle_epi8(row[3], at), odd);
    const __m256i v = _mm256_blendv_epi8(low_rows, high_rows, high);
    magnitude[h] = _mm256_abs_epi8(v);  // -128 gives 128
    length[h] = _mm256_setzero_si256();
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(code->value + 32 * h), v);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(code->magnitude + 32 * h), magnitude[h]);
  }
  // Length n or more: a magnitude of 2^(n - 1) or more; each such compare adds 1 to the length.
  unsigned top = 0;
  for (unsigned n = 1; n <= 8; n++) {
    const __m256i least = _mm256_set1_epi8((char)(1u << (n - 1)));
    const __m256i low = _mm256_cmpeq_epi8(_mm256_max_epu8(magnitude[0], least), magnitude[0]);
    const __m256i high = _mm256_cmpeq_epi8(_mm256_max_epu8(magnitude[1], least), magnitude[1]);
    length[0] = _mm256_sub_epi8(length[0], low);
    length[1] = _mm256_sub_epi8(length[1], high);
    const uint64_t set = (uint32_t)_mm256_movemask_epi8(low) | (uint64_t)(uint32_t)_mm256_movemask_epi8(high) << 32;
    code->at_least[n] = set;
    top += set != 0;
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(code->length), length[0]);
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(code->length + 32), length[1]);
  code->at_least[0] = ~0ull;
  code->at_least[9] = 0;
  code->top = top;
}

}  // namespace

void ZuvoResidueStepDspInitAvx2(ZuvoResidueStepDsp *dsp) { dsp->code_of = code_of; }
