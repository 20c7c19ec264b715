// AVX2 forms of the residue steps.  A block's 64 bytes are looked up by byte shuffles of its four
// rows of 16, bits 4 and 5 of a place picking the row: the code's values by coding index, and
// the steps' pixels by the places of their coding indices.
#include <immintrin.h>

#include "compressor/zuvo_residue_steps.h"

namespace {

// A block of 64 bytes, each row of 16 in both halves of a register.
struct Rows {
  __m256i row[4];
};

inline Rows RowsOf(const void *block) {
  const __m128i *in = reinterpret_cast<const __m128i *>(block);
  Rows r;
  for (int j = 0; j < 4; j++) r.row[j] = _mm256_broadcastsi128_si256(_mm_loadu_si128(in + j));
  return r;
}

// The block's bytes at the 32 places (0..63) given.
inline __m256i Look(const Rows &r, __m256i at) {
  // The shuffles take the low 4 bits of each place; its bit 4 (moved to the byte's top bit)
  // picks rows 1 and 3 over 0 and 2, its bit 5 rows 2 and 3 over 0 and 1.
  const __m256i odd = _mm256_slli_epi16(at, 3), high = _mm256_slli_epi16(at, 2);
  const __m256i low_rows = _mm256_blendv_epi8(_mm256_shuffle_epi8(r.row[0], at), _mm256_shuffle_epi8(r.row[1], at), odd);
  const __m256i high_rows = _mm256_blendv_epi8(_mm256_shuffle_epi8(r.row[2], at), _mm256_shuffle_epi8(r.row[3], at), odd);
  return _mm256_blendv_epi8(low_rows, high_rows, high);
}

inline __m256i Load(const void *p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)); }
inline void Store(void *p, __m256i x) { _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), x); }

// Each half's last 16-bit lane in all its lanes.
inline __m256i LastOfHalves(__m256i x) {
  const __m256i high = _mm256_shufflehi_epi16(x, 0xFF);
  return _mm256_unpackhi_epi64(high, high);
}

void code_of(ZuvoResidueCode *code, const int8_t residue[64]) {
  const Rows rows = RowsOf(residue);
  __m256i magnitude[2], length[2];
  for (int h = 0; h < 2; h++) {
    const __m256i v = Look(rows, Load(ZuvoCoefficientOrder + 32 * h));
    magnitude[h] = _mm256_abs_epi8(v);  // -128 gives 128
    length[h] = _mm256_setzero_si256();
    Store(code->value + 32 * h, v);
    Store(code->magnitude + 32 * h, magnitude[h]);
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
  Store(code->length, length[0]);
  Store(code->length + 32, length[1]);
  code->at_least[0] = ~0ull;
  code->at_least[9] = 0;
  code->top = top;
}

// 32 steps a round: the pixels' errors before and after each step as bytes, their differences
// summed along 16-bit lanes (a block's distortion is below 2^15), the first of distortion 0
// found by a mask.  The lanes past the count read the steps' unused entries and are dropped.
int measures(const ZuvoResidueSteps *steps, const uint8_t *prediction, const uint8_t *source, uint32_t distortion,
             uint32_t rate_base, int32_t *rate, uint32_t *dist) {
  const Rows order = RowsOf(ZuvoCoefficientOrder), pred = RowsOf(prediction), src = RowsOf(source);
  const __m256i base_rate = _mm256_set1_epi32((int)rate_base);
  __m256i sum = _mm256_set1_epi16((short)distortion);
  const uint32_t count = steps->count;
  for (uint32_t k = 0; k < count; k += 32) {
    const __m256i at = Look(order, Load(steps->index + k));
    const __m256i p = Look(pred, at), s = Look(src, at);
    const __m256i was = _mm256_add_epi8(p, Load(steps->before + k)), now = _mm256_add_epi8(p, Load(steps->after + k));
    const __m256i error_was = _mm256_sub_epi8(_mm256_max_epu8(was, s), _mm256_min_epu8(was, s));
    const __m256i error_now = _mm256_sub_epi8(_mm256_max_epu8(now, s), _mm256_min_epu8(now, s));
    uint64_t zero = 0;
    for (int h = 0; h < 2; h++) {
      const __m128i w = h ? _mm256_extracti128_si256(error_was, 1) : _mm256_castsi256_si128(error_was);
      const __m128i n = h ? _mm256_extracti128_si256(error_now, 1) : _mm256_castsi256_si128(error_now);
      // The 16 steps' changes, summed: within each half, then the low half's total into the high.
      __m256i d = _mm256_sub_epi16(_mm256_cvtepu8_epi16(n), _mm256_cvtepu8_epi16(w));
      d = _mm256_add_epi16(d, _mm256_slli_si256(d, 2));
      d = _mm256_add_epi16(d, _mm256_slli_si256(d, 4));
      d = _mm256_add_epi16(d, _mm256_slli_si256(d, 8));
      const __m256i halves = LastOfHalves(d);
      d = _mm256_add_epi16(_mm256_add_epi16(d, _mm256_permute2x128_si256(halves, halves, 0x08)), sum);
      sum = _mm256_permute2x128_si256(LastOfHalves(d), d, 0x11);
      zero |= (uint64_t)(uint32_t)_mm256_movemask_epi8(_mm256_cmpeq_epi16(d, _mm256_setzero_si256())) << (32 * h);
      Store(dist + k + 16 * h, _mm256_cvtepu16_epi32(_mm256_castsi256_si128(d)));
      Store(dist + k + 16 * h + 8, _mm256_cvtepu16_epi32(_mm256_extracti128_si256(d, 1)));
      const __m256i bits = Load(steps->bits + k + 16 * h);
      Store(rate + k + 16 * h, _mm256_add_epi32(_mm256_slli_epi32(_mm256_cvtepu16_epi32(_mm256_castsi256_si128(bits)), 8), base_rate));
      Store(rate + k + 16 * h + 8,
          _mm256_add_epi32(_mm256_slli_epi32(_mm256_cvtepu16_epi32(_mm256_extracti128_si256(bits, 1)), 8), base_rate));
    }
    // Two mask bits a step.
    if (count - k < 32) zero &= (1ull << (2 * (count - k))) - 1;
    if (zero) return (int)(k + (unsigned)__builtin_ctzll(zero) / 2 + 1);
  }
  return (int)count;
}

}  // namespace

void ZuvoResidueStepDspInitAvx2(ZuvoResidueStepDsp *dsp) {
  dsp->code_of = code_of;
  dsp->measures = measures;
}
