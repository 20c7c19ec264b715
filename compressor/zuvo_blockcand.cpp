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

// Room for a block's candidates by number: the intra (0..15), residue DCT (16..31) and single
// (32..37) candidates, then from 64 its run cuts (at most one a threshold) and residue steps
// (at most 128).
constexpr int kFamilyRoom = 64, kNumbered = kFamilyRoom + 256 + 128;

// A candidate's rate and distortion as one key that orders them as the staircase does (rate,
// then distortion), with a number of the candidate's own (0..4095) in its low 12 bits: a
// block's distortions are sums of 64 byte differences, below 2^14.
inline uint64_t KeyOf(const ZuvoCandidate &c, unsigned id) {
  return (uint64_t)((uint32_t)c.rate ^ 0x80000000u) << 32 | (uint64_t)c.distortion << 12 | id;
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
    const int64_t r = (int32_t)(uint32_t)((key[i] >> 32) ^ 0x80000000u), d = (uint32_t)key[i] >> 12;
    const unsigned number = (unsigned)key[i] & 4095;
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

// The keys whose numbers are not set in above, into out in their order, and a key above all
// others after them; returns their count.
int KeysNotAbove(uint64_t *out, const uint64_t *key, int count, uint64_t above) {
  int n = 0;
  for (int i = 0; i < count; i++) {
    out[n] = key[i];
    n += (int)(~above >> (key[i] & 63) & 1);
  }
  out[n] = ~0ull;
  return n;
}

// Keys of candidates whose rates rise, numbered first + i, and a key above all others after them.
void KeysOf(uint64_t *key, const ZuvoCandidate *list, int count, unsigned first) {
  for (int i = 0; i < count; i++) key[i] = KeyOf(list[i], first + (unsigned)i);
  key[count] = ~0ull;
}

// Whether the key b lies strictly above the line from a to c, where a's rate < b's < c's.
inline bool KeyAboveChord(uint64_t a, uint64_t b, uint64_t c) {
  const int64_t ra = (int64_t)(a >> 32), da = (uint32_t)a >> 12;
  return ((int64_t)((uint32_t)b >> 12) - da) * ((int64_t)(c >> 32) - ra) >
         ((int64_t)((uint32_t)c >> 12) - da) * ((int64_t)(b >> 32) - ra);
}

// The candidates given as rising keys, as ZuvoPruneCandidates leaves them: the cheapest, then
// each next one less distorted and none strictly above the chord of its neighbours (those on a
// chord stay, as the prune's equal slopes take them: a block's distortions are below 2^14 and
// its rates' differences below 2^32, so the prune's quotients tell every two slopes apart).  A
// key's candidate is record[number].  Returns their count, or -1 where one of them has a twin
// (a key of its rate and distortion), between which the order of the list decides.
int PruneKeys(ZuvoCandidate *out, const uint64_t *key, int count, const ZuvoCandidate *record) {
  uint64_t hull[kNumbered];
  uint8_t twin[kNumbered];
  int kept = 0;
  for (int i = 0; i < count; i++) {
    const uint64_t k = key[i];
    if (kept && (uint32_t)k >> 12 >= (uint32_t)hull[kept - 1] >> 12) {
      twin[kept - 1] |= k >> 12 == hull[kept - 1] >> 12;
      continue;
    }
    while (kept >= 2 && KeyAboveChord(hull[kept - 2], hull[kept - 1], k)) kept--;
    hull[kept] = k;
    twin[kept] = 0;
    kept++;
  }
  for (int i = 0; i < kept; i++) {
    if (twin[i]) return -1;
    out[i] = record[hull[i] & 4095];
  }
  return kept;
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
  const ZuvoResidueStepDsp *dsp = ZuvoResidueStepDspGet(ZuvoCpuFlags());
  ZuvoResidueCode code;
  dsp->code_of(&code, residue);
  if (!code.top) return 0;
  ZuvoResidueSteps steps;
  ZuvoResidueStepsOf(code, 128, &steps);
  int32_t rate[128];
  uint32_t dist[128];
  const int made = dsp->measures(&steps, prediction, source, ZuvoBlockSad(prediction, source),
      7 * 256 + model->cost[ZUVO_COST_MOTION], rate, dist);
  if (!envelope) {
    for (int k = 0; k < made; k++) ZuvoSetCandidate(&list[k], rate[k], dist[k], k, ZUVO_BLOCK_RESIDUE);
    return made;
  }
  // Of the steps not above the envelope only those below their family's chords are kept, as
  // KeepBelowChords keeps them (each step reads at least one more bit, so the rates rise).
  uint8_t below[128], kept[128];
  const int count = StepsNotAbove(below, rate, dist, made, *envelope);
  // The kept steps' rates and distortions beside their numbers, so that a pop reads them at once.
  int64_t hull_rate[128], hull_dist[128];
  int hull = 0;
  for (int i = 0; i < count; i++) {
    const int k = below[i];
    const int64_t r = rate[k], d = dist[k];
    while (hull >= 2) {
      const int64_t ra = hull_rate[hull - 2], da = hull_dist[hull - 2];
      if ((hull_dist[hull - 1] - da) * (r - ra) <= (d - da) * (hull_rate[hull - 1] - ra)) break;
      hull--;
    }
    hull_rate[hull] = r;
    hull_dist[hull] = d;
    kept[hull++] = (uint8_t)k;
  }
  for (int i = 0; i < hull; i++) ZuvoSetCandidate(&list[i], rate[kept[i]], dist[kept[i]], kept[i], ZUVO_BLOCK_RESIDUE);
  return hull;
}

// The skip, fill and two-colour candidates of a block into list; returns their count, with
// *done set where one of them leaves no distortion and the block takes no others.
int FirstCandidates(ZuvoCandidate *list, const uint8_t *source, const uint8_t *colocated, int key_frame,
                    const ZuvoCostModel *model, bool *done) {
  const ZuvoSadDsp *sad = ZuvoSadDspGet(ZuvoCpuFlags());
  int n = 0;
  *done = true;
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
  *done = false;
  return n + ZuvoTwoColourCandidate(list + n, source, sorted, model);
}

void MotionAndRaw(ZuvoCandidate *motion, ZuvoCandidate *raw, const uint8_t *source, const uint8_t *prediction,
                  int key_frame, const ZuvoCostModel *model) {
  ZuvoSetCandidate(motion, (int32_t)model->cost[ZUVO_COST_MOTION],
      key_frame ? 0 : ZuvoSadDspGet(ZuvoCpuFlags())->block_sad(prediction, source), 0, ZUVO_BLOCK_MOTION);
  ZuvoSetCandidate(raw, (int32_t)(64 * model->cost[ZUVO_COST_COLOUR]), 0, 0, ZUVO_BLOCK_RAW);
}

// The block's candidates, unpruned.
int BlockCandidates(ZuvoCandidate *list, const uint8_t *source, const int8_t *residue, const uint8_t *prediction,
                    const uint8_t *colocated, int key_frame, const ZuvoCostModel *model) {
  bool done;
  int n = FirstCandidates(list, source, colocated, key_frame, model, &done);
  if (done) return n;
  ZuvoCandidate motion, raw;
  MotionAndRaw(&motion, &raw, source, prediction, key_frame, model);
  n += ZuvoRunCandidates(list + n, source, model);
  n += ZuvoIntraCandidates(list + n, source, model);
  if (!key_frame) {
    n += ResidueCandidates(list + n, source, residue, prediction, model, nullptr);
    n += ZuvoResidueDctCandidates(list + n, source, residue, prediction, model);
    list[n++] = motion;
  }
  list[n++] = raw;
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

// The block's candidates pruned, as ZuvoPruneCandidates leaves them, or -1 where candidates of
// equal rate and distortion could be told apart by their places in the list.  The intra,
// residue DCT, motion, skip, fill, two-colour and raw candidates come first, and their lower
// hull bounds the run and the residue candidates, nearly all of which lie above it; none above
// it, or above its family's chords, is ever kept, nor has a kept one's rate and distortion.
int PrunedBlockCandidates(ZuvoCandidate *list, const uint8_t *source, const int8_t *residue,
                          const uint8_t *prediction, const uint8_t *colocated, int key_frame,
                          const ZuvoCostModel *model) {
  ZuvoCandidate record[kNumbered];
  ZuvoCandidate *intra = record, *dct = record + 16, *single = record + 32, *below = record + kFamilyRoom;
  bool done;
  int singles = FirstCandidates(single, source, colocated, key_frame, model, &done);
  if (done) {
    memcpy(list, single, sizeof(ZuvoCandidate) * singles);
    const int kept = ZuvoPruneCandidates(list, singles);
    return KeptHaveTwins(list, kept, singles) ? -1 : kept;
  }
  ZuvoCandidate motion, raw;
  MotionAndRaw(&motion, &raw, source, prediction, key_frame, model);
  if (!key_frame) single[singles++] = motion;
  single[singles++] = raw;
  const int intras = ZuvoIntraCandidates(intra, source, model);
  const int dcts = key_frame ? 0 : ZuvoResidueDctCandidates(dct, source, residue, prediction, model);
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
  // The run and residue candidates not above the envelope, rates rising in each family.
  const int runs = KeepBelowChords(below, ZuvoRunCandidatesBelow(below, source, model, &envelope));
  const int residues =
      key_frame ? 0 : ResidueCandidates(below + runs, source, residue, prediction, model, &envelope);
  uint64_t not_above[39], run_keys[257], residue_keys[129], others[386], key[kNumbered];
  const int nk = KeysNotAbove(not_above, all, count, above);
  KeysOf(run_keys, below, runs, kFamilyRoom);
  KeysOf(residue_keys, below + runs, residues, kFamilyRoom + (unsigned)runs);
  const int no = MergeKeys(others, run_keys, runs, residue_keys, residues);
  others[no] = ~0ull;
  return PruneKeys(list, key, MergeKeys(key, not_above, nk, others, no), record);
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
  run->in_scan(source, s, v);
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
  int32_t coef[64];
  ZuvoForwardDCT(source, coef);
  uint32_t m[16][2];
  const int n = ZuvoDctMeasureDspGet(ZuvoCpuFlags())->intra_each(coef, ZuvoIntraQuantisers(), source, m);
  for (int q = 0; q < n; q++)
    ZuvoSetCandidate(&list[q], (int32_t)((m[q][0] + 4) * 256 + model->cost[ZUVO_COST_INTRA]), m[q][1], q,
                     ZUVO_BLOCK_INTRA);
  return n;
}

int ZuvoResidueCandidates(ZuvoCandidate *list, const uint8_t *source, const int8_t *residue,
                          const uint8_t *prediction, const ZuvoCostModel *model) {
  return ResidueCandidates(list, source, residue, prediction, model, nullptr);
}

int ZuvoResidueDctCandidates(ZuvoCandidate *list, const uint8_t *source, const int8_t *residue,
                             const uint8_t *prediction, const ZuvoCostModel *model) {
  int32_t coef[64];
  ZuvoForwardDCTResidue(residue, coef);
  const uint32_t cost = model->cost[ZUVO_COST_RESIDUE_DCT] + model->cost[ZUVO_COST_MOTION];
  uint32_t m[16][2];
  const int n =
      ZuvoDctMeasureDspGet(ZuvoCpuFlags())->residue_each(coef, ZuvoResidueQuantisers(), prediction, source, m);
  for (int q = 0; q < n; q++)
    ZuvoSetCandidate(&list[q], (int32_t)((m[q][0] + 4) * 256 + cost), m[q][1], q, ZUVO_BLOCK_RESIDUE_DCT);
  return n;
}

int ZuvoBlockCandidates(ZuvoCandidate *list, const uint8_t *source, const int8_t *residue,
                        const uint8_t *prediction, const uint8_t *colocated, int key_frame,
                        const ZuvoCostModel *model) {
  // Most candidates of the long families are never kept: pruning without them is quicker.
  // Where equal candidates could be told apart by their places in the list, the whole list is
  // pruned instead.
  const int kept = PrunedBlockCandidates(list, source, residue, prediction, colocated, key_frame, model);
  if (kept >= 0) return kept;
  return ZuvoPruneCandidates(list, BlockCandidates(list, source, residue, prediction, colocated, key_frame, model));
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
