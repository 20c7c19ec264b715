// The residue list read back as the decoder reads it, without writing it: each value change in
// order, with the bits taken up to it (internal, C++ only).
//
// The decoder's work list, for the residue, holds at its front the single indices that a group
// found not yet significant (the last one found first, each pass's ahead of the older ones)
// and behind them the trees, sixteens and groups still to split, in their order, groups
// appended as sixteens split.  A pass takes, in this order: one refinement bit for each
// significant value (in the order they became significant), one bit for each single (and a
// sign after a 1), then one bit for each tree, sixteen or group, those with a 1 splitting as the
// decoder splits them.  The walk here keeps the singles and the others in two lists of their
// own, which visits the entries in the same order as the one list.
#ifndef ZUVO_COMPRESSOR_RESIDUE_STEPS_H
#define ZUVO_COMPRESSOR_RESIDUE_STEPS_H

#include <stdint.h>
#include <string.h>

#include "decoder/zuvo_blocktables.h"
#include "decoder/zuvo_worklist.h"

struct ZuvoResidueCode {
  int8_t value[64];       // by coding index
  uint8_t magnitude[64];  // (-128: 128)
  uint8_t length[64];     // bit length of each magnitude
  uint64_t at_least[10];  // [n]: the indices of length n or more
  unsigned top;           // the largest length; 0 for a residue of zeros
};

// The changes of a residue code in the order the decoder makes them: the coding index, its
// value before and after, and the bits taken up to and with the change (the 3-bit plane count
// included).  A pass changes each value at most once: at most 64 + 7 x 64 changes.
struct ZuvoResidueSteps {
  uint32_t count;
  uint16_t bits[512];
  uint8_t index[512];
  int8_t before[512], after[512];
};

// Kernel table of the residue steps, each form with identical results: the code's set-up
// (portable; SSE2, the values gathered one at a time and the lengths from byte compares; AVX2,
// the values gathered by byte shuffles too) and the steps' measures (portable; AVX2, 32 steps a
// round, their pixels looked up by byte shuffles and the distortions summed in the lanes).
struct ZuvoResidueStepDsp {
  void (*code_of)(ZuvoResidueCode *code, const int8_t residue[64]);
  // The first steps->count (at most 128) steps of a residue read back over the prediction
  // against the source, distortion the prediction's own: step k's rate is its bits x 256 +
  // rate_base, its distortion the rebuilt block's; up to the first of distortion 0.  Returns
  // how many were measured; rate and dist (128 entries each) are not defined past them.
  int (*measures)(const ZuvoResidueSteps *steps, const uint8_t *prediction, const uint8_t *source,
                  uint32_t distortion, uint32_t rate_base, int32_t *rate, uint32_t *dist);
};
// Fills dsp for cpu_flags: the portable kernel, then what cpu_flags allow.
void ZuvoResidueStepDspInit(ZuvoResidueStepDsp *dsp, uint32_t cpu_flags);
// The table filled once for cpu_flags' level.
const ZuvoResidueStepDsp *ZuvoResidueStepDspGet(uint32_t cpu_flags);
// x86 builds: put the SSE2 and the AVX2 kernels in.
void ZuvoResidueStepDspInitSse2(ZuvoResidueStepDsp *dsp);
void ZuvoResidueStepDspInitAvx2(ZuvoResidueStepDsp *dsp);

// The residue (raster order) by coding index, with its lengths; through the table for
// ZuvoCpuFlags().
void ZuvoResidueCodeOf(ZuvoResidueCode *code, const int8_t residue[64]);

// Reads the code back, up to limit changes.  The refinements and the singles take no branch on
// the values: every one is noted where the next change goes, and counted only when it changes.
inline void ZuvoResidueStepsOf(const ZuvoResidueCode &code, uint32_t limit, ZuvoResidueSteps *out) {
  out->count = 0;
  if (!code.top || !limit) return;
  const unsigned c = code.top - 1;
  // The significant values in the order they became so, each with its value read so far; the
  // singles are room[head] .. room[63]: those found in a pass go in front of them, the last one
  // found first, so each is written where it goes (an index is found at most once).
  uint8_t significant[64], room[64];
  int8_t so_far[64];
  unsigned significants = 0, single_count = 0, head = 64;
  // The trees, sixteens and groups, in their order: at most the three trees' 3 x 4 groups and
  // the first group at once, each split entry taking its place.
  ZuvoWorkEntry others[16];
  unsigned other_count = 0;
  others[other_count++] = ZuvoWorkEntry{4, ZUVO_WORK_TREE};
  others[other_count++] = ZuvoWorkEntry{24, ZUVO_WORK_TREE};
  others[other_count++] = ZuvoWorkEntry{44, ZUVO_WORK_TREE};
  others[other_count++] = ZuvoWorkEntry{0, ZUVO_WORK_GROUP};
  uint32_t bits = 3, k = 0;
  uint8_t step = (uint8_t)(1u << c);
  // Notes a change at k (counted by the caller).  A pass changes each value at most once, so k
  // stays below 512.
  auto note = [&](unsigned index, int8_t before, int8_t after, uint32_t upto) {
    out->bits[k] = (uint16_t)upto;
    out->index[k] = (uint8_t)index;
    out->before[k] = before;
    out->after[k] = after;
  };
  for (unsigned pass = 0; pass <= c && k < limit; pass++) {
    const unsigned plane = c - pass;
    // The values of this pass's length, and the longer ones (none are left where an entry of
    // the decoder's list waits, but its bit is 1 only without them).
    const uint64_t now = code.at_least[plane + 1] & ~code.at_least[plane + 2], longer = code.at_least[plane + 2];
    // The refinements: a bit each, a change where the magnitude has the pass's bit.
    for (unsigned i = 0; i < significants; i++) {
      const unsigned index = significant[i];
      const unsigned change = code.magnitude[index] >> plane & 1u;
      const int8_t r = so_far[i];
      const int8_t v = (int8_t)(r >= 0 ? (uint8_t)(r + step) : (uint8_t)(r - step));
      note(index, r, v, ++bits);
      so_far[i] = change ? v : r;
      k += change;
    }
    // The singles: a bit each; those that stay keep their order.
    uint8_t *singles = room + head;
    unsigned kept = 0;
    for (unsigned i = 0; i < single_count; i++) {
      const unsigned index = singles[i];
      const unsigned now_significant = now >> index & 1;
      bits++;
      significant[significants] = (uint8_t)index;
      const int8_t v = (int8_t)(code.value[index] < 0 ? (uint8_t)(0u - step) : step);
      so_far[significants] = v;
      note(index, 0, v, bits + 1);
      significants += now_significant;
      bits += now_significant;
      k += now_significant;
      singles[kept] = (uint8_t)index;
      kept += now_significant ^ 1;
    }
    single_count = kept;
    // The others; members found not yet significant become singles for the next pass.
    unsigned found = 0, left = 0;
    for (unsigned i = 0; i < other_count;) {
      ZuvoWorkEntry &e = others[i];
      unsigned first, count;
      ZuvoWorkRange(e, &first, &count);
      const uint64_t range = ((1ull << count) - 1) << first;
      bits++;
      if (!(now & range) || (longer & range)) {
        others[left++] = e;
        i++;
        continue;
      }
      if (e.mode == ZUVO_WORK_SIXTEEN) {
        e.mode = ZUVO_WORK_GROUP;  // looked at again now
        for (unsigned g = 1; g <= 3; g++) others[other_count++] = ZuvoWorkEntry{(uint8_t)(first + 4 * g), ZUVO_WORK_GROUP};
        continue;
      }
      if (e.mode == ZUVO_WORK_TREE) {
        e = ZuvoWorkEntry{(uint8_t)(first + 4), ZUVO_WORK_SIXTEEN};  // looked at again after the group
      } else {
        i++;
      }
      // A member becomes significant (its sign follows) or a single, again without a branch on
      // the values: it is written to both lists and counted in one.
      for (unsigned index = first; index < first + 4; index++) {
        bits++;
        const unsigned now_significant = code.length[index] >= plane + 1;
        const int8_t v = (int8_t)(code.value[index] < 0 ? (uint8_t)(0u - step) : step);
        room[head - 1 - found] = (uint8_t)index;
        found += now_significant ^ 1;
        significant[significants] = (uint8_t)index;
        so_far[significants] = v;
        significants += now_significant;
        note(index, 0, v, bits + 1);
        bits += now_significant;
        k += now_significant;
      }
    }
    other_count = left;
    head -= found;
    single_count += found;
    step = (uint8_t)((int8_t)step >> 1);
  }
  out->count = k < limit ? k : limit;
}

#endif
