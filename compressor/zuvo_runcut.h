// The walk of a run cut over the cache, shared by the forms of the run kernel table (internal,
// C++ only).
#ifndef ZUVO_COMPRESSOR_RUNCUT_H
#define ZUVO_COMPRESSOR_RUNCUT_H

#include <string.h>

#include <algorithm>

#include "compressor/zuvo_candidates.h"

// Walks the runs from the start as ZuvoRunCut describes.  Grow(cache, p, threshold) lengthens
// the run from p, whose stop is within the threshold, to what the threshold allows and measures
// it again.  Bit p of unequal: the run from p has another median than the one before it.
template <void (*Grow)(ZuvoRunCache *, int, int), bool kOut>
inline int ZuvoRunCutWalkInto(ZuvoRunCache *cache, int threshold, uint8_t *out, uint32_t *distortion, uint64_t *same) {
  int next = 256;
  uint32_t d = 0;
  uint64_t unequal = 0;
  int previous = -1;
  for (int p = 0; p < 64; p += cache->length[p]) {
    if (cache->stop[p] <= threshold) Grow(cache, p, threshold);
    next = std::min(next, (int)cache->stop[p]);
    d += cache->distortion[p];
    const int m = cache->median[p];
    unequal |= (uint64_t)(m != previous) << p;
    previous = m;
    if (kOut) memset(out + p, m, cache->length[p]);
  }
  *distortion = d;
  *same = ~(unequal >> 1) & ~(1ull << 63);
  return next;
}

// The walk with and without the values written: most cuts are only measured.
template <void (*Grow)(ZuvoRunCache *, int, int)>
inline int ZuvoRunCutWalk(ZuvoRunCache *cache, int threshold, uint8_t *out, uint32_t *distortion, uint64_t *same) {
  return out ? ZuvoRunCutWalkInto<Grow, true>(cache, threshold, out, distortion, same)
             : ZuvoRunCutWalkInto<Grow, false>(cache, threshold, out, distortion, same);
}

#endif
