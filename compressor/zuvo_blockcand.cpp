// Candidate generators of one 8x8 block.
#include <stdlib.h>
#include <string.h>

#include "compressor/zuvo_candidates.h"
#include "compressor/zuvo_dctmeasure.h"
#include "compressor/zuvo_kernels.h"
#include "compressor/zuvo_residue_steps.h"
#include "compressor/zuvo_runcut.h"
#include "compressor/zuvo_sad.h"
#include "decoder/zuvo_blocktables.h"
#include "decoder/zuvo_cpu.h"

namespace {

// Whether b lies strictly above the line from a to c, where a.rate < b.rate < c.rate.  Such a
// candidate is never on the lower convex hull of a list that holds a and c, so pruning never
// keeps it.
inline bool AboveChord(const ZuvoCandidate &a, const ZuvoCandidate &b, const ZuvoCandidate &c) {
  return ((int64_t)b.distortion - a.distortion) * ((int64_t)c.rate - a.rate) >
         ((int64_t)c.distortion - a.distortion) * ((int64_t)b.rate - a.rate);
}

// Appends c to a family of candidates whose rates rise, after dropping its last ones while they
// lie above the line from the one before them to c; returns the family's new count.
inline int AppendBelowChords(ZuvoCandidate *family, int count, const ZuvoCandidate &c) {
  while (count >= 2 && AboveChord(family[count - 2], family[count - 1], c)) count--;
  family[count] = c;
  return count + 1;
}

// The same for a whole family in place.
int KeepBelowChords(ZuvoCandidate *family, int count) {
  int kept = 0;
  for (int i = 0; i < count; i++) kept = AppendBelowChords(family, kept, family[i]);
  return kept;
}

}  // namespace

extern "C" void ZuvoEnvelopeOf(ZuvoEnvelope *envelope, ZuvoCandidate *list, int count) {
  // The staircase, then the points below every chord of their neighbours: the lower hull.
  const int kept = KeepBelowChords(list, ZuvoKeepStaircase(list, count));
  envelope->count = kept;
  for (int i = 0; i < kept; i++) {
    envelope->rate[i] = list[i].rate;
    envelope->distortion[i] = list[i].distortion;
  }
}

extern "C" void ZuvoStairsOf(ZuvoEnvelope *stairs, ZuvoCandidate *list, int count) {
  const int kept = ZuvoKeepStaircase(list, count);
  stairs->count = kept;
  for (int i = 0; i < kept; i++) {
    stairs->rate[i] = list[i].rate;
    stairs->distortion[i] = list[i].distortion;
  }
}

namespace {

// A candidate's rate and distortion as one key that orders them as the staircase does (rate,
// then distortion), with a number of the candidate's own (0..63) in its low 6 bits: a block's
// distortions are below 2^26.
inline uint64_t KeyOf(const ZuvoCandidate &c, unsigned id) {
  return (uint64_t)((uint32_t)c.rate ^ 0x80000000u) << 32 | (uint64_t)c.distortion << 6 | id;
}

// Keys of a family that the generator gives dearer ones first, in rising order; candidate i of
// the family is numbered first + i.
int RisingKeys(uint64_t *key, const ZuvoCandidate *family, int count, unsigned first) {
  for (int i = 0; i < count; i++) {
    const uint64_t k = KeyOf(family[count - 1 - i], first + (unsigned)(count - 1 - i));
    int j = i;
    for (; j > 0 && key[j - 1] > k; j--) key[j] = key[j - 1];
    key[j] = k;
  }
  return count;
}

// Two rising lists of keys, each followed by a key above all others, merged into out (without
// a branch on the keys); returns the count.
int MergeKeys(uint64_t *out, const uint64_t *a, int na, const uint64_t *b, int nb) {
  int i = 0, j = 0;
  for (int k = 0; k < na + nb; k++) {
    const uint64_t x = a[i], y = b[j];
    const int from_a = x <= y;
    out[k] = from_a ? x : y;
    i += from_a;
    j += from_a ^ 1;
  }
  return na + nb;
}

// The lower hull of candidates given as rising keys, as an envelope: the cheapest first, each
// next one less distorted, none on or above the chord of its neighbours.  Its points are the
// candidates' own, so that a candidate above it lies above the hull of any list that holds
// them (ZuvoAboveEnvelope); a point left out for want of room only raises it.  The numbers of
// the candidates found above the hull of the list (ZuvoAboveEnvelope's sense) are set in
// *above: those as distorted as a cheaper or as cheap candidate and more distorted or dearer,
// and those strictly above the chord of two others (those on it may stay on the hull).
void HullOfKeys(ZuvoEnvelope *e, const uint64_t *key, int count, uint64_t *above) {
  int kept = 0;
  uint8_t id[ZUVO_ENVELOPE_POINTS];
  uint64_t found = 0;
  for (int i = 0; i < count; i++) {
    const int64_t r = (int32_t)(uint32_t)((key[i] >> 32) ^ 0x80000000u), d = (uint32_t)key[i] >> 6;
    const unsigned number = (unsigned)key[i] & 63;
    if (kept && d >= e->distortion[kept - 1]) {
      found |= (uint64_t)(d > e->distortion[kept - 1] || r > e->rate[kept - 1]) << number;
      continue;
    }
    while (kept >= 2) {
      const int64_t on = ((int64_t)e->distortion[kept - 1] - e->distortion[kept - 2]) * (r - e->rate[kept - 2]);
      const int64_t chord = (d - e->distortion[kept - 2]) * ((int64_t)e->rate[kept - 1] - e->rate[kept - 2]);
      if (on < chord) break;
      found |= (uint64_t)(on > chord) << id[kept - 1];
      kept--;
    }
    if (kept == ZUVO_ENVELOPE_POINTS) continue;
    e->rate[kept] = (int32_t)r;
    e->distortion[kept] = (uint32_t)d;
    id[kept] = (uint8_t)number;
    kept++;
  }
  e->count = kept;
  *above = found;
}

// The candidates of a family numbered first + i whose numbers are not set in above, into out
// in their order; returns their count.
int NotAbove(ZuvoCandidate *out, const ZuvoCandidate *family, int count, unsigned first, uint64_t above) {
  int n = 0;
  for (int i = 0; i < count; i++) {
    out[n] = family[i];
    n += (int)(~above >> (first + (unsigned)i) & 1);
  }
  return n;
}

// The steps (rates rising) that ZuvoAboveEnvelope does not place above the envelope, into
// below; returns their count.  The steps are taken a segment of the envelope at a time, so that
// the test takes no branch.
int StepsNotAbove(uint8_t *below, const int32_t *rate, const uint32_t *dist, int count, const ZuvoEnvelope &e) {
  int k = 0, n = 0;
  for (; k < count && rate[k] < e.rate[0]; k++) below[n++] = (uint8_t)k;
  for (int j = 0; j + 1 < e.count; j++) {
    const int64_t r0 = e.rate[j], d0 = e.distortion[j];
    const int64_t dr = (int64_t)e.rate[j + 1] - r0, dd = (int64_t)e.distortion[j + 1] - d0;
    for (; k < count && rate[k] < e.rate[j + 1]; k++) {
      below[n] = (uint8_t)k;
      n += (dist[k] - d0) * dr <= dd * (rate[k] - r0);
    }
  }
  const int64_t rl = e.rate[e.count - 1], dl = e.distortion[e.count - 1];
  for (; k < count; k++) {
    below[n] = (uint8_t)k;
    n += dist[k] < dl || (dist[k] == dl && rate[k] <= rl);
  }
  return n;
}

// The residue candidates as the residue's code is read back: the rebuilt block and its
// distortion follow one changed pixel at a time.  With an envelope, the steps above it are
// left out and of the others those below their chords kept.
int ResidueCandidates(ZuvoCandidate *list, const uint8_t *source, const int8_t *residue, const uint8_t *prediction,
                      const ZuvoCostModel *model, const ZuvoEnvelope *envelope) {
  ZuvoResidueCode code;
  ZuvoResidueCodeOf(&code, residue);
  if (!code.top) return 0;
  ZuvoResidueSteps steps;
  ZuvoResidueStepsOf(code, 128, &steps);
  const int32_t motion_cost = (int32_t)model->cost[ZUVO_COST_MOTION];
  uint32_t distortion = ZuvoBlockSad(prediction, source);
  int32_t rate[128];
  uint32_t dist[128];
  int made = 0;
  for (uint32_t k = 0; k < steps.count; k++) {
    const unsigned at = ZuvoCoefficientOrder[steps.index[k]];
    const int p = prediction[at], src = source[at];
    const int was = (uint8_t)(p + (uint8_t)steps.before[k]), now = (uint8_t)(p + (uint8_t)steps.after[k]);
    distortion = distortion + (uint32_t)std::abs(now - src) - (uint32_t)std::abs(was - src);
    rate[k] = (int32_t)(steps.bits[k] * 256 + 7 * 256) + motion_cost;
    dist[k] = distortion;
    made++;
    if (!distortion) break;
  }
  if (!envelope) {
    for (int k = 0; k < made; k++) ZuvoSetCandidate(&list[k], rate[k], dist[k], k, ZUVO_BLOCK_RESIDUE);
    return made;
  }
  // Of the steps not above the envelope only those below their family's chords are kept, as
  // KeepBelowChords keeps them (each step reads at least one more bit, so the rates rise).
  uint8_t below[128], kept[128];
  const int count = StepsNotAbove(below, rate, dist, made, *envelope);
  int hull = 0;
  for (int i = 0; i < count; i++) {
    const int k = below[i];
    const int64_t r = rate[k], d = dist[k];
    while (hull >= 2) {
      const int a = kept[hull - 2], b = kept[hull - 1];
      if (((int64_t)dist[b] - dist[a]) * (r - rate[a]) <= (d - dist[a]) * ((int64_t)rate[b] - rate[a])) break;
      hull--;
    }
    kept[hull++] = (uint8_t)k;
  }
  for (int i = 0; i < hull; i++) ZuvoSetCandidate(&list[i], rate[kept[i]], dist[kept[i]], kept[i], ZUVO_BLOCK_RESIDUE);
  return hull;
}

// The block's candidates, unpruned.  With below_chords, the residue and the run candidates
// that lie above their family's chords are left out, and so are the run, residue and DCT
// candidates that lie above the envelope of the DCT, motion, skip, fill, two-colour and raw
// candidates: the pruned list keeps the same candidates, unless it has candidates of equal
// rate and distortion, between which the order of the list decides.
int BlockCandidates(ZuvoCandidate *list, const uint8_t *source, const int8_t *residue, const uint8_t *prediction,
                    const uint8_t *colocated, int key_frame, const ZuvoCostModel *model, bool below_chords) {
  const ZuvoSadDsp *sad = ZuvoSadDspGet(ZuvoCpuFlags());
  int n = 0;
  if (!key_frame) {
    uint32_t d = sad->block_sad(source, colocated);
    ZuvoSetCandidate(&list[n++], 0, d, 0, ZUVO_BLOCK_SKIP);
    if (!d) return n;
  }
  uint8_t sorted[64];
  memcpy(sorted, source, 64);
  ZuvoSortBytes(sorted, 64);
  int colour = (sorted[31] + sorted[32]) / 2;
  uint32_t fill = sad->block_sad_value(source, (uint8_t)colour);
  ZuvoSetCandidate(&list[n++], (int32_t)model->cost[ZUVO_COST_COLOUR], fill, colour, ZUVO_BLOCK_FILL);
  if (!fill) return n;
  n += ZuvoTwoColourCandidate(list + n, source, sorted, model);
  ZuvoCandidate motion;
  ZuvoSetCandidate(&motion, (int32_t)model->cost[ZUVO_COST_MOTION], key_frame ? 0 : sad->block_sad(prediction, source),
      0, ZUVO_BLOCK_MOTION);
  if (below_chords) {
    // The intra, residue DCT and motion candidates come first, so that with the others so far
    // and the raw block they bound the run and the residue candidates, nearly all of which lie
    // above their hull.
    ZuvoCandidate intra[16], dct[16], single[5];
    const int intras = ZuvoIntraCandidates(intra, source, model);
    const int dcts = key_frame ? 0 : ZuvoResidueDctCandidates(dct, source, residue, prediction, model);
    int singles = n;
    memcpy(single, list, sizeof(ZuvoCandidate) * n);
    if (!key_frame) single[singles++] = motion;
    ZuvoSetCandidate(&single[singles++], (int32_t)(64 * model->cost[ZUVO_COST_COLOUR]), 0, 0, ZUVO_BLOCK_RAW);
    uint64_t a[17], b[17], c[6], ab[33], all[38];
    const int na = RisingKeys(a, intra, intras, 0), nb = RisingKeys(b, dct, dcts, 16);
    const int nc = RisingKeys(c, single, singles, 32);
    a[na] = b[nb] = c[nc] = ~0ull;
    const int nab = MergeKeys(ab, a, na, b, nb);
    ab[nab] = ~0ull;
    const int count = MergeKeys(all, ab, nab, c, nc);
    ZuvoEnvelope envelope;
    uint64_t above;
    HullOfKeys(&envelope, all, count, &above);
    n += KeepBelowChords(list + n, ZuvoRunCandidatesBelow(list + n, source, model, &envelope));
    n += NotAbove(list + n, intra, intras, 0, above);
    if (!key_frame) {
      n += ResidueCandidates(list + n, source, residue, prediction, model, &envelope);
      n += NotAbove(list + n, dct, dcts, 16, above);
      list[n++] = motion;
    }
  } else {
    n += ZuvoRunCandidates(list + n, source, model);
    n += ZuvoIntraCandidates(list + n, source, model);
    if (!key_frame) {
      n += ResidueCandidates(list + n, source, residue, prediction, model, nullptr);
      n += ZuvoResidueDctCandidates(list + n, source, residue, prediction, model);
      list[n++] = motion;
    }
  }
  ZuvoSetCandidate(&list[n++], (int32_t)(64 * model->cost[ZUVO_COST_COLOUR]), 0, 0, ZUVO_BLOCK_RAW);
  return n;
}

// Whether one of the first kept candidates (rates rising, as pruning leaves them) has the rate
// and the distortion of one of the others up to count.  The others are first sifted through a
// 64-bit set of the kept ones' hashes.
uint32_t TwinHash(const ZuvoCandidate &c) {
  const uint64_t key = (uint64_t)(uint32_t)c.rate << 32 | c.distortion;
  return (uint32_t)((key * 0x9E3779B97F4A7C15ull) >> 58);
}

bool KeptHaveTwins(const ZuvoCandidate *list, int kept, int count) {
  uint64_t hashes = 0;
  for (int i = 0; i < kept; i++) hashes |= 1ull << TwinHash(list[i]);
  for (int j = kept; j < count; j++) {
    if (!(hashes >> TwinHash(list[j]) & 1)) continue;
    for (int i = 0; i < kept; i++)
      if (list[j].rate == list[i].rate && list[j].distortion == list[i].distortion) return true;
  }
  return false;
}

}  // namespace

extern "C" {

int ZuvoTwoColourCandidate(ZuvoCandidate *list, const uint8_t *source, const uint8_t *sorted,
                           const ZuvoCostModel *model) {
  int low, high;
  if (!ZuvoTwoColourPair(sorted, &low, &high)) return 0;
  uint8_t block[64];
  ZuvoTwoColourBuild(block, source, low, high);
  ZuvoSetCandidate(list, (int32_t)(model->cost[ZUVO_COST_MASK] + 2 * model->cost[ZUVO_COST_COLOUR]),
      ZuvoBlockSad(block, source), high * 256 + low, ZUVO_BLOCK_TWO_COLOUR);
  return 1;
}

int ZuvoRunCandidates(ZuvoCandidate *list, const uint8_t *source, const ZuvoCostModel *model) {
  return ZuvoRunCandidatesBelow(list, source, model, nullptr);
}

int ZuvoRunCandidatesBelow(ZuvoCandidate *list, const uint8_t *source, const ZuvoCostModel *model,
                           const ZuvoEnvelope *envelope) {
  const ZuvoRunDsp *run = ZuvoRunDspGet(ZuvoCpuFlags());
  const int s = run->best_scan(source);
  uint8_t v[64];
  for (int p = 0; p < 64; p++) v[p] = source[ZuvoRunScan[s][p]];
  ZuvoRunCache cache;
  run->init(&cache, v);
  const uint32_t colour = model->cost[ZUVO_COST_COLOUR], run_cost = model->cost[ZUVO_COST_RUN];
  // Most blocks have no cut below the envelope, and a floor under all of them shows it.
  if (envelope && ZuvoRunCutsAbove(&cache, envelope, colour, run_cost)) return 0;
  int n = 0;
  auto take = [&](int t, int, uint32_t d, uint64_t same) {
    // The rate's floor is enough to place most cuts above the envelope.
    if (!envelope || !ZuvoAboveEnvelope(envelope, ZuvoRunRateFloor(colour, same, run_cost) + 1024, d)) {
      const int32_t rate = ZuvoRunRateSame(colour, same, run_cost) + 1024;
      if (!envelope || !ZuvoAboveEnvelope(envelope, rate, d)) ZuvoSetCandidate(&list[n++], rate, d, s * 256 + t, ZUVO_BLOCK_RUN);
    }
  };
  ZuvoEachCutInPairs(run, &cache, nullptr, take);
  return ZuvoKeepStaircase(list, n);
}

int ZuvoIntraCandidates(ZuvoCandidate *list, const uint8_t *source, const ZuvoCostModel *model) {
  const ZuvoDctMeasureDsp *measures = ZuvoDctMeasureDspGet(ZuvoCpuFlags());
  int32_t coef[64];
  ZuvoForwardDCT(source, coef);
  int n = 0;
  for (unsigned q = 0; q < 16; q++) {
    uint32_t m[2];
    if (!measures->intra(coef, ZuvoIntraQuant(q), ZuvoIntraDequant(q), source, m)) break;
    ZuvoSetCandidate(&list[n++], (int32_t)((m[0] + 4) * 256 + model->cost[ZUVO_COST_INTRA]), m[1], (int)q,
        ZUVO_BLOCK_INTRA);
  }
  return n;
}

int ZuvoResidueCandidates(ZuvoCandidate *list, const uint8_t *source, const int8_t *residue,
                          const uint8_t *prediction, const ZuvoCostModel *model) {
  return ResidueCandidates(list, source, residue, prediction, model, nullptr);
}

int ZuvoResidueDctCandidates(ZuvoCandidate *list, const uint8_t *source, const int8_t *residue,
                             const uint8_t *prediction, const ZuvoCostModel *model) {
  const ZuvoDctMeasureDsp *measures = ZuvoDctMeasureDspGet(ZuvoCpuFlags());
  int32_t coef[64];
  ZuvoForwardDCTResidue(residue, coef);
  const uint32_t cost = model->cost[ZUVO_COST_RESIDUE_DCT] + model->cost[ZUVO_COST_MOTION];
  int n = 0;
  for (unsigned q = 0; q < 16; q++) {
    uint32_t m[2];
    const int ac = measures->residue(coef, ZuvoResidueQuant(q), ZuvoResidueDequant(q), prediction, source, m);
    ZuvoSetCandidate(&list[n++], (int32_t)((m[0] + 4) * 256 + cost), m[1], (int)q, ZUVO_BLOCK_RESIDUE_DCT);
    if (!ac) break;
  }
  return n;
}

int ZuvoBlockCandidates(ZuvoCandidate *list, const uint8_t *source, const int8_t *residue,
                        const uint8_t *prediction, const uint8_t *colocated, int key_frame,
                        const ZuvoCostModel *model) {
  // Most candidates of the long families are never kept: pruning a list without them is
  // quicker.  Where equal candidates could be told apart by their places in the list, the
  // whole list is pruned instead.
  int n = BlockCandidates(list, source, residue, prediction, colocated, key_frame, model, true);
  const int kept = ZuvoPruneCandidates(list, n);
  if (!KeptHaveTwins(list, kept, n)) return kept;
  n = BlockCandidates(list, source, residue, prediction, colocated, key_frame, model, false);
  return ZuvoPruneCandidates(list, n);
}

void ZuvoStoreList(ZuvoBlockInfo *info, const ZuvoCandidate *list, int count, int32_t extra_rate) {
  info->count = (uint8_t)count;
  info->current = 0;
  info->rate_step = 0;
  for (int i = 0; i < count; i++) {
    info->types[i] = list[i].type;
    info->parameters[i] = list[i].parameter;
    info->rates[i] = list[i].rate + extra_rate;
    info->distortions[i] = list[i].distortion;
  }
}

int ZuvoStoreCandidates(ZuvoBlockInfo *info, const uint8_t *source, const int8_t *residue,
                        const uint8_t *prediction, const ZuvoCostModel *model, int key_frame,
                        const uint8_t *colocated) {
  ZuvoCandidate list[ZUVO_MAX_CANDIDATES];
  int n = ZuvoBlockCandidates(list, source, residue, prediction, colocated, key_frame, model);
  n = ZuvoThinCandidates(list, n, ZUVO_BLOCK_CANDIDATES);
  ZuvoStoreList(info, list, n, (int32_t)model->cost[ZUVO_COST_TYPE]);
  return n;
}

/* A residue DC of -1024 has no code in a chunk's first value (10 bits and a sign): it is
 * coded, and rebuilt, as -1023. */
int16_t ZuvoClampResidueDC(int16_t dc) { return dc < -1023 ? (int16_t)-1023 : dc > 1023 ? (int16_t)1023 : dc; }

}  // extern "C"
