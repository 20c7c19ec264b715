// A floor under every run cut of a block at once, to leave out a block's run candidates when
// all of them lie above the envelope of its other candidates.
//
// The envelope is a lower convex hull, so a point lies above it where it lies above the line of
// every segment: nu d + mu r > K with nu the segment's rise in rate, mu its fall in distortion
// and K = nu d_i + mu r_i.  A cut's coded values fall into pieces as the rate's stretches take
// them: equal stretches (2 to 16 equal values, a colour and a run each, C = colour + run + 256)
// and single values (a colour each, and a run for the first of an unequal stretch, which
// follows an equal one or starts the block; a last value after an equal stretch is a colour
// only).  So for every cut rate >= 1024 + the sum of those costs over its pieces, and d >= the
// sum of the pieces' distortions about their medians, and d + (mu / nu) rate is at least the
// least such sum over every cutting of the values into pieces of 1 to 16, a path through the
// 64 places that piece_floor finds for all the segments at once.  When that floor is above
// K / nu for every segment that a cut's rate can reach, no cut is kept.
#include <string.h>

#include <algorithm>

#include "compressor/zuvo_candidates.h"
#include "compressor/zuvo_runcut.h"
#include "decoder/zuvo_cpu.h"

extern "C" void ZuvoRunPieceFloor(const ZuvoRunCache *cache, const float lone[8], const float first[8],
                                  const float longer[8], float least[8]) {
  // As the SIMD forms' path: the least sum to each place with a longer piece last and with one
  // value last, place 0 counting as after a longer piece.
  float best[65][8], ending[8], single[8];
  for (int k = 0; k < 8; k++) {
    best[0][k] = 0;
    best[1][k] = single[k] = first[k];
    ending[k] = __builtin_inff();
  }
  for (int p = 2; p <= 64; p++)
    for (int k = 0; k < 8; k++) {
      float shorter = best[p - 2][k] + (float)(cache->run[1][p - 2] & 0xFFFF);
      for (int n = 3; n <= std::min(16, p); n++)
        shorter = std::min(shorter, best[p - n][k] + (float)(cache->run[n - 1][p - n] & 0xFFFF));
      single[k] = std::min(ending[k] + (p == 64 ? lone[k] : first[k]), single[k] + lone[k]);
      ending[k] = shorter + longer[k];
      best[p][k] = std::min(ending[k], single[k]);
    }
  memcpy(least, best[64], sizeof best[64]);
}

extern "C" int ZuvoRunCutsAbove(const ZuvoRunCache *cache, const ZuvoEnvelope *e, uint32_t colour_cost,
                                uint32_t run_cost) {
  // Costs this large never come from a cost model; the products below stay far inside 64 bits.
  if (colour_cost > (1u << 20) || run_cost > (1u << 20) || e->count < 2 || e->distortion[e->count - 1] != 0)
    return 0;
  const int64_t piece = (int64_t)colour_cost + run_cost + 256;
  // No cut is cheaper than four equal stretches: 63 values need four stretches of at most 16.
  const int64_t least_rate = 1024 + 4 * piece;
  if (e->rate[0] >= least_rate) return 0;
  // The segments whose rates a cut can reach, one lane each; weights rounded down.
  int first = 0;
  while (first + 1 < e->count && e->rate[first + 1] <= least_rate) first++;
  const int lanes = e->count - 1 - first;
  if (lanes < 1 || lanes > 8) return 0;
  float lone[8] = {}, single[8] = {}, longer[8] = {}, least[8];
  for (int k = 0; k < lanes; k++) {
    const int i = first + k;
    const int64_t nu = (int64_t)e->rate[i + 1] - e->rate[i], mu = (int64_t)e->distortion[i] - e->distortion[i + 1];
    if (nu <= 0 || mu <= 0) return 0;
    const double lambda = (double)mu / (double)nu;
    const float shave = 1.0f - 1.0f / (1 << 20);
    lone[k] = (float)(lambda * (double)colour_cost) * shave;
    single[k] = (float)(lambda * (double)(colour_cost + run_cost + 256)) * shave;
    longer[k] = (float)(lambda * (double)piece) * shave;
  }
  ZuvoRunDspGet(ZuvoCpuFlags())->piece_floor(cache, lone, single, longer, least);
  for (int k = 0; k < lanes; k++) {
    const int i = first + k;
    const int64_t nu = (int64_t)e->rate[i + 1] - e->rate[i], mu = (int64_t)e->distortion[i] - e->distortion[i + 1];
    // The float path adds at most 130 times, each rounding by at most 2^-24: a 2^-15 less is
    // below the exact least; taken in 4096ths and compared in whole numbers.
    const __int128 floor = (int64_t)((double)least[k] * (1.0 - 1.0 / 32768) * 4096);
    const __int128 k4096 = 4096 * (nu * (__int128)e->distortion[i] + mu * (__int128)e->rate[i]);
    if (nu * floor + 4096 * (__int128)mu * 1024 <= k4096) return 0;
  }
  return 1;
}
