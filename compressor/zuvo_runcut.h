// The walk of a run cut over the cache, shared by the forms of the run kernel table, and the
// walk of a block's cuts in pairs, shared by the blocks' and the halved areas' run candidates
// (internal, C++ only).
#ifndef ZUVO_COMPRESSOR_RUNCUT_H
#define ZUVO_COMPRESSOR_RUNCUT_H

#include <string.h>

#include <algorithm>

#include "compressor/zuvo_candidates.h"

// What a walk of a cut gathers run by run: every run's distortion, median and the spread that a
// value more would give are in one word of the cache, so a run takes one read of it and no
// branch on the values.  Bit p of unequal: the run from p has another median than the one
// before it.
template <bool kOut>
struct ZuvoRunWalk {
  uint8_t values[64 + 16];  // each run's median is written 16 times, the next run's over it
  uint32_t next = 256, d = 0, previous = 0;  // (bit 0 of unequal is not used)
  uint64_t unequal = 0;

  void Take(const ZuvoRunCache *cache, int p, int len) {
    const uint32_t run = cache->run[len - 1][p];
    // A run that cannot take a value more holds 255 there: 256, no threshold.
    next = std::min(next, (run >> 24) + 1);
    d += run & 0xFFFF;
    unequal |= (uint64_t)(((run ^ previous) & 0xFF0000u) != 0) << p;
    previous = run;
    if (kOut) memset(values + p, (int)(run >> 16 & 255), 16);
  }
  int Finish(uint8_t *out, uint32_t *distortion, uint64_t *same) const {
    if (kOut) memcpy(out, values, 64);
    *distortion = d;
    *same = ~(unequal >> 1) & ~(1ull << 63);
    return (int)next;
  }
};

// Walks the runs from the start as ZuvoRunCut describes.  Lengths(cache, threshold, length)
// gives the length of the run from every start p that the threshold allows.
template <void (*Lengths)(const ZuvoRunCache *, int, uint8_t *), bool kOut>
inline int ZuvoRunCutWalkInto(const ZuvoRunCache *cache, int threshold, uint8_t *out, uint32_t *distortion,
                              uint64_t *same) {
  uint8_t length[64];
  Lengths(cache, threshold, length);
  ZuvoRunWalk<kOut> walk;
  for (int p = 0; p < 64; p += length[p]) walk.Take(cache, p, length[p]);
  return walk.Finish(out, distortion, same);
}

// The walk with and without the values written: most cuts are only measured.
template <void (*Lengths)(const ZuvoRunCache *, int, uint8_t *)>
inline int ZuvoRunCutWalk(const ZuvoRunCache *cache, int threshold, uint8_t *out, uint32_t *distortion,
                          uint64_t *same) {
  return out ? ZuvoRunCutWalkInto<Lengths, true>(cache, threshold, out, distortion, same)
             : ZuvoRunCutWalkInto<Lengths, false>(cache, threshold, out, distortion, same);
}

// Two cuts one after the other, as the run kernel table's cut2.
template <int (*Cut)(const ZuvoRunCache *, int, uint8_t *, uint32_t *, uint64_t *)>
inline void ZuvoRunCutTwo(const ZuvoRunCache *cache, const int threshold[2], uint8_t *out, uint32_t distortion[2],
                          uint64_t same[2], int next[2]) {
  for (int c = 0; c < 2; c++) next[c] = Cut(cache, threshold[c], out ? out + 64 * c : nullptr, &distortion[c], &same[c]);
}

// The portable form of the run kernel table's piece_floor.
extern "C" void ZuvoRunPieceFloor(const ZuvoRunCache *cache, const float lone[8], const float first[8],
                                  const float longer[8], float least[8]);

// The portable form's path through the 64 places with the eight weightings side by side in
// Lanes (eight floats: Load, Broadcast, Zero, +, Min, Store, and Distortions, the distortions of
// eight runs' words as floats): the pieces' distortions made floats once, each broadcast to
// the lanes where a piece ends.  At each place the least sum to there with a longer piece last
// (ending) and with one value last (single), and the least of the two (best).
template <class Lanes>
struct ZuvoPieceFloorPath {
  alignas(32) float dev[16][64];  // [n - 1][p]: the piece of n from p, n = 2..16
  Lanes best[65];
  Lanes ending, single, lone, first, longer;

  // The place p from the pieces of up to kMost ending there: the older places in two chains,
  // the place just before last, so that little waits on the places just found.
  template <int kMost>
  __attribute__((always_inline)) inline void Place(int p) {
    auto from = [&](int n) { return best[p - n] + Lanes::Broadcast(&dev[n - 1][p - n]); };
    Lanes shorter = from(2);
    if (kMost >= 3) {
      Lanes a = from(kMost), b = from(kMost > 3 ? kMost - 1 : kMost);
#pragma GCC unroll 16
      for (int n = kMost - 2; n >= 3; n -= 2) {
        a = Min(a, from(n));
        if (n > 3) b = Min(b, from(n - 1));
      }
      shorter = Min(Min(a, b), shorter);
    }
    single = Min(ending + (p == 64 ? lone : first), single + lone);
    ending = shorter + longer;
    best[p] = Min(ending, single);
  }
  template <int kMost>
  inline void PlacesUpTo() {
    if constexpr (kMost > 2) PlacesUpTo<kMost - 1>();
    Place<kMost>(kMost);
  }
};

template <class Lanes>
void ZuvoPieceFloor(const ZuvoRunCache *cache, const float lone[8], const float first[8], const float longer[8],
                    float least[8]) {
  ZuvoPieceFloorPath<Lanes> path;
  // Only the pieces that end by the last value; unrolled, as the loop's own count and branch
  // cost as much as a conversion.
#pragma GCC unroll 16
  for (int n = 2; n <= 16; n++)
#pragma GCC unroll 8
    for (int p = 0; p <= 64 - n; p += 8) Lanes::Distortions(cache->run[n - 1] + p, path.dev[n - 1] + p);
  path.lone = Lanes::Load(lone);
  path.first = Lanes::Load(first);
  path.longer = Lanes::Load(longer);
  // Place 0 counts as after a longer piece; place 1 is one value.
  const float none = __builtin_inff();
  path.best[0] = Lanes::Zero();
  path.best[1] = path.single = path.first;
  path.ending = Lanes::Broadcast(&none);
  path.template PlacesUpTo<15>();
  for (int p = 16; p <= 64; p++) path.template Place<16>(p);
  path.best[64].Store(least);
}

// Walks the cuts from threshold 0 up, two at a time through cut2: the next threshold is most
// often the one above.  Where it is not, the second cut is the first one again and is dropped.
// take(t, c, distortion, same) gets each cut in rising order, c its place in out (64 values
// each, when out is given).
template <class Take>
inline void ZuvoEachCutInPairs(const ZuvoRunDsp *run, const ZuvoRunCache *cache, uint8_t *out, Take take) {
  for (int t = 0; t < 256;) {
    uint32_t d[2];
    uint64_t same[2];
    int next[2];
    if (t == 255) {
      next[0] = run->cut(cache, t, out, &d[0], &same[0]);
    } else {
      const int thresholds[2] = {t, t + 1};
      run->cut2(cache, thresholds, out, d, same, next);
    }
    take(t, 0, d[0], same[0]);
    if (next[0] == t + 1 && t < 255) {
      take(t + 1, 1, d[1], same[1]);
      t = next[1];
    } else {
      t = next[0];
    }
  }
}

#endif
