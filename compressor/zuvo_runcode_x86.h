// The run cache's kernels in 16-byte vectors (internal, C++ only): the runs of 16 starts at a
// time, one lane each, kept in order across rows of lanes as they grow, and the lengths of 16
// starts at a time from counts of their spreads within the threshold.  Compiled once for SSE2 and once for AVX2, whose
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

// The words of the runs from the 16 starts p0 .. p0 + 15 (one lane each) of n values, given
// their distortions (16-bit, lanes 0-7 and 8-15), medians and the spreads of n + 1 values.
// Lanes whose run cannot take a value more get 255 for the spread less 1.
inline void StoreRuns(ZuvoRunCache *cache, int p0, int n, __m128i d_low, __m128i d_high, __m128i median,
                      __m128i after) {
  // Starts from which n values reach the last one: p0 + lane + n >= 64.
  const __m128i lane = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m128i full = n == 16 ? _mm_set1_epi8(-1) : _mm_cmpgt_epi8(lane, _mm_set1_epi8((char)(63 - p0 - n)));
  const __m128i less = _mm_or_si128(_mm_sub_epi8(after, _mm_set1_epi8(1)), full);
  const __m128i low = _mm_unpacklo_epi8(median, less), high = _mm_unpackhi_epi8(median, less);
  __m128i *to = reinterpret_cast<__m128i *>(cache->run[n - 1] + p0);
  _mm_storeu_si128(to, _mm_unpacklo_epi16(d_low, low));
  _mm_storeu_si128(to + 1, _mm_unpackhi_epi16(d_low, low));
  _mm_storeu_si128(to + 2, _mm_unpacklo_epi16(d_high, high));
  _mm_storeu_si128(to + 3, _mm_unpackhi_epi16(d_high, high));
}

// The spreads and the words of the runs from the 16 starts p0 .. p0 + 15, one lane each, one
// value longer each step.  The spread comes from each run's running minimum and maximum.  Row j
// holds each run's j-th smallest value; a new value x takes min(row j, max(row j - 1, x)) in
// row j.  A value's rank only rises as values join, and no median lies above rank 8, so rows
// past 8 are not kept.  The distortion grows by the distance from x to the middle pair [lo, hi]
// of the run before it (the sum of |m - value| is the same for every m between them, and no
// value lies inside).  A run's word is stored once the spread of one value more is known.
inline void RunsFrom(ZuvoRunCache *cache, int p0) {
  const __m128i zero = _mm_setzero_si128(), ones = _mm_set1_epi8(-1);
  __m128i row[9];
  row[0] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(cache->v + p0));
#pragma GCC unroll 8
  for (int j = 1; j < 9; j++) row[j] = ones;
  __m128i least = row[0], largest = row[0];
  __m128i lo = row[0], hi = row[0], d_low = zero, d_high = zero, median = row[0];
  _mm_storeu_si128(reinterpret_cast<__m128i *>(cache->spread[0] + p0), zero);
#pragma GCC unroll 16
  for (int n = 1; n < 16; n++) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(cache->v + p0 + n));
    least = _mm_min_epu8(least, x);
    largest = _mm_max_epu8(largest, x);
    const __m128i spread = _mm_sub_epi8(largest, least);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(cache->spread[n] + p0), spread);
    StoreRuns(cache, p0, n, d_low, d_high, median, spread);
    const __m128i gap = _mm_or_si128(_mm_subs_epu8(lo, x), _mm_subs_epu8(x, hi));
    d_low = _mm_add_epi16(d_low, _mm_unpacklo_epi8(gap, zero));
    d_high = _mm_add_epi16(d_high, _mm_unpackhi_epi8(gap, zero));
#pragma GCC unroll 8
    for (int j = n < 8 ? n : 8; j > 0; j--) row[j] = _mm_min_epu8(row[j], _mm_max_epu8(row[j - 1], x));
    row[0] = _mm_min_epu8(row[0], x);
    const int len = n + 1, half = len / 2;
    lo = row[half - 1 + (len & 1)];
    hi = row[half];
    median = FlooredMean(lo, hi);
  }
  StoreRuns(cache, p0, 16, d_low, d_high, median, zero);
}

void init(ZuvoRunCache *cache, const uint8_t *v) {
  _mm_storeu_si128(reinterpret_cast<__m128i *>(cache->v + 64), _mm_setzero_si128());
  for (int p = 0; p < 64; p += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i *>(cache->v + p),
                     _mm_loadu_si128(reinterpret_cast<const __m128i *>(v + p)));
  for (int p = 0; p < 64; p += 16) RunsFrom(cache, p);
}

// As the portable form, 16 starts at a time: the count of spreads within the threshold (they
// only grow with the length), at most the values left from each start.
inline void RunLengths(const ZuvoRunCache *cache, int threshold, uint8_t *length) {
  const __m128i t = _mm_set1_epi8((char)threshold);
  const __m128i left = _mm_setr_epi8(16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
  for (int p = 0; p < 64; p += 16) {
    __m128i count = _mm_set1_epi8(1);
#pragma GCC unroll 16
    for (int k = 1; k < 16; k++)
      count = _mm_sub_epi8(count, AtMost(_mm_loadu_si128(reinterpret_cast<const __m128i *>(cache->spread[k] + p)), t));
    if (p == 48) count = _mm_min_epu8(count, left);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(length + p), count);
  }
}

}  // namespace

#endif
