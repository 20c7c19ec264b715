/* SSE2 form of the coefficient list's bit count, from the 2x2 squares of coefficients.  The
 * sixteen groups of four coding indices are the squares: group 0 is the top-left square (the DC
 * left out), the three trees' heads are the other squares of the top-left quadrant, and each
 * tree's four groups are one of the other quadrants.  With the squares' lengths L (of their
 * magnitudes ORed) and nonzero counts N, and per tree its sixteen's length S (the largest of
 * its quadrant) and its top T (the larger of S and its head's length), the walk's count is
 *   4 + 6 planes + sum N + sum over the trees' quadrants of (3L + [L > 0])
 *     + sum over the trees of (4T + [T > 0] + [S > 0] (1 + 3S)),
 * which is ZuvoCoefficientBitsOfSquares' sum worked out. */
#include <emmintrin.h>

#include "compressor/zuvo_kernels.h"

namespace {

// Bit lengths of 32-bit lanes below 2^24 (0 for 0), from the exponent of their float.
inline __m128i Lengths(__m128i m) {
  const __m128i exponent = _mm_srli_epi32(_mm_castps_si128(_mm_cvtepi32_ps(m)), 23);
  return _mm_sub_epi32(exponent, _mm_set1_epi32(126));
}

inline uint32_t HorizontalSum32(__m128i v) {
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0x4E));
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0xB1));
  return (uint32_t)_mm_cvtsi128_si32(v);
}

// One tree's part: 4T + [T > 0] + [S > 0] (1 + 3S).
inline unsigned TreePart(unsigned head, unsigned sixteen) {
  const unsigned top = head > sixteen ? head : sixteen;
  return 4 * top + (top > 0) + (sixteen ? 1 + 3 * sixteen : 0);
}

uint32_t coefficient_bits(const int16_t quant[64]) {
  const __m128i zero = _mm_setzero_si128(), ones = _mm_set1_epi16(1);
  const __m128i no_dc = _mm_setr_epi16(0, -1, -1, -1, -1, -1, -1, -1);
  __m128i all = zero, zeros = zero, length[4];
  for (int r = 0; r < 8; r += 2) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(quant + 8 * r));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(quant + 8 * r + 8));
    if (r == 0) a = _mm_and_si128(a, no_dc);
    // |v| as 16 bits (-32768 gives 32768).
    a = _mm_max_epi16(a, _mm_sub_epi16(zero, a));
    b = _mm_max_epi16(b, _mm_sub_epi16(zero, b));
    // Zeros counted (-1 each), the DC among them.
    zeros = _mm_add_epi16(zeros, _mm_add_epi16(_mm_cmpeq_epi16(a, zero), _mm_cmpeq_epi16(b, zero)));
    // Two rows ORed, then the neighbours of each 32-bit lane: lane j is square (r / 2, j).
    const __m128i pair = _mm_or_si128(a, b);
    all = _mm_or_si128(all, pair);
    length[r / 2] = Lengths(_mm_and_si128(_mm_or_si128(pair, _mm_srli_epi32(pair, 16)), _mm_set1_epi32(0xFFFF)));
  }
  all = _mm_or_si128(all, _mm_srli_si128(all, 8));
  all = _mm_or_si128(all, _mm_srli_si128(all, 4));
  all = _mm_or_si128(all, _mm_srli_si128(all, 2));
  const uint32_t ored = (uint32_t)_mm_cvtsi128_si32(all) & 0xFFFF;
  if (!ored) return 4;
  const unsigned planes = 32u - (unsigned)__builtin_clz(ored);
  if (planes > 15) return ZuvoCoefficientBits(quant);  // the walk counts those
  // Lengths as 16-bit lanes: top holds squares 0..7 (the top two rows of squares), bottom 8..15.
  const __m128i top = _mm_max_epi16(_mm_packs_epi32(length[0], length[1]), zero);
  const __m128i bottom = _mm_max_epi16(_mm_packs_epi32(length[2], length[3]), zero);
  // 3L + [L > 0] over the trees' quadrants: the top's right halves and the whole bottom.
  const __m128i right = _mm_setr_epi16(0, 0, -1, -1, 0, 0, -1, -1);
  const __m128i weight = _mm_add_epi16(
      _mm_and_si128(right, _mm_add_epi16(_mm_mullo_epi16(top, _mm_set1_epi16(3)), _mm_min_epi16(top, ones))),
      _mm_add_epi16(_mm_mullo_epi16(bottom, _mm_set1_epi16(3)), _mm_min_epi16(bottom, ones)));
  const uint32_t members = HorizontalSum32(_mm_madd_epi16(weight, ones));
  const uint32_t nonzero = 64 - (uint32_t)(-(int32_t)HorizontalSum32(_mm_madd_epi16(zeros, ones)));
  // Each quadrant's largest length: rows of squares paired, then neighbouring columns.
  __m128i quadrant = _mm_max_epi16(_mm_unpacklo_epi64(top, bottom), _mm_unpackhi_epi64(top, bottom));
  quadrant = _mm_max_epi16(quadrant, _mm_shufflelo_epi16(_mm_shufflehi_epi16(quadrant, 0xB1), 0xB1));
  // quadrant lanes: 0/1 top-left, 2/3 top-right, 4/5 bottom-left, 6/7 bottom-right.
  const unsigned trees = TreePart((unsigned)_mm_extract_epi16(top, 1), (unsigned)_mm_extract_epi16(quadrant, 2)) +
                         TreePart((unsigned)_mm_extract_epi16(top, 4), (unsigned)_mm_extract_epi16(quadrant, 4)) +
                         TreePart((unsigned)_mm_extract_epi16(top, 5), (unsigned)_mm_extract_epi16(quadrant, 6));
  return 4 + 6 * planes + nonzero + members + trees;
}

}  // namespace

extern "C" void ZuvoQuantDspInitSse2(ZuvoQuantDsp *dsp) { dsp->coefficient_bits = coefficient_bits; }
