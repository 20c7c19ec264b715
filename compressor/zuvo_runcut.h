// The walk of a run cut over the cache, shared by the forms of the run kernel table (internal,
// C++ only).
#ifndef ZUVO_COMPRESSOR_RUNCUT_H
#define ZUVO_COMPRESSOR_RUNCUT_H

#include <string.h>

#include <algorithm>

#include "compressor/zuvo_candidates.h"

// Walks the runs from the start as ZuvoRunCut describes.  Lengths(cache, threshold, length)
// gives the length of the run from every start p that the threshold allows; every run's
// median and distortion are in the cache, so a step takes no branch on the values.  Bit p of
// unequal: the run from p has another median than the one before it.
template <void (*Lengths)(const ZuvoRunCache *, int, uint8_t *), bool kOut>
inline int ZuvoRunCutWalkInto(const ZuvoRunCache *cache, int threshold, uint8_t *out, uint32_t *distortion,
                              uint64_t *same) {
  uint8_t length[64];
  Lengths(cache, threshold, length);
  uint8_t values[64 + 16];  // each run's median is written 16 times, the next run's over it
  int next = 256;
  uint32_t d = 0;
  uint64_t unequal = 0;
  int previous = -1;
  for (int p = 0; p < 64;) {
    const int len = length[p];
    // The spread that a value more would give, when the run can take one.
    const int after = cache->spread[len & 15][p];
    next = std::min(next, len < std::min(16, 64 - p) ? after : 256);
    d += cache->distortion[len - 1][p];
    const int m = cache->median[len - 1][p];
    unequal |= (uint64_t)(m != previous) << p;
    previous = m;
    if (kOut) memset(values + p, m, 16);
    p += len;
  }
  if (kOut) memcpy(out, values, 64);
  *distortion = d;
  *same = ~(unequal >> 1) & ~(1ull << 63);
  return next;
}

// The walk with and without the values written: most cuts are only measured.
template <void (*Lengths)(const ZuvoRunCache *, int, uint8_t *)>
inline int ZuvoRunCutWalk(const ZuvoRunCache *cache, int threshold, uint8_t *out, uint32_t *distortion,
                          uint64_t *same) {
  return out ? ZuvoRunCutWalkInto<Lengths, true>(cache, threshold, out, distortion, same)
             : ZuvoRunCutWalkInto<Lengths, false>(cache, threshold, out, distortion, same);
}

#endif
