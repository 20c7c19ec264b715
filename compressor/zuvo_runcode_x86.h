// The run cache's kernels in 16-byte vectors (internal, C++ only): the spreads of every start
// from running minima and maxima across the lanes, and each run's sorted values kept in one
// register as it grows.  Compiled once for SSE2 and once for AVX2, whose encoding is shorter
// (three operands, byte broadcasts).
#ifndef ZUVO_COMPRESSOR_RUNCODE_X86_H
#define ZUVO_COMPRESSOR_RUNCODE_X86_H

#include <emmintrin.h>

#include "compressor/zuvo_candidates.h"
#include "compressor/zuvo_runcut.h"

namespace {

// Lanes below n set.
inline __m128i LanesBelow(int n) {
  const __m128i lane = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  return _mm_cmpgt_epi8(_mm_set1_epi8((char)n), lane);
}

// Lanes of a that are at most b (unsigned).
inline __m128i AtMost(__m128i a, __m128i b) { return _mm_cmpeq_epi8(_mm_max_epu8(a, b), b); }

inline __m128i Select(__m128i mask, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

void init(ZuvoRunCache *cache, const uint8_t *v) {
  _mm_storeu_si128(reinterpret_cast<__m128i *>(cache->v + 64), _mm_setzero_si128());
  for (int p = 0; p < 64; p += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i *>(cache->v + p),
                     _mm_loadu_si128(reinterpret_cast<const __m128i *>(v + p)));
  // Lane k of the running minimum and maximum from p: over v[p .. p + k].  A shifted-in lane
  // is 255 for the minimum and 0 for the maximum.
  const __m128i ones = _mm_set1_epi8(-1);
  const __m128i below1 = _mm_srli_si128(ones, 15), below2 = _mm_srli_si128(ones, 14);
  const __m128i below4 = _mm_srli_si128(ones, 12), below8 = _mm_srli_si128(ones, 8);
  for (int p = 0; p < 64; p++) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(cache->v + p));
    __m128i lo = x, hi = x;
    lo = _mm_min_epu8(lo, _mm_or_si128(_mm_slli_si128(lo, 1), below1));
    hi = _mm_max_epu8(hi, _mm_slli_si128(hi, 1));
    lo = _mm_min_epu8(lo, _mm_or_si128(_mm_slli_si128(lo, 2), below2));
    hi = _mm_max_epu8(hi, _mm_slli_si128(hi, 2));
    lo = _mm_min_epu8(lo, _mm_or_si128(_mm_slli_si128(lo, 4), below4));
    hi = _mm_max_epu8(hi, _mm_slli_si128(hi, 4));
    lo = _mm_min_epu8(lo, _mm_or_si128(_mm_slli_si128(lo, 8), below8));
    hi = _mm_max_epu8(hi, _mm_slli_si128(hi, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(cache->spread[p]), _mm_sub_epi8(hi, lo));
    // Every start begins as a run of its one value.
    _mm_storeu_si128(reinterpret_cast<__m128i *>(cache->sorted[p]), Select(below1, x, ones));
  }
  // Lengths 1, medians the values, distortions 0, stops the spread of each pair.
  const __m128i zero = _mm_setzero_si128();
  for (int p = 0; p < 64; p += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(cache->v + p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(cache->v + p + 1));
    const __m128i pair = _mm_sub_epi8(_mm_max_epu8(a, b), _mm_min_epu8(a, b));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(cache->length + p), _mm_set1_epi8(1));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(cache->median + p), a);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(cache->stop + p), _mm_unpacklo_epi8(pair, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(cache->stop + p + 8), _mm_unpackhi_epi8(pair, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(cache->distortion + p), zero);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(cache->distortion + p + 8), zero);
  }
  cache->stop[63] = 256;
}

// As the portable form: the length from a mask of the spreads within the threshold (they only
// grow with the length), each new value put in place among the sorted ones in the register,
// the distortion as the upper half's sum less the lower half's.
__attribute__((always_inline)) inline void GrowRun(ZuvoRunCache *cache, int p, int threshold) {
  const int most = 64 - p < 16 ? 64 - p : 16;
  const int had = cache->length[p];
  const __m128i spread = _mm_loadu_si128(reinterpret_cast<const __m128i *>(cache->spread[p]));
  const unsigned within = (unsigned)_mm_movemask_epi8(AtMost(spread, _mm_set1_epi8((char)threshold))) &
                          ((1u << most) - 1);
  const int len = __builtin_ctz(~within);
  cache->stop[p] = (uint16_t)(len < most ? cache->spread[p][len] : 256);
  // Sorted values with 255s after them: a new value x goes before the first lane above it,
  // which moves up a lane with the lanes after it.
  const __m128i ones = _mm_set1_epi8(-1);
  __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i *>(cache->sorted[p]));
  for (int n = had; n < len; n++) {
    const __m128i x = _mm_set1_epi8((char)cache->v[p + n]);
    const __m128i above = _mm_xor_si128(AtMost(s, x), ones);
    const __m128i moved = _mm_slli_si128(above, 1);
    s = Select(moved, _mm_slli_si128(s, 1), Select(above, x, s));
  }
  _mm_storeu_si128(reinterpret_cast<__m128i *>(cache->sorted[p]), s);
  const int half = len / 2;
  const __m128i lower = LanesBelow(half), upper = _mm_andnot_si128(LanesBelow(len - half), LanesBelow(len));
  const __m128i zero = _mm_setzero_si128();
  const __m128i low = _mm_sad_epu8(_mm_and_si128(s, lower), zero), high = _mm_sad_epu8(_mm_and_si128(s, upper), zero);
  const __m128i diff = _mm_sub_epi32(high, low);
  cache->distortion[p] = (uint16_t)(_mm_cvtsi128_si32(diff) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(diff, diff)));
  const uint8_t *sorted = cache->sorted[p];
  // The middle value (odd lengths) or the floored mean of the two middle ones, without a branch
  // on the parity.
  cache->median[p] = (uint8_t)((sorted[half - 1 + (len & 1)] + sorted[half]) / 2);
  cache->length[p] = (uint8_t)len;
}

}  // namespace

#endif
