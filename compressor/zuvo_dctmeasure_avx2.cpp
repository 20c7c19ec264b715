// AVX2 form of the DCT candidates' measures: the quantised block goes from the quantiser's
// registers to the bit count and, as rows in 32-bit lanes, to the inverse DCT, and the rebuilt
// block from the inverse DCT's registers straight into the sums (not through memory, where its
// 8-byte rows read back as wider loads would wait for the stores).
#include <immintrin.h>

#include "compressor/zuvo_coefbits_avx2.h"
#include "compressor/zuvo_dcteach.h"
#include "compressor/zuvo_quant_avx2.h"
#include "decoder/zuvo_idct_avx2.h"

namespace {

// Whether every coefficient but the DC of the quantised block is 0.
inline bool AcZero(const __m256i q[4]) {
  const __m256i no_dc = _mm256_setr_epi16(0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m256i any = _mm256_or_si256(_mm256_and_si256(q[0], no_dc), _mm256_or_si256(q[1], _mm256_or_si256(q[2], q[3])));
  return _mm256_testz_si256(any, any);
}

// The inverse DCT's constants, each in every lane: 2896, 3784, -5352, 2217, 127, 255.
alignas(32) const int32_t kIdctConstants[6][8] = {
    {2896, 2896, 2896, 2896, 2896, 2896, 2896, 2896},         {3784, 3784, 3784, 3784, 3784, 3784, 3784, 3784},
    {-5352, -5352, -5352, -5352, -5352, -5352, -5352, -5352}, {2217, 2217, 2217, 2217, 2217, 2217, 2217, 2217},
    {127, 127, 127, 127, 127, 127, 127, 127},                 {255, 255, 255, 255, 255, 255, 255, 255}};

// Constant c of kIdctConstants as a memory operand: held in no register between its uses (the
// transform needs all sixteen), it would be rebuilt from an immediate in three steps each time.
inline __m256i IdctConstant(int c) {
  const int32_t(*table)[8] = kIdctConstants;
  __asm__("" : "+r"(table));  // the compiler no longer knows the values, so it reads them
  return _mm256_load_si256(reinterpret_cast<const __m256i *>(table[c]));
}

// The inverse transform's lanes with their constants read from memory.
struct MeasureOps : ZuvoIdctOpsAvx2 {
  static __m256i MulShift(__m256i a, int32_t k) {
    const int c = k == 2896 ? 0 : k == 3784 ? 1 : k == -5352 ? 2 : 3;
    return _mm256_srai_epi32(_mm256_mullo_epi32(a, IdctConstant(c)), 11);
  }
  static __m256i Sample(__m256i v) {
    return _mm256_and_si256(_mm256_srai_epi32(_mm256_add_epi32(v, IdctConstant(4)), 8), IdctConstant(5));
  }
};

// The rebuilt block's rows of bytes (rows[k]: rows 4k .. 4k+3) from the quantised rows q[i] in
// 32-bit lanes.
__attribute__((always_inline)) inline void Rebuilt(const __m256i q[8], const uint32_t dequant[64], __m256i rows[2]) {
  __m256i m[1][8];
  ZuvoIdctColumnSamplesFrom<MeasureOps>(
      [&](int i, int) __attribute__((always_inline)) { return ZuvoIdctOpsAvx2::Dequantise(q[i], dequant, i); }, m);
  ZuvoIdctRowsOfColumnsAvx2(m[0], rows);
}

// The sum of absolute differences of the rebuilt rows (rows[k]: rows 4k .. 4k+3) and source.
inline uint32_t SumAgainst(const __m256i rows[2], const uint8_t *source) {
  const __m256i s = _mm256_add_epi64(
      _mm256_sad_epu8(rows[0], _mm256_loadu_si256(reinterpret_cast<const __m256i *>(source))),
      _mm256_sad_epu8(rows[1], _mm256_loadu_si256(reinterpret_cast<const __m256i *>(source + 32))));
  const __m128i h = _mm_add_epi64(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1));
  return (uint32_t)_mm_cvtsi128_si32(_mm_add_epi64(h, _mm_unpackhi_epi64(h, h)));
}

// The same for the rebuilt rows doubled both ways against a 16x16 area: rows[k] holds rows
// 4k, 4k+1 in its low lane and 4k+2, 4k+3 in its high one; a row r interleaved with itself
// meets area rows 2r and 2r+1.
inline uint32_t DoubledSumAgainst(const __m256i rows[2], const uint8_t *area) {
  __m256i s = _mm256_setzero_si256();
  // Area rows a and a + 4 in the low and the high lane, against a doubled row.
  auto sum = [&](__m256i doubled, int a) {
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i *>(area + 16 * a));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i *>(area + 16 * (a + 4)));
    return _mm256_sad_epu8(doubled, _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1));
  };
#pragma GCC unroll 2
  for (int k = 0; k < 2; k++) {
    const __m256i even = _mm256_unpacklo_epi8(rows[k], rows[k]), odd = _mm256_unpackhi_epi8(rows[k], rows[k]);
    s = _mm256_add_epi64(s, _mm256_add_epi64(sum(even, 8 * k), sum(even, 8 * k + 1)));
    s = _mm256_add_epi64(s, _mm256_add_epi64(sum(odd, 8 * k + 2), sum(odd, 8 * k + 3)));
  }
  const __m128i h = _mm_add_epi64(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1));
  return (uint32_t)_mm_cvtsi128_si32(_mm_add_epi64(h, _mm_unpackhi_epi64(h, h)));
}

// The intra measures with Sum against the source block or the halved area.
template <uint32_t (*Sum)(const __m256i rows[2], const uint8_t *source)>
__attribute__((always_inline)) inline int Intra(const int32_t coef[64], const uint32_t multiplier[64],
                                                const uint32_t dequant[64], const uint8_t *source, uint32_t measure[2]) {
  __m256i r[8], q[4];
  ZuvoQuantRowsAvx2(multiplier, coef, r);
  ZuvoPackRowsAvx2(r, q);
  if (AcZero(q)) return 0;
  __m256i rows[2];
  Rebuilt(r, dequant, rows);
  measure[0] = ZuvoCoefficientBitsAvx2(q);
  measure[1] = Sum(rows, source);
  return 1;
}

__attribute__((always_inline)) inline int residue(const int32_t coef[64], const uint32_t multiplier[64],
                                                  const uint32_t dequant[64], const uint8_t prediction[64],
                                                  const uint8_t source[64], uint32_t measure[2]) {
  __m256i r[8], q[4];
  ZuvoQuantRowsAvx2(multiplier, coef, r);
  // The DC held to -1023..1023, as ZuvoClampResidueDC holds it.
  const __m256i high = _mm256_setr_epi32(1023, 32767, 32767, 32767, 32767, 32767, 32767, 32767);
  const __m256i low = _mm256_setr_epi32(-1023, -32768, -32768, -32768, -32768, -32768, -32768, -32768);
  r[0] = _mm256_max_epi32(_mm256_min_epi32(r[0], high), low);
  ZuvoPackRowsAvx2(r, q);
  __m256i rows[2];
  Rebuilt(r, dequant, rows);
#pragma GCC unroll 2
  for (int k = 0; k < 2; k++)
    rows[k] = _mm256_add_epi8(rows[k], _mm256_loadu_si256(reinterpret_cast<const __m256i *>(prediction + 32 * k)));
  measure[0] = ZuvoCoefficientBitsAvx2(q);
  measure[1] = SumAgainst(rows, source);
  return !AcZero(q);
}

}  // namespace

extern "C" void ZuvoDctMeasureDspInitAvx2(ZuvoDctMeasureDsp *dsp) {
  dsp->intra = Intra<SumAgainst>;
  dsp->residue = residue;
  dsp->scaled = Intra<DoubledSumAgainst>;
  dsp->intra_each = ZuvoIntraEach<Intra<SumAgainst>>;
  dsp->residue_each = ZuvoResidueEach<residue>;
  dsp->scaled_each = ZuvoIntraEach<Intra<DoubledSumAgainst>>;
}
