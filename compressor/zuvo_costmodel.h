/* The compressor's rate model of one plane kind: eight unit costs in 1/256 bit and the
 * trackers from which they are recomputed between frames. */
#ifndef ZUVO_COMPRESSOR_COSTMODEL_H
#define ZUVO_COMPRESSOR_COSTMODEL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  ZUVO_COST_TYPE = 0,        /* one block type symbol */
  ZUVO_COST_SCALED_TYPE = 1, /* one scaled block type symbol */
  ZUVO_COST_COLOUR = 2,      /* one colour value */
  ZUVO_COST_MASK = 3,        /* one two-colour mask */
  ZUVO_COST_MOTION = 4,      /* one motion vector */
  ZUVO_COST_INTRA = 5,       /* fixed part of an intra DCT block */
  ZUVO_COST_RESIDUE_DCT = 6, /* fixed part of a residue DCT block */
  ZUVO_COST_RUN = 7          /* one run length */
};

/* Tracker of every cost but the colour cost: bounds and the last four observations. */
typedef struct ZuvoCostTracker {
  uint32_t lower, upper;
  uint32_t bits[4];  /* newest first */
  uint32_t units[4]; /* newest first */
} ZuvoCostTracker;

/* Tracker of the colour cost.  bits is the observed bit total during a frame and holds the
 * bias of the estimate between frames. */
typedef struct ZuvoColourTracker {
  uint32_t lower, upper;
  uint32_t bits;
  uint32_t bias_applied;
  uint32_t count;
} ZuvoColourTracker;

typedef struct ZuvoCostModel {
  uint32_t cost[8];
  ZuvoCostTracker tracker01[2];  /* costs 0 and 1 */
  ZuvoColourTracker colour;      /* cost 2 */
  ZuvoCostTracker tracker37[5];  /* costs 3 to 7 */
} ZuvoCostModel;

#ifdef __cplusplus
static_assert(sizeof(ZuvoCostModel) == 332, "ZuvoCostModel layout");
#endif

/* The tracker of cost i (i != 2). */
static inline ZuvoCostTracker *ZuvoTracker(ZuvoCostModel *m, int i) {
  return i < 2 ? &m->tracker01[i] : &m->tracker37[i - 3];
}

#ifdef __cplusplus
}
#endif

#endif
