// Scaled candidates of one 16x16 area: the area halved to 8x8, coded as one of the block
// types a scaled block can carry, and measured pixel-doubled against the full area.
#include <string.h>

#include "compressor/zuvo_dctmeasure.h"
#include "compressor/zuvo_kernels.h"
#include "compressor/zuvo_planewriter.h"
#include "compressor/zuvo_runcut.h"
#include "compressor/zuvo_sad.h"
#include "compressor/zuvo_scaledcand.h"
#include "decoder/zuvo_blocktables.h"
#include "decoder/zuvo_cpu.h"

namespace {

// Run candidates of the halved block, one per threshold, through the staircase.  Each cut is
// measured in scan order against the four area pixels under each halved pixel, which sums the
// same differences as doubling the cut back to the area.
int ScaledRuns(ZuvoCandidate *list, const uint8_t *source, const uint8_t *halved, const ZuvoCostModel *model,
               const ZuvoEnvelope *stairs) {
  const ZuvoRunDsp *run = ZuvoRunDspGet(ZuvoCpuFlags());
  const ZuvoSadDsp *sad = ZuvoSadDspGet(ZuvoCpuFlags());
  const int s = run->best_scan(halved);
  const uint8_t *order = ZuvoRunScan[s];
  uint8_t v[64], part[2][64], under[4][64];
  run->in_scan(halved, s, v);
  for (int p = 0; p < 64; p++) {
    const uint8_t *area = source + 32 * (order[p] / 8) + 2 * (order[p] % 8);
    under[0][p] = area[0];
    under[1][p] = area[1];
    under[2][p] = area[16];
    under[3][p] = area[17];
  }
  ZuvoRunCache cache;
  run->init(&cache, v);
  const uint32_t colour = model->cost[ZUVO_COST_COLOUR], run_cost = model->cost[ZUVO_COST_RUN];
  int n = 0;
  auto take = [&](int t, int c, uint32_t, uint64_t same) {
    const uint32_t distortion = sad->quad_sad(part[c], under[0]);
    // Most cuts are beaten by another candidate already on the rate's floor.
    if (!ZuvoAboveStairs(stairs, ZuvoRunRateFloor(colour, same, run_cost) + 1024, distortion)) {
      const int32_t rate = ZuvoRunRateSame(colour, same, run_cost) + 1024;
      if (!ZuvoAboveStairs(stairs, rate, distortion)) ZuvoSetCandidate(&list[n++], rate, distortion, s * 256 + t, ZUVO_BLOCK_RUN);
    }
  };
  ZuvoEachCutInPairs(run, &cache, part[0], take);
  return ZuvoKeepStaircase(list, n);
}

int ScaledIntra(ZuvoCandidate *list, const uint8_t *source, const uint8_t *halved, const ZuvoCostModel *model) {
  int32_t coef[64];
  ZuvoForwardDCT(halved, coef);
  uint32_t bits_sum[16][2];
  const int n = ZuvoDctMeasureDspGet(ZuvoCpuFlags())->scaled_each(coef, ZuvoIntraQuantisers(), source, bits_sum);
  for (int q = 0; q < n; q++) {
    const int32_t rate = (int32_t)((bits_sum[q][0] + 4) * 256 + model->cost[ZUVO_COST_INTRA]);
    ZuvoSetCandidate(&list[q], rate, bits_sum[q][1], q, ZUVO_BLOCK_INTRA);
  }
  return n;
}

}  // namespace

extern "C" {

uint32_t ZuvoDoubledSad(const uint8_t block[64], const uint8_t area[256]) {
  return ZuvoSadDspGet(ZuvoCpuFlags())->doubled_sad(block, area);
}

uint32_t ZuvoAreaSadValue(const uint8_t area[256], uint8_t value) {
  const ZuvoSadDsp *sad = ZuvoSadDspGet(ZuvoCpuFlags());
  uint32_t sum = 0;
  for (int k = 0; k < 4; k++) sum += sad->block_sad_value(area + 64 * k, value);
  return sum;
}

int ZuvoScaledBlockCandidates(ZuvoCandidate *list, const uint8_t source[256], const uint8_t halved[64],
                              const uint8_t reference[256], int key_frame, const ZuvoCostModel *model) {
  // Skipping the area's blocks already gives exactly what a scaled block would.
  if (!key_frame && ZuvoDoubledSad(halved, reference) == 0) return 0;
  const uint32_t colour_cost = model->cost[ZUVO_COST_COLOUR];
  int n = 0;

  uint8_t middle_low, middle_high;
  ZuvoMiddleBytes(source, 256, &middle_low, &middle_high);
  const int colour = (middle_low + middle_high) / 2;
  const uint32_t fill = ZuvoAreaSadValue(source, (uint8_t)colour);
  ZuvoSetCandidate(&list[n++], (int32_t)colour_cost, fill, colour, ZUVO_BLOCK_FILL);
  if (!fill) return n;

  uint8_t half_sorted[64];
  memcpy(half_sorted, halved, 64);
  ZuvoSortBytes(half_sorted, 64);
  int low, high;
  if (ZuvoTwoColourPair(half_sorted, &low, &high)) {
    uint8_t block[64];
    ZuvoTwoColourBuild(block, halved, low, high);
    ZuvoSetCandidate(&list[n++], (int32_t)(model->cost[ZUVO_COST_MASK] + 2 * colour_cost), ZuvoDoubledSad(block, source),
        high * 256 + low, ZUVO_BLOCK_TWO_COLOUR);
  }
  // The intra candidates and the raw block come first, so that with the others so far they
  // leave out the run candidates that the staircase would drop.
  ZuvoCandidate intra[16], raw, bound[ZUVO_ENVELOPE_POINTS];
  const int intras = ScaledIntra(intra, source, halved, model);
  // Raw: what the halving alone loses.
  ZuvoSetCandidate(&raw, (int32_t)(64 * colour_cost), ZuvoDoubledSad(halved, source), 0, ZUVO_BLOCK_RAW);
  bound[0] = raw;  // dearer ones first, as the staircase's sort likes them
  memcpy(bound + 1, intra, sizeof(ZuvoCandidate) * intras);
  for (int i = 0; i < n; i++) bound[1 + intras + i] = list[n - 1 - i];
  ZuvoEnvelope stairs;
  ZuvoStairsOf(&stairs, bound, n + intras + 1);
  n += ScaledRuns(list + n, source, halved, model, &stairs);
  memcpy(list + n, intra, sizeof(ZuvoCandidate) * intras);
  n += intras;
  list[n++] = raw;
  return ZuvoKeepStaircase(list, n);
}

int ZuvoStoreScaledCandidates(ZuvoBlockInfo *info, const ZuvoCostModel *model, const uint8_t source[256],
                              const uint8_t halved[64], const uint8_t reference[256], int key_frame) {
  ZuvoCandidate list[ZUVO_MAX_CANDIDATES];
  int n = ZuvoScaledBlockCandidates(list, source, halved, reference, key_frame, model);
  n = ZuvoThinCandidates(list, n, ZUVO_AREA_CANDIDATES);
  memset(info, 0, sizeof *info);
  ZuvoStoreList(info, list, n,
                (int32_t)(2 * model->cost[ZUVO_COST_TYPE] + model->cost[ZUVO_COST_SCALED_TYPE]));
  return n;
}

void ZuvoScaledBlockWorkerItem(ZuvoPassJob *job, uint32_t item) {
  const uint32_t w = job->width, columns = w / 16;
  const uint32_t x = (item % columns) * 16, y = (item / columns) * 16;
  uint8_t source[256], reference[256], halved[64];
  for (int i = 0; i < 16; i++) memcpy(source + 16 * i, job->source + (size_t)(y + i) * w + x, 16);
  if (!job->key_frame) {
    for (int i = 0; i < 16; i++) memcpy(reference + 16 * i, job->reference + (size_t)(y + i) * w + x, 16);
  } else {
    memset(reference, 0, sizeof reference);
  }
  ZuvoHalveArea(source, 16, halved);
  ZuvoStoreScaledCandidates(&job->records[item], job->model, source, halved, reference, job->key_frame);
}

}  // extern "C"
