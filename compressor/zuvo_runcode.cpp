// Run coding of a block: scan choice, partition into runs of bounded spread, run rate.
#include <string.h>

#include <algorithm>

#include "compressor/zuvo_candidates.h"
#include "compressor/zuvo_runcut.h"
#include "decoder/zuvo_cpu.h"

namespace {

// The distinct pairs of positions the run scans step between, and for each the scans that do
// (all ones in member[k][s] when scan s steps between pair k's positions).
struct ScanSteps {
  static constexpr int kMaxPairs = 16 * 63;
  int pairs = 0;
  uint8_t pair[kMaxPairs][2];
  uint16_t member[kMaxPairs][16];

  ScanSteps() {
    memset(member, 0, sizeof member);
    for (int s = 0; s < 16; s++)
      for (int k = 1; k < 64; k++) {
        const uint8_t a = std::min(ZuvoRunScan[s][k - 1], ZuvoRunScan[s][k]);
        const uint8_t b = std::max(ZuvoRunScan[s][k - 1], ZuvoRunScan[s][k]);
        int i = 0;
        while (i < pairs && !(pair[i][0] == a && pair[i][1] == b)) i++;
        if (i == pairs) {
          pair[i][0] = a;
          pair[i][1] = b;
          pairs++;
        }
        member[i][s] = 0xFFFF;
      }
  }
  static const ScanSteps &Get() {
    static const ScanSteps steps;
    return steps;
  }
};

void RunCacheInit(ZuvoRunCache *cache, const uint8_t *v) {
  memcpy(cache->v, v, 64);
  memset(cache->v + 64, 0, 16);
  for (int p = 0; p < 64; p++) {
    uint8_t lo = v[p], hi = v[p];
    for (int k = 0; k < 16; k++) {
      lo = std::min(lo, cache->v[p + k]);
      hi = std::max(hi, cache->v[p + k]);
      cache->spread[k][p] = (uint8_t)(hi - lo);
    }
    // The runs from p, one value longer each step: the values kept in order.
    uint8_t sorted[16];
    for (int n = 0; n < std::min(16, 64 - p); n++) {
      const uint8_t x = v[p + n];
      int j = n;
      for (; j > 0 && sorted[j - 1] > x; j--) sorted[j] = sorted[j - 1];
      sorted[j] = x;
      const int len = n + 1, half = len / 2;
      // The middle value (odd lengths) or the floored mean of the two middle ones; the median
      // lies between the lower and the upper half, so the sum of |median - value| is the upper
      // half's sum less the lower half's.
      const uint32_t median = (uint32_t)(sorted[half - 1 + (len & 1)] + sorted[half]) / 2;
      uint32_t sum = 0;
      for (int i = 0; i < half; i++) sum += (uint32_t)(sorted[len - 1 - i] - sorted[i]);
      const uint32_t after = len < std::min(16, 64 - p) ? cache->spread[len][p] - 1u : 255u;
      cache->run[n][p] = sum | median << 16 | (after & 255) << 24;
    }
  }
}

// The length of the run from every start that the threshold allows: spreads only grow with
// the length.
void RunLengths(const ZuvoRunCache *cache, int threshold, uint8_t *length) {
  for (int p = 0; p < 64; p++) {
    const int most = std::min(16, 64 - p);
    int len = 1;
    while (len < most && cache->spread[len][p] <= threshold) len++;
    length[p] = (uint8_t)len;
  }
}

int BestRunScan(const uint8_t *block) {
  // A scan's score is 1 plus, for each step between neighbours of unequal value, the size of
  // the step plus 1.  The scans share most of their steps: each distinct pair of positions is
  // measured once and its cost added to the score of every scan that steps across it.
  const ScanSteps &steps = ScanSteps::Get();
  uint16_t score[16];
  for (int s = 0; s < 16; s++) score[s] = 1;
  for (int k = 0; k < steps.pairs; k++) {
    const int d = std::abs((int)block[steps.pair[k][0]] - (int)block[steps.pair[k][1]]);
    const uint16_t cost = (uint16_t)(d ? d + 1 : 0);
    for (int s = 0; s < 16; s++) score[s] = (uint16_t)(score[s] + (cost & steps.member[k][s]));
  }
  int best = 0;
  for (int s = 1; s < 16; s++)
    if (score[s] < score[best]) best = s;
  return best;
}

void InScan(const uint8_t *block, int scan, uint8_t *v) {
  for (int p = 0; p < 64; p++) v[p] = block[ZuvoRunScan[scan][p]];
}

// The run rate as an automaton over the values: a stretch of equal values takes the next value
// while it equals the one before and the stretch holds fewer than 16; a stretch of unequal
// values while the next value differs from the one after it (the last value: always) and the
// stretch holds fewer than 16.  A new stretch is equal when its first value equals the next.
// Every stretch costs its run cost and a flag, an equal one a colour, an unequal one a colour a
// value; a last value that no stretch takes costs a colour only.  States: 0 before the first
// value, 1 + c equal stretches of c values, 17 + c unequal ones (c = 0..15 for 1..16 values).
struct RateSteps {
  // [state][bits b_(k-1) .. b_(k+3)] for values k .. k + 3: the next state, with the stretches
  // begun and the colours added in bits 8..15 and 16..23.  last: values 60..63 (b_63 unused).
  uint32_t middle[33][32], last[33][32];

  // One value k given b_(k-1) and b_k; adds to stretches and colours.
  static int Step(int state, int before, int own, bool final_value, uint32_t *stretches, uint32_t *colours) {
    if (state >= 1 && state <= 16 && before && state < 16) return state + 1;  // joins an equal stretch
    if (state >= 17 && (final_value || !own) && state < 32) {  // joins an unequal stretch
      ++*colours;
      return state + 1;
    }
    ++*colours;
    if (final_value) return 0;  // a last value alone
    ++*stretches;
    return own ? 1 : 17;
  }
  RateSteps() {
    for (int state = 0; state < 33; state++)
      for (int b = 0; b < 32; b++)
        for (int table = 0; table < 2; table++) {
          uint32_t stretches = 0, colours = 0;
          int st = state;
          for (int v = 0; v < 4; v++) st = Step(st, (b >> v) & 1, (b >> (v + 1)) & 1, table && v == 3, &stretches, &colours);
          (table ? last : middle)[state][b] = (uint32_t)st | stretches << 8 | colours << 16;
        }
  }
  static const RateSteps &Get() {
    static const RateSteps steps;
    return steps;
  }
};

// Set bits by halves (the base instruction set has no population count).
inline uint32_t BitCount(uint64_t x) {
  x = x - ((x >> 1) & 0x5555555555555555ull);
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return (uint32_t)((x * 0x0101010101010101ull) >> 56);
}

void SortBytes(uint8_t *bytes, int n) {
  if (n <= 24) {  // insertion sort for the short runs
    for (int i = 1; i < n; i++) {
      uint8_t v = bytes[i];
      int j = i;
      for (; j > 0 && bytes[j - 1] > v; j--) bytes[j] = bytes[j - 1];
      bytes[j] = v;
    }
    return;
  }
  if (n <= 256) {  // two stable passes by nibble, low then high
    uint8_t tmp[256];
    uint32_t low[17] = {}, high[17] = {};
    for (int i = 0; i < n; i++) {
      low[(bytes[i] & 15) + 1]++;
      high[(bytes[i] >> 4) + 1]++;
    }
    for (int d = 1; d < 16; d++) {
      low[d] += low[d - 1];
      high[d] += high[d - 1];
    }
    for (int i = 0; i < n; i++) tmp[low[bytes[i] & 15]++] = bytes[i];
    for (int i = 0; i < n; i++) bytes[high[tmp[i] >> 4]++] = tmp[i];
    return;
  }
  uint32_t hist[256] = {};
  for (int i = 0; i < n; i++) hist[bytes[i]]++;
  int k = 0;
  for (int v = 0; v < 256; v++)
    for (uint32_t c = hist[v]; c; c--) bytes[k++] = (uint8_t)v;
}

void Sort64(uint8_t *bytes) { SortBytes(bytes, 64); }

int TwoColourPair(const uint8_t *s, int *low_out, int *high_out) {
  if (s[0] == s[63]) return 0;
  uint32_t sums[65];
  sums[0] = 0;
  for (int k = 0; k < 64; k++) sums[k + 1] = sums[k] + s[k];
  // Every split between unequal values with a pair unlike the last such split's; the first of
  // the smallest cost.  Without branches: the choices are taken by masks (the compiler turns
  // plain selections into branches that the values mispredict).
  uint32_t best = 0x7FFFFFF;
  int best_low = 0, best_high = 0, last_low = -1, last_high = -1;
  auto consider = [&](int i, int low, int high, uint32_t cost) {
    const int split = -(int)(s[i] != s[i - 1]);
    const int fresh = split & -(int)((low != last_low) | (high != last_high));
    last_low ^= (last_low ^ low) & split;
    last_high ^= (last_high ^ high) & split;
    const int take = fresh & -(int)(cost < best);
    best ^= (best ^ cost) & (uint32_t)take;
    best_low ^= (best_low ^ low) & take;
    best_high ^= (best_high ^ high) & take;
  };
  // Split i = 2m or 2m + 1: the lower colour is s[m] or the floored mean of s[m] and s[m + 1],
  // the upper one the mean of s[m + 31] and s[m + 32] or s[m + 32].  The values up to each
  // colour's middle value are at most the colour and those after at least it, so each part's
  // sum of |colour - value| comes from the running sums on either side of the middle; summed,
  // the colours' own terms nearly cancel: twice the lower colour for an even split, the two
  // colours once for an odd one.
  const uint32_t all = sums[64];
  for (int m = 0; m < 32; m++) {
    if (m) {
      const int low = s[m], high = (s[m + 31] + s[m + 32]) / 2;
      consider(2 * m, low, high, 2 * (uint32_t)low + 2 * (sums[2 * m] - sums[m + 1] - sums[m + 32]) + all);
    }
    const int low = (s[m] + s[m + 1]) / 2, high = s[m + 32];
    consider(2 * m + 1, low, high, (uint32_t)(low + high) + 2 * (sums[2 * m + 1] - sums[m + 1] - sums[m + 33]) + all);
  }
  *low_out = best_low;
  *high_out = best_high;
  return 1;
}

}  // namespace

extern "C" {


void ZuvoMiddleBytes(const uint8_t *bytes, int n, uint8_t *low, uint8_t *high) {
  uint16_t count[256] = {};
  for (int i = 0; i < n; i++) count[bytes[i]]++;
  // The values in order until the one at n / 2 - 1, then the one at n / 2.
  int v = 0, below = count[0];
  while (below < n / 2) below += count[++v];
  *low = (uint8_t)v;
  while (below < n / 2 + 1) below += count[++v];
  *high = (uint8_t)v;
}

int ZuvoBestRunScan(const uint8_t *block) { return ZuvoRunDspGet(ZuvoCpuFlags())->best_scan(block); }

void ZuvoSortBytes(uint8_t *bytes, int n) {
  if (n == 64)
    ZuvoRunDspGet(ZuvoCpuFlags())->sort64(bytes);
  else
    SortBytes(bytes, n);
}

void ZuvoRunDspInit(ZuvoRunDsp *dsp, uint32_t cpu_flags) {
  dsp->init = RunCacheInit;
  dsp->cut = ZuvoRunCutWalk<RunLengths>;
  dsp->cut2 = ZuvoRunCutTwo<ZuvoRunCutWalk<RunLengths>>;
  dsp->best_scan = BestRunScan;
  dsp->in_scan = InScan;
  dsp->sort64 = Sort64;
  dsp->piece_floor = ZuvoRunPieceFloor;
  dsp->two_colour = TwoColourPair;
#if ZUVO_SIMD_X86
  if (cpu_flags & ZUVO_CPU_SSE2) ZuvoRunDspInitSse2(dsp);
  if (cpu_flags & ZUVO_CPU_AVX2) ZuvoRunDspInitAvx2(dsp);
#else
  (void)cpu_flags;
#endif
}

const ZuvoRunDsp *ZuvoRunDspGet(uint32_t cpu_flags) {
  static const ZuvoCpuTables<ZuvoRunDsp> tables(ZuvoRunDspInit);
  return tables.get(cpu_flags);
}

void ZuvoRunCacheInit(ZuvoRunCache *cache, const uint8_t *v) { ZuvoRunDspGet(ZuvoCpuFlags())->init(cache, v); }

int ZuvoRunCut(const ZuvoRunCache *cache, int threshold, uint8_t *out, uint32_t *distortion, uint64_t *same) {
  return ZuvoRunDspGet(ZuvoCpuFlags())->cut(cache, threshold, out, distortion, same);
}

int ZuvoRunPartition(uint8_t *out, const uint8_t *v, int threshold) {
  ZuvoRunCache cache;
  ZuvoRunCacheInit(&cache, v);
  uint32_t d;
  uint64_t same;
  return ZuvoRunCut(&cache, threshold, out, &d, &same);
}

uint64_t ZuvoRunSame(const uint8_t *v) {
  uint64_t same = 0;
  for (int i = 0; i < 63; i++) same |= (uint64_t)(v[i] == v[i + 1]) << i;
  return same;
}

int32_t ZuvoRunRateSame(uint32_t colour_cost, uint64_t same, uint32_t run_cost) {
  // Four values a step through the stretch automaton's tables; bit k + 1 of the bits is
  // same bit k, so that each step sees the bit before its first value.
  const RateSteps &steps = RateSteps::Get();
  const uint64_t bits = same << 1;
  uint32_t state = 0, counts = 0;
  for (int k = 0; k < 60; k += 4) {
    const uint32_t e = steps.middle[state][(bits >> k) & 31];
    counts += e >> 8;
    state = e & 63;
  }
  counts += steps.last[state][(bits >> 60) & 31] >> 8;
  const uint32_t stretches = counts & 255, colours = counts >> 8;
  return (int32_t)((int64_t)stretches * (uint32_t)(run_cost + 256) + (int64_t)colours * colour_cost);
}

int32_t ZuvoRunRateFloor(uint32_t colour_cost, uint64_t same, uint32_t run_cost) {
  // Every stretch of equal values begins an equal stretch and costs at least one colour; every
  // lone value costs a colour and, but for the last value, sits in an unequal stretch of at
  // most 16.
  const uint64_t starts = 1 | (~same & ~(1ull << 63)) << 1;
  const uint32_t values = BitCount(starts);  // stretches of equal values
  const uint32_t equal = BitCount(starts & same);
  const uint32_t lone = values - equal - (uint32_t)(~same >> 62 & 1);
  return (int32_t)((int64_t)(equal + (lone + 15) / 16) * (uint32_t)(run_cost + 256) + (int64_t)values * colour_cost);
}

int32_t ZuvoRunRate(uint32_t colour_cost, const uint8_t *v, uint32_t run_cost) {
  return ZuvoRunRateSame(colour_cost, ZuvoRunSame(v), run_cost);
}

int ZuvoTwoColourPair(const uint8_t *sorted, int *low, int *high) {
  return ZuvoRunDspGet(ZuvoCpuFlags())->two_colour(sorted, low, high);
}

void ZuvoTwoColourBuild(uint8_t *out, const uint8_t *pixels, int low, int high) {
  for (int i = 0; i < 64; i++)
    out[i] = (uint8_t)(std::abs(low - (int)pixels[i]) < std::abs(high - (int)pixels[i]) ? low : high);
}

}  // extern "C"
