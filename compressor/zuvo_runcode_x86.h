// The run cache's kernels in 16-byte vectors (internal, C++ only): the spreads of every start
// from running minima and maxima across the lanes, and the runs of 16 starts at a time kept in
// order across rows of lanes as they grow.  Compiled once for SSE2 and once for AVX2, whose
// encoding is shorter (three operands, byte broadcasts).
#ifndef ZUVO_COMPRESSOR_RUNCODE_X86_H
#define ZUVO_COMPRESSOR_RUNCODE_X86_H

#include <emmintrin.h>

#include "compressor/zuvo_candidates.h"
#include "compressor/zuvo_runcut.h"

namespace {

// Lanes of a that are at most b (unsigned).
inline __m128i AtMost(__m128i a, __m128i b) { return _mm_cmpeq_epi8(_mm_max_epu8(a, b), b); }

// Floored mean of unsigned bytes: the rounded one less the odd bit that rounded it up.
inline __m128i FlooredMean(__m128i a, __m128i b) {
  return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}

// The medians and distortions of the runs from the 16 starts p0 .. p0 + 15, one lane each,
// one value longer each step.  Row j holds each run's j-th smallest value; a new value x
// takes min(row j, max(row j - 1, x)) in row j.  A value's rank only rises as values join, and
// no median lies above rank 8, so rows past 8 are not kept.  The distortion grows by the
// distance from x to the middle pair [lo, hi] of the run before it (the sum of |m - value| is
// the same for every m between them, and no value lies inside).
inline void RunMedians(ZuvoRunCache *cache, int p0) {
  const __m128i zero = _mm_setzero_si128(), ones = _mm_set1_epi8(-1);
  __m128i row[9];
  row[0] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(cache->v + p0));
#pragma GCC unroll 8
  for (int j = 1; j < 9; j++) row[j] = ones;
  __m128i lo = row[0], hi = row[0], d_low = zero, d_high = zero;
  _mm_storeu_si128(reinterpret_cast<__m128i *>(cache->median[0] + p0), row[0]);
  _mm_storeu_si128(reinterpret_cast<__m128i *>(cache->distortion[0] + p0), zero);
  _mm_storeu_si128(reinterpret_cast<__m128i *>(cache->distortion[0] + p0 + 8), zero);
#pragma GCC unroll 16
  for (int n = 1; n < 16; n++) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(cache->v + p0 + n));
    const __m128i gap = _mm_or_si128(_mm_subs_epu8(lo, x), _mm_subs_epu8(x, hi));
    d_low = _mm_add_epi16(d_low, _mm_unpacklo_epi8(gap, zero));
    d_high = _mm_add_epi16(d_high, _mm_unpackhi_epi8(gap, zero));
#pragma GCC unroll 8
    for (int j = n < 8 ? n : 8; j > 0; j--) row[j] = _mm_min_epu8(row[j], _mm_max_epu8(row[j - 1], x));
    row[0] = _mm_min_epu8(row[0], x);
    const int len = n + 1, half = len / 2;
    lo = row[half - 1 + (len & 1)];
    hi = row[half];
    _mm_storeu_si128(reinterpret_cast<__m128i *>(cache->median[n] + p0), FlooredMean(lo, hi));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(cache->distortion[n] + p0), d_low);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(cache->distortion[n] + p0 + 8), d_high);
  }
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
  }
  for (int p = 0; p < 64; p += 16) RunMedians(cache, p);
}

// As the portable form: the length from a mask of the spreads within the threshold (they only
// grow with the length).
__attribute__((always_inline)) inline int RunLength(const ZuvoRunCache *cache, int p, int threshold) {
  const int most = 64 - p < 16 ? 64 - p : 16;
  const __m128i spread = _mm_loadu_si128(reinterpret_cast<const __m128i *>(cache->spread[p]));
  const unsigned within = (unsigned)_mm_movemask_epi8(AtMost(spread, _mm_set1_epi8((char)threshold))) &
                          ((1u << most) - 1);
  return __builtin_ctz(~within);
}

}  // namespace

#endif
