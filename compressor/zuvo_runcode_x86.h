// The run cache's kernels in vectors (internal, C++ only): the runs of a register of starts at
// a time, one lane each, kept in order across rows of lanes as they grow (RunsFrom, over the
// register width that Lanes gives: 16 starts here, 32 in the AVX2 form), and the lengths of 16
// starts at a time from counts of their spreads within the threshold.  Compiled once for SSE2
// and once for AVX2, whose encoding is shorter (three operands, byte broadcasts).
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

// The run cache's set-up in 16-byte registers, 16 starts a register (Lanes of RunsFrom).
struct Lanes16 {
  using Bytes = __m128i;
  static constexpr int kStarts = 16;
  static Bytes Load(const uint8_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
  static void Store(uint8_t *p, Bytes x) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), x); }
  static Bytes Fill(int x) { return _mm_set1_epi8((char)x); }
  static Bytes Min(Bytes a, Bytes b) { return _mm_min_epu8(a, b); }
  static Bytes Max(Bytes a, Bytes b) { return _mm_max_epu8(a, b); }
  static Bytes Sub(Bytes a, Bytes b) { return _mm_sub_epi8(a, b); }
  // |a - b| where one side is 0 (unsigned bytes, saturated).
  static Bytes Gap(Bytes lo, Bytes hi, Bytes x) { return _mm_or_si128(_mm_subs_epu8(lo, x), _mm_subs_epu8(x, hi)); }
  static Bytes FlooredMean(Bytes a, Bytes b) { return ::FlooredMean(a, b); }
  // The runs' distortions, 16-bit: starts 0-7 and 8-15.
  struct Sums {
    __m128i low = _mm_setzero_si128(), high = _mm_setzero_si128();
    void Add(Bytes gap) {
      low = _mm_add_epi16(low, _mm_unpacklo_epi8(gap, _mm_setzero_si128()));
      high = _mm_add_epi16(high, _mm_unpackhi_epi8(gap, _mm_setzero_si128()));
    }
  };
  // The words of the runs from p0 .. p0 + 15 of n values given their medians and the spreads
  // of n + 1 values; less, the spread less 1 (255 where a run cannot take a value more).
  static void StoreWords(ZuvoRunCache *cache, int p0, int n, const Sums &d, Bytes median, Bytes less) {
    const __m128i low = _mm_unpacklo_epi8(median, less), high = _mm_unpackhi_epi8(median, less);
    __m128i *to = reinterpret_cast<__m128i *>(cache->run[n - 1] + p0);
    _mm_storeu_si128(to, _mm_unpacklo_epi16(d.low, low));
    _mm_storeu_si128(to + 1, _mm_unpackhi_epi16(d.low, low));
    _mm_storeu_si128(to + 2, _mm_unpacklo_epi16(d.high, high));
    _mm_storeu_si128(to + 3, _mm_unpackhi_epi16(d.high, high));
  }
  // Starts from which n values reach the last one: p0 + lane + n >= 64.
  static Bytes Full(int p0, int n) {
    const __m128i lane = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    return n == 16 ? _mm_set1_epi8(-1) : _mm_cmpgt_epi8(lane, _mm_set1_epi8((char)(63 - p0 - n)));
  }
  static Bytes Or(Bytes a, Bytes b) { return _mm_or_si128(a, b); }
};

// The spreads and the words of the runs from the starts p0 .. p0 + kStarts - 1, one lane each,
// one value longer each step.  The spread comes from each run's running minimum and maximum.
// Row j holds each run's j-th smallest value; a new value x takes min(row j, max(row j - 1, x))
// in row j.  A value's rank only rises as values join, and no median lies above rank 8, so
// rows past 8 are not kept.  The distortion grows by the distance from x to the middle pair
// [lo, hi] of the run before it (the sum of |m - value| is the same for every m between them,
// and no value lies inside).  A run's word is stored once the spread of one value more is
// known; a run that cannot take a value more gets 255 for the spread less 1.
template <class Lanes>
inline void RunsFrom(ZuvoRunCache *cache, int p0) {
  using Bytes = typename Lanes::Bytes;
  const Bytes zero = Lanes::Fill(0), one = Lanes::Fill(1);
  Bytes row[9];
  row[0] = Lanes::Load(cache->v + p0);
#pragma GCC unroll 8
  for (int j = 1; j < 9; j++) row[j] = Lanes::Fill(255);
  Bytes least = row[0], largest = row[0], lo = row[0], hi = row[0], median = row[0];
  typename Lanes::Sums d;
  Lanes::Store(cache->spread[0] + p0, zero);
#pragma GCC unroll 16
  for (int n = 1; n < 16; n++) {
    const Bytes x = Lanes::Load(cache->v + p0 + n);
    least = Lanes::Min(least, x);
    largest = Lanes::Max(largest, x);
    const Bytes spread = Lanes::Sub(largest, least);
    Lanes::Store(cache->spread[n] + p0, spread);
    Lanes::StoreWords(cache, p0, n, d, median, Lanes::Or(Lanes::Sub(spread, one), Lanes::Full(p0, n)));
    d.Add(Lanes::Gap(lo, hi, x));
#pragma GCC unroll 8
    for (int j = n < 8 ? n : 8; j > 0; j--) row[j] = Lanes::Min(row[j], Lanes::Max(row[j - 1], x));
    row[0] = Lanes::Min(row[0], x);
    const int len = n + 1, half = len / 2;
    lo = row[half - 1 + (len & 1)];
    hi = row[half];
    median = Lanes::FlooredMean(lo, hi);
  }
  Lanes::StoreWords(cache, p0, 16, d, median, Lanes::Fill(255));
}

template <class Lanes>
inline void RunCacheSetUp(ZuvoRunCache *cache, const uint8_t *v) {
  memset(cache->v + 64, 0, 16);
  memcpy(cache->v, v, 64);
  for (int p = 0; p < 64; p += Lanes::kStarts) RunsFrom<Lanes>(cache, p);
}

inline void init(ZuvoRunCache *cache, const uint8_t *v) { RunCacheSetUp<Lanes16>(cache, v); }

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
