// The walk of the candidate prune, shared by the SIMD forms of the prune kernel table
// (internal, C++ only): the rates and distortions kept as doubles beside the list, so that a
// form can take the slopes of several candidates at once.
#ifndef ZUVO_COMPRESSOR_PRUNE_H
#define ZUVO_COMPRESSOR_PRUNE_H

#include "compressor/zuvo_candidates.h"

// Room for the candidates and the padding of the last group of four.
#define ZUVO_PRUNE_ROOM (ZUVO_MAX_CANDIDATES + 4)

// Prunes as ZuvoPruneCandidates does, with the same swaps.  Slopes(rate, distortion, slope,
// start, count, p) writes slope[start .. count rounded up to four) from the kept point at p to
// each candidate below and right of it (the double quotient, as the portable form divides), -1
// for the others (the padding is never below and right of a point), and returns the largest.  Positions below the kept count hold the kept points, which
// are never below and right of the last one either.  The next hull point is the first of the
// smallest rate among those of the largest slope; Hits(slope + i, largest) gives bit k set where
// slope[i + k] is the largest, k < 4.
template <double (*Slopes)(const double *, const double *, double *, int, int, int),
          unsigned (*Hits)(const double *, double)>
inline int ZuvoPruneWalk(ZuvoCandidate *list, int count) {
  if (count <= 1) return count;
  if (count > ZUVO_MAX_CANDIDATES) return ZuvoPruneDspGet(0)->prune(list, count);
  alignas(32) double rate[ZUVO_PRUNE_ROOM], distortion[ZUVO_PRUNE_ROOM], slope[ZUVO_PRUNE_ROOM];
  // The cheapest candidate (rate, then distortion; the first of equals), the smallest distortion.
  int first = 0;
  uint64_t first_key = ~0ull;
  uint32_t m = list[0].distortion;
  for (int i = 0; i < count; i++) {
    const uint64_t key = (uint64_t)((uint32_t)list[i].rate ^ 0x80000000u) << 32 | list[i].distortion;
    first = key < first_key ? i : first;
    first_key = key < first_key ? key : first_key;
    m = list[i].distortion < m ? list[i].distortion : m;
    rate[i] = list[i].rate;
    distortion[i] = list[i].distortion;
  }
  for (int i = count; i % 4; i++) {
    rate[i] = -1e300;
    distortion[i] = 1e300;
  }
  auto take = [&](int to, int from) {
    const ZuvoCandidate c = list[to];
    list[to] = list[from];
    list[from] = c;
    const double r = rate[to], d = distortion[to];
    rate[to] = rate[from];
    distortion[to] = distortion[from];
    rate[from] = r;
    distortion[from] = d;
  };
  take(0, first);
  int kept = 1;
  while (list[kept - 1].distortion != m) {
    const int start = kept & ~3;
    const double largest = Slopes(rate, distortion, slope, start, count, kept - 1);
    if (largest < 0) break; /* cannot happen: the smallest distortion is still ahead */
    int best = -1;
    for (int i = start; i < count; i += 4)
      for (unsigned hits = Hits(slope + i, largest); hits; hits &= hits - 1) {
        const int at = i + __builtin_ctz(hits);
        if (best < 0 || rate[at] < rate[best]) best = at;
      }
    take(kept, best);
    kept++;
  }
  return kept;
}

#endif
