/* Block candidates: the ways one 8x8 block (or one 16x16 area) could be coded, each with its
 * rate in 1/256 bit and the sum of absolute differences that it leaves. */
#ifndef ZUVO_COMPRESSOR_CANDIDATES_H
#define ZUVO_COMPRESSOR_CANDIDATES_H

#include <stdint.h>

#include "compressor/zuvo_costmodel.h"
#include "decoder/zuvo_blocktables.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  ZUVO_BLOCK_SKIP = 0,
  ZUVO_BLOCK_SCALED = 1,
  ZUVO_BLOCK_MOTION = 2,
  ZUVO_BLOCK_RUN = 3,
  ZUVO_BLOCK_RESIDUE = 4,
  ZUVO_BLOCK_INTRA = 5,
  ZUVO_BLOCK_FILL = 6,
  ZUVO_BLOCK_RESIDUE_DCT = 7,
  ZUVO_BLOCK_TWO_COLOUR = 8,
  ZUVO_BLOCK_RAW = 9,
  ZUVO_BLOCK_KEEP_FOUR = 15 /* merge only: the area keeps its four 8x8 blocks */
};

#define ZUVO_MAX_CANDIDATES 1024
#define ZUVO_BLOCK_CANDIDATES 32

typedef struct ZuvoCandidate {
  int32_t rate;
  uint32_t distortion;
  int16_t parameter;
  uint8_t type;
} ZuvoCandidate;

/* Fills one candidate record. */
static inline void ZuvoSetCandidate(ZuvoCandidate *c, int32_t rate, uint32_t distortion, int parameter, int type) {
  c->rate = rate;
  c->distortion = distortion;
  c->parameter = (int16_t)(uint16_t)parameter;
  c->type = (uint8_t)type;
}

/* 1 when every AC coefficient of a quantised block is 0. */
static inline int ZuvoAcZero(const int16_t q[64]) {
  for (int k = 1; k < 64; k++)
    if (q[k]) return 0;
  return 1;
}

typedef struct ZuvoBlockInfo {
  int32_t rate_step;
  int8_t current;
  uint8_t count;
  int8_t motion_x, motion_y;
  uint8_t types[ZUVO_BLOCK_CANDIDATES];
  int16_t parameters[ZUVO_BLOCK_CANDIDATES];
  int32_t rates[ZUVO_BLOCK_CANDIDATES];
  uint32_t distortions[ZUVO_BLOCK_CANDIDATES];
  uint32_t chosen_parameter, chosen_rate, chosen_distortion, chosen_type;
} ZuvoBlockInfo;

#ifdef __cplusplus
static_assert(sizeof(ZuvoBlockInfo) == 376, "ZuvoBlockInfo layout");
#endif

/* List filters.  The prune keeps the lower convex hull from the cheapest candidate (rate, then
 * distortion) to the smallest distortion, moved to the front in order; through the prune kernel
 * table for ZuvoCpuFlags(). */
int ZuvoKeepStaircase(ZuvoCandidate *list, int count);
int ZuvoPruneCandidates(ZuvoCandidate *list, int count);
int ZuvoThinCandidates(ZuvoCandidate *list, int count, int maximum);

/* The lower hull of some candidates, from the cheapest to the smallest distortion, as pruning
 * follows it: rates rising, distortions falling. */
#define ZUVO_ENVELOPE_POINTS 32
typedef struct ZuvoEnvelope {
  int count;
  int32_t rate[ZUVO_ENVELOPE_POINTS];
  uint32_t distortion[ZUVO_ENVELOPE_POINTS];
} ZuvoEnvelope;
/* The envelope of list (1..ZUVO_ENVELOPE_POINTS candidates; reordered and overwritten). */
void ZuvoEnvelopeOf(ZuvoEnvelope *envelope, ZuvoCandidate *list, int count);
/* 1 when a candidate of this rate and distortion lies strictly above the envelope, or right of
 * its end and not below it.  Pruning a list that holds the envelope's candidates never keeps
 * such a candidate, and none of the kept ones has its rate and distortion. */
static inline int ZuvoAboveEnvelope(const ZuvoEnvelope *e, int64_t rate, int64_t distortion) {
  if (rate < e->rate[0] || (rate == e->rate[0] && distortion <= e->distortion[0])) return 0;
  const int last = e->count - 1;
  if (rate >= e->rate[last])
    return distortion > e->distortion[last] || (distortion == e->distortion[last] && rate > e->rate[last]);
  int i = 0;
  while (e->rate[i + 1] <= rate) i++;
  /* Above the line of the segment under it: the hull is convex. */
  return (distortion - e->distortion[i]) * ((int64_t)e->rate[i + 1] - e->rate[i]) >
         ((int64_t)e->distortion[i + 1] - e->distortion[i]) * (rate - e->rate[i]);
}

/* The staircase of some candidates (as ZuvoKeepStaircase leaves it) into stairs. */
void ZuvoStairsOf(ZuvoEnvelope *stairs, ZuvoCandidate *list, int count);
/* 1 when one of the stairs is cheaper and not more distorted than a candidate of this rate and
 * distortion, or as cheap and less distorted: the staircase of a list that holds the stairs'
 * candidates never keeps such a candidate. */
static inline int ZuvoAboveStairs(const ZuvoEnvelope *stairs, int64_t rate, int64_t distortion) {
  /* The last stair not dearer has the smallest distortion of those not dearer. */
  int j = -1;
  while (j + 1 < stairs->count && stairs->rate[j + 1] <= rate) j++;
  if (j < 0) return 0;
  return stairs->distortion[j] < distortion || (stairs->distortion[j] == distortion && stairs->rate[j] < rate);
}

/* Kernel table of the prune: a portable, an SSE2 and an AVX2 form that leave the same list. */
typedef struct ZuvoPruneDsp {
  int (*prune)(ZuvoCandidate *list, int count);
} ZuvoPruneDsp;
/* Fills dsp for cpu_flags: the portable kernel, then what cpu_flags allow. */
void ZuvoPruneDspInit(ZuvoPruneDsp *dsp, uint32_t cpu_flags);
/* The table filled once for cpu_flags' level. */
const ZuvoPruneDsp *ZuvoPruneDspGet(uint32_t cpu_flags);
/* x86 builds: put the SSE2 and the AVX2 kernels in. */
void ZuvoPruneDspInitSse2(ZuvoPruneDsp *dsp);
void ZuvoPruneDspInitAvx2(ZuvoPruneDsp *dsp);

/* Run coding shared by the 8x8 and the scaled candidates and the plane writer.  The cache
 * holds one scan's 64 values with the spread of every stretch of up to 16 from each start, and
 * the median and the distortion of every run of up to 16 from each start, so that a cut at any
 * threshold only walks its runs. */
typedef struct ZuvoRunCache {
  uint8_t v[64 + 16];            /* the values, then 16 zeroes */
  uint8_t spread[16][64];        /* [k][p]: largest minus smallest of v[p .. p + k], the zeroes
                                    included (so that it never falls as k grows) */
  uint32_t run[16][64];          /* [n - 1][p]: the run v[p .. p + n - 1] (p + n <= 64): its sum
                                    of |median - value| (bits 0-15), its median (bits 16-23),
                                    and less 1 the spread it would have with one value more,
                                    255 when it can take none (n = 16 or p + n = 64) */
} ZuvoRunCache;
/* Fills the cache for 64 values; through the run kernel table for ZuvoCpuFlags(). */
void ZuvoRunCacheInit(ZuvoRunCache *cache, const uint8_t *v);
/* Cuts the values into runs of spread at most threshold (each as long as it can be, up to 16),
 * each replaced by its median, into out when not NULL; gives the sum of |median - value| and
 * the neighbours left equal (bit i: out[i] == out[i + 1]); returns the smallest spread that
 * stopped a run (the next threshold), 256 when none did.  Through the run kernel table for
 * ZuvoCpuFlags(). */
int ZuvoRunCut(const ZuvoRunCache *cache, int threshold, uint8_t *out, uint32_t *distortion, uint64_t *same);

/* Kernel table of run coding: the run cache (portable, SSE2), the cuts (portable, SSE2, AVX2),
 * the scan choice and the values in a scan's order (portable, AVX2), the sort of a block's 64
 * values (portable, AVX2), the floor under a block's cuts (portable, SSE2, AVX2) and the
 * two-colour pair (portable, AVX2), each form with identical results. */
typedef struct ZuvoRunDsp {
  void (*init)(ZuvoRunCache *cache, const uint8_t *v);
  int (*cut)(const ZuvoRunCache *cache, int threshold, uint8_t *out, uint32_t *distortion, uint64_t *same);
  /* Two cuts as cut makes them: [c] at threshold[c], its values at out + 64 c when out is not
   * NULL, its next threshold in next[c]. */
  void (*cut2)(const ZuvoRunCache *cache, const int threshold[2], uint8_t *out, uint32_t distortion[2],
               uint64_t same[2], int next[2]);
  int (*best_scan)(const uint8_t *block); /* as ZuvoBestRunScan */
  /* The raster block's values in scan order: v[p] = block[ZuvoRunScan[scan][p]]. */
  void (*in_scan)(const uint8_t *block, int scan, uint8_t *v);
  void (*sort64)(uint8_t *bytes);        /* as ZuvoSortBytes(bytes, 64) */
  /* For eight weightings k at once: the least, over every way of cutting the 64 values into
   * pieces of 1 to 16, of the sum over the pieces of their distortion (as the cache holds it)
   * and a weight: longer[k] for a piece of 2 or more, first[k] for a piece of one value after
   * a longer piece or at the start, lone[k] for one after a piece of one or for the last value;
   * into least[k].  In floats, added in the same order by every form (the same bits). */
  void (*piece_floor)(const ZuvoRunCache *cache, const float lone[8], const float first[8], const float longer[8],
                      float least[8]);
  int (*two_colour)(const uint8_t *sorted, int *low, int *high); /* as ZuvoTwoColourPair */
} ZuvoRunDsp;
/* Fills dsp for cpu_flags: the portable kernels, then what cpu_flags allow. */
void ZuvoRunDspInit(ZuvoRunDsp *dsp, uint32_t cpu_flags);
/* The table filled once for cpu_flags' level. */
const ZuvoRunDsp *ZuvoRunDspGet(uint32_t cpu_flags);
/* x86 builds: put the SSE2 and the AVX2 kernels in. */
void ZuvoRunDspInitSse2(ZuvoRunDsp *dsp);
void ZuvoRunDspInitAvx2(ZuvoRunDsp *dsp);
/* 1 when every cut of the cache's values, at any threshold, with colour and run costs as given,
 * lies above the envelope (so that ZuvoRunCandidatesBelow keeps none of them); 0 when that
 * cannot be shown.  Through the run kernel table for ZuvoCpuFlags(). */
int ZuvoRunCutsAbove(const ZuvoRunCache *cache, const ZuvoEnvelope *envelope, uint32_t colour_cost,
                     uint32_t run_cost);
/* One cut of v without a cache kept; returns the next threshold. */
int ZuvoRunPartition(uint8_t *out, const uint8_t *v, int threshold);
/* The rate of run-coding v, or of values whose equal neighbours are same (as above). */
int32_t ZuvoRunRate(uint32_t colour_cost, const uint8_t *v, uint32_t run_cost);
int32_t ZuvoRunRateSame(uint32_t colour_cost, uint64_t same, uint32_t run_cost);
/* A floor of ZuvoRunRateSame from the counts of same's stretches alone. */
int32_t ZuvoRunRateFloor(uint32_t colour_cost, uint64_t same, uint32_t run_cost);
uint64_t ZuvoRunSame(const uint8_t *v);
/* The scan order (0..15) whose score is the smallest for the raster block (the first of equal
 * ones); through the run kernel table for ZuvoCpuFlags(). */
int ZuvoBestRunScan(const uint8_t *block);

/* Two-colour search on 64 sorted values; returns 0 when they are all equal, else 1 with the
 * pair.  Through the run kernel table for ZuvoCpuFlags(). */
int ZuvoTwoColourPair(const uint8_t *sorted, int *low, int *high);
/* Each pixel takes low when |low - pixel| < |high - pixel|, else high. */
void ZuvoTwoColourBuild(uint8_t *out, const uint8_t *pixels, int low, int high);

/* The n bytes in rising order (64 of them through the run kernel table for ZuvoCpuFlags()). */
void ZuvoSortBytes(uint8_t *bytes, int n);
/* The values at n / 2 - 1 and n / 2 of the n bytes in order (2 <= n <= 65535). */
void ZuvoMiddleBytes(const uint8_t *bytes, int n, uint8_t *low, uint8_t *high);

/* Generators: each appends to list and returns how many it appended. */
int ZuvoTwoColourCandidate(ZuvoCandidate *list, const uint8_t *source, const uint8_t *sorted,
                           const ZuvoCostModel *model);
int ZuvoRunCandidates(ZuvoCandidate *list, const uint8_t *source, const ZuvoCostModel *model);
/* The same without the candidates above the envelope (which pruning never keeps). */
int ZuvoRunCandidatesBelow(ZuvoCandidate *list, const uint8_t *source, const ZuvoCostModel *model,
                           const ZuvoEnvelope *envelope);
int ZuvoIntraCandidates(ZuvoCandidate *list, const uint8_t *source, const ZuvoCostModel *model);
int ZuvoResidueCandidates(ZuvoCandidate *list, const uint8_t *source, const int8_t *residue,
                          const uint8_t *prediction, const ZuvoCostModel *model);
int ZuvoResidueDctCandidates(ZuvoCandidate *list, const uint8_t *source, const int8_t *residue,
                             const uint8_t *prediction, const ZuvoCostModel *model);

int ZuvoBlockCandidates(ZuvoCandidate *list, const uint8_t *source, const int8_t *residue,
                        const uint8_t *prediction, const uint8_t *colocated, int key_frame,
                        const ZuvoCostModel *model);
int ZuvoStoreCandidates(ZuvoBlockInfo *info, const uint8_t *source, const int8_t *residue,
                        const uint8_t *prediction, const ZuvoCostModel *model, int key_frame,
                        const uint8_t *colocated);

/* Stores a list (at most 32 after thinning) into a record, adding extra_rate to each rate. */
void ZuvoStoreList(ZuvoBlockInfo *info, const ZuvoCandidate *list, int count, int32_t extra_rate);

#ifdef __cplusplus
}
#endif

#endif
