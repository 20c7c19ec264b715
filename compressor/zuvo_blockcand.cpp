// Candidate generators of one 8x8 block.
#include <stdlib.h>
#include <string.h>

#include "compressor/zuvo_candidates.h"
#include "compressor/zuvo_kernels.h"
#include "compressor/zuvo_sad.h"
#include "decoder/zuvo_blocktables.h"
#include "decoder/zuvo_cpu.h"
#include "decoder/zuvo_idct.h"
#include "decoder/zuvo_idct_dsp.h"

namespace {

// The residue candidates as the stepper reveals the residue: the rebuilt block and its
// distortion follow one changed pixel at a time.
struct ResidueSteps {
  ZuvoCandidate *list;
  int made;
  const uint8_t *source, *prediction;
  int32_t motion_cost;
  uint8_t block[64];
  uint32_t distortion;
};

int ResidueStep(void *user, uint32_t k, uint32_t bits, const int8_t *raster, unsigned changed) {
  ResidueSteps *s = static_cast<ResidueSteps *>(user);
  const int was = s->block[changed], now = (uint8_t)(s->prediction[changed] + (uint8_t)raster[changed]);
  const int src = s->source[changed];
  s->distortion = s->distortion + (uint32_t)std::abs(now - src) - (uint32_t)std::abs(was - src);
  s->block[changed] = (uint8_t)now;
  const uint32_t d = s->distortion;
  ZuvoSetCandidate(&s->list[s->made++], (int32_t)(bits * 256 + 7 * 256) + s->motion_cost, d, (int)k, ZUVO_BLOCK_RESIDUE);
  return d == 0 || k >= 127;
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
  const ZuvoRunDsp *run = ZuvoRunDspGet(ZuvoCpuFlags());
  const int s = run->best_scan(source);
  uint8_t v[64];
  for (int p = 0; p < 64; p++) v[p] = source[ZuvoRunScan[s][p]];
  ZuvoRunCache cache;
  run->init(&cache, v);
  int n = 0;
  for (int t = 0; t < 256;) {
    uint32_t d;
    uint64_t same;
    int next = run->cut(&cache, t, nullptr, &d, &same);
    ZuvoSetCandidate(&list[n++], ZuvoRunRateSame(model->cost[ZUVO_COST_COLOUR], same, model->cost[ZUVO_COST_RUN]) + 1024,
        d, s * 256 + t, ZUVO_BLOCK_RUN);
    t = next;
  }
  return ZuvoKeepStaircase(list, n);
}

int ZuvoIntraCandidates(ZuvoCandidate *list, const uint8_t *source, const ZuvoCostModel *model) {
  const ZuvoSadDsp *sad = ZuvoSadDspGet(ZuvoCpuFlags());
  const ZuvoIdctDsp *idct = ZuvoIdctDspGet(ZuvoCpuFlags());
  const ZuvoQuantDsp *quantiser = ZuvoQuantDspGet(ZuvoCpuFlags());
  int32_t coef[64];
  ZuvoForwardDCT(source, coef);
  int n = 0;
  for (unsigned q = 0; q < 16; q++) {
    int16_t quant[64];
    quantiser->quantize(ZuvoIntraQuant(q), coef, quant);
    if (ZuvoAcZero(quant)) break;
    uint8_t block[64];
    idct->put(quant, ZuvoIntraDequant(q), block, 8);
    ZuvoSetCandidate(&list[n++], (int32_t)((quantiser->coefficient_bits(quant) + 4) * 256 + model->cost[ZUVO_COST_INTRA]),
        sad->block_sad(block, source), (int)q, ZUVO_BLOCK_INTRA);
  }
  return n;
}

int ZuvoResidueCandidates(ZuvoCandidate *list, const uint8_t *source, const int8_t *residue,
                          const uint8_t *prediction, const ZuvoCostModel *model) {
  ResidueSteps s{list, 0, source, prediction, (int32_t)model->cost[ZUVO_COST_MOTION], {}, 0};
  memcpy(s.block, prediction, 64);
  s.distortion = ZuvoBlockSad(prediction, source);
  ZuvoStepResidueOf(residue, ResidueStep, &s);
  return s.made;
}

int ZuvoResidueDctCandidates(ZuvoCandidate *list, const uint8_t *source, const int8_t *residue,
                             const uint8_t *prediction, const ZuvoCostModel *model) {
  const ZuvoSadDsp *sad = ZuvoSadDspGet(ZuvoCpuFlags());
  const ZuvoIdctDsp *idct = ZuvoIdctDspGet(ZuvoCpuFlags());
  const ZuvoQuantDsp *quantiser = ZuvoQuantDspGet(ZuvoCpuFlags());
  int32_t coef[64];
  ZuvoForwardDCTResidue(residue, coef);
  int n = 0;
  for (unsigned q = 0; q < 16; q++) {
    int16_t quant[64];
    quantiser->quantize(ZuvoResidueQuant(q), coef, quant);
    quant[0] = ZuvoClampResidueDC(quant[0]);
    uint8_t block[64];
    idct->add(quant, ZuvoResidueDequant(q), block, 8, prediction, 8);
    ZuvoSetCandidate(&list[n++],
        (int32_t)((quantiser->coefficient_bits(quant) + 4) * 256 + model->cost[ZUVO_COST_RESIDUE_DCT] +
                  model->cost[ZUVO_COST_MOTION]),
        sad->block_sad(block, source), (int)q, ZUVO_BLOCK_RESIDUE_DCT);
    if (ZuvoAcZero(quant)) break;
  }
  return n;
}

int ZuvoBlockCandidates(ZuvoCandidate *list, const uint8_t *source, const int8_t *residue,
                        const uint8_t *prediction, const uint8_t *colocated, int key_frame,
                        const ZuvoCostModel *model) {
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
  if (!fill) return ZuvoPruneCandidates(list, n);
  n += ZuvoTwoColourCandidate(list + n, source, sorted, model);
  n += ZuvoRunCandidates(list + n, source, model);
  n += ZuvoIntraCandidates(list + n, source, model);
  if (!key_frame) {
    n += ZuvoResidueCandidates(list + n, source, residue, prediction, model);
    n += ZuvoResidueDctCandidates(list + n, source, residue, prediction, model);
    ZuvoSetCandidate(&list[n++], (int32_t)model->cost[ZUVO_COST_MOTION], sad->block_sad(prediction, source), 0,
        ZUVO_BLOCK_MOTION);
  }
  ZuvoSetCandidate(&list[n++], (int32_t)(64 * model->cost[ZUVO_COST_COLOUR]), 0, 0, ZUVO_BLOCK_RAW);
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
