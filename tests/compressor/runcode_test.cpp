// Run coding: the scan choice, cuts at growing thresholds from the cache, the run rate from
// equal neighbours, the floor under all cuts, the byte sort and the two-colour pair, each
// against a plain model of the rules.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <vector>

#include "compressor/zuvo_candidates.h"
#include "decoder/zuvo_blocktables.h"

namespace {

struct ModelCut {
  uint8_t out[64];
  int next;
  uint32_t distortion;
};

// Runs as long as their spread allows (at most 16), each replaced by its median.
ModelCut GreedyCut(const uint8_t *v, int threshold) {
  ModelCut c{{}, 256, 0};
  for (int p = 0; p < 64;) {
    int lo = v[p], hi = v[p], len = 1;
    while (len < 16 && p + len < 64) {
      int nlo = std::min(lo, (int)v[p + len]), nhi = std::max(hi, (int)v[p + len]);
      if (nhi - nlo > threshold) {
        c.next = std::min(c.next, nhi - nlo);
        break;
      }
      lo = nlo, hi = nhi, len++;
    }
    std::vector<uint8_t> run(v + p, v + p + len);
    std::sort(run.begin(), run.end());
    uint8_t m = (len & 1) ? run[len / 2] : (uint8_t)((run[len / 2 - 1] + run[len / 2]) / 2);
    for (int i = p; i < p + len; i++) c.out[i] = m, c.distortion += (uint32_t)abs((int)v[i] - m);
    p += len;
  }
  return c;
}

// Stretches of equal values (up to 16) cost one colour, stretches of unequal ones (up to 16)
// one colour each, and every stretch its run cost and a flag.
int64_t SequentialRate(uint32_t colour, const uint8_t *v, uint32_t run) {
  int64_t rate = 0;
  int i = 0;
  while (i < 63) {
    int j = i;
    if (v[i] == v[i + 1]) {
      while (j < 64 && j - i < 16 && v[j] == v[i]) j++;
      rate += colour;
    } else {
      while (j < 63 && j - i < 16 && v[j] != v[j + 1]) j++;
      if (j == 63 && j - i < 16) j = 64;
      rate += (int64_t)(j - i) * colour;
    }
    rate += run + 256;
    i = j;
  }
  if (i == 63) rate += colour;
  return rate;
}

// Sequences of several characters: noise of a given range, ramps, steps, stretches of repeats.
std::vector<uint8_t> Values(std::mt19937 &rng, int kind) {
  std::vector<uint8_t> v(64);
  const int base = (int)(rng() % 256), range = 1 + (int)(rng() % 256);
  for (int i = 0; i < 64; i++) {
    int x;
    switch (kind % 4) {
      case 0: x = base + (int)(rng() % (uint32_t)range) - range / 2; break;
      case 1: x = base + i * (int)(rng() % 5) / 2; break;
      case 2: x = base + (i / (1 + (int)(rng() % 20))) * 9; break;
      default: x = i && rng() % 4 ? v[i - 1] : (int)(rng() % 256); break;
    }
    v[i] = (uint8_t)std::clamp(x, 0, 255);
  }
  return v;
}

uint64_t EqualNeighbours(const uint8_t *v) {
  uint64_t m = 0;
  for (int i = 0; i < 63; i++)
    if (v[i] == v[i + 1]) m |= 1ull << i;
  return m;
}

TEST(RunCode, ChoosesTheFirstScanOfTheSmallestScore) {
  std::mt19937 rng(10);
  for (int round = 0; round < 3000; round++) {
    uint8_t block[64];
    std::vector<uint8_t> v = Values(rng, round);
    for (int i = 0; i < 64; i++) block[i] = round % 5 == 4 ? (uint8_t)((i % 8) * (round % 3) * 30) : v[i];
    int want = 0;
    uint32_t best = UINT32_MAX;
    for (int s = 0; s < 16; s++) {
      uint32_t score = 1;
      for (int k = 1; k < 64; k++) {
        int d = abs((int)block[ZuvoRunScan[s][k]] - (int)block[ZuvoRunScan[s][k - 1]]);
        if (d) score += (uint32_t)d + 1;
      }
      if (score < best) best = score, want = s;
    }
    ASSERT_EQ(ZuvoBestRunScan(block), want) << round;
  }
}

TEST(RunCode, CutsAtGrowingThresholdsAsTheGreedyModel) {
  std::mt19937 rng(11);
  for (int round = 0; round < 800; round++) {
    std::vector<uint8_t> v = Values(rng, round);
    ZuvoRunCache cache;
    ZuvoRunCacheInit(&cache, v.data());
    // Every other block steps by the returned threshold, the rest by small random steps.
    for (int t = 0; t < 256;) {
      ModelCut want = GreedyCut(v.data(), t);
      uint8_t out[64];
      uint32_t d;
      uint64_t same;
      int next = ZuvoRunCut(&cache, t, out, &d, &same);
      ASSERT_EQ(next, want.next) << round << " " << t;
      ASSERT_EQ(0, memcmp(out, want.out, 64)) << round << " " << t;
      ASSERT_EQ(d, want.distortion) << round << " " << t;
      ASSERT_EQ(same, EqualNeighbours(want.out)) << round << " " << t;
      uint8_t alone[64];
      ASSERT_EQ(ZuvoRunPartition(alone, v.data(), t), want.next);
      ASSERT_EQ(0, memcmp(alone, want.out, 64));
      t = round & 1 ? t + 1 + (int)(rng() % 9) : next;
    }
  }
}

TEST(RunCode, RateFromEqualNeighboursAsTheSequentialModel) {
  std::mt19937 rng(12);
  for (int round = 0; round < 20000; round++) {
    uint8_t v[64];
    // Stretches of repeats of random lengths, sometimes none, sometimes one value throughout.
    const int longest = 1 + (int)(rng() % 24);
    for (int i = 0; i < 64;) {
      int n = 1 + (int)(rng() % (uint32_t)longest);
      uint8_t x = (uint8_t)(round % 97 == 0 ? 7 : rng() % 4);
      for (; n-- && i < 64; i++) v[i] = x;
    }
    if (round % 2) {  // equal neighbours at random, of every density
      const uint32_t density = rng() % 101;
      v[0] = 0;
      for (int i = 1; i < 64; i++) v[i] = (uint8_t)(rng() % 100 < density ? v[i - 1] : v[i - 1] + 1);
    }
    const uint32_t colour = 300 + rng() % 3000, run = rng() % 2000;
    const int64_t want = SequentialRate(colour, v, run);
    ASSERT_EQ(ZuvoRunRate(colour, v, run), want) << round;
    ASSERT_EQ(ZuvoRunSame(v), EqualNeighbours(v));
    ASSERT_EQ(ZuvoRunRateSame(colour, EqualNeighbours(v), run), want) << round;
    ASSERT_LE(ZuvoRunRateFloor(colour, EqualNeighbours(v), run), want) << round;
  }
}

TEST(RunCode, SortsBytesOfEveryLength) {
  std::mt19937 rng(13);
  for (int n : {0, 1, 2, 16, 24, 25, 64, 100, 256, 257, 1000}) {
    std::vector<uint8_t> v(n);
    for (auto &x : v) x = (uint8_t)(n == 256 ? 200 : rng() % (n & 1 ? 256 : 6));
    std::vector<uint8_t> want = v;
    std::sort(want.begin(), want.end());
    ZuvoSortBytes(v.data(), n);
    EXPECT_EQ(v, want) << n;
  }
}

TEST(RunCode, MiddleBytesAsTheSort) {
  std::mt19937 rng(15);
  for (int round = 0; round < 2000; round++) {
    // Even and odd counts, one value, two values, full range; 0s and 255s in the middle.
    const int n = round < 4 ? 2 + round : 2 + int(rng() % 300), kind = round % 4;
    std::vector<uint8_t> v(n);
    for (auto &x : v) x = uint8_t(kind == 0 ? rng() : kind == 1 ? 7 : kind == 2 ? (rng() % 2) * 255 : 100 + rng() % 3);
    std::vector<uint8_t> sorted = v;
    std::sort(sorted.begin(), sorted.end());
    uint8_t low, high;
    ZuvoMiddleBytes(v.data(), n, &low, &high);
    ASSERT_EQ(low, sorted[n / 2 - 1]) << round;
    ASSERT_EQ(high, sorted[n / 2]) << round;
  }
}

// Every split of the sorted values into a lower and an upper part, the lower colour a median of
// the lower half, the upper colour of the upper half; the first pair of the smallest cost.
bool ExhaustivePair(const uint8_t *s, int *low_out, int *high_out) {
  if (s[0] == s[63]) return false;
  uint32_t best = 0x7FFFFFF;
  int last_low = -1, last_high = -1;
  for (int i = 1; i < 64; i++) {
    if (s[i] == s[i - 1]) continue;
    int low, high;
    if (i & 1) {
      low = (s[i / 2] + s[i / 2 + 1]) / 2;
      high = s[i + (63 - i) / 2];
    } else {
      int j = i + (63 - i) / 2;
      low = s[i / 2];
      high = (s[j] + s[j + 1]) / 2;
    }
    if (low == last_low && high == last_high) continue;
    last_low = low, last_high = high;
    uint32_t cost = 0;
    for (int k = 0; k < 64; k++) cost += (uint32_t)abs((k < i ? low : high) - (int)s[k]);
    if (cost < best) {
      best = cost, *low_out = low, *high_out = high;
      if (!cost) break;
    }
  }
  return true;
}

TEST(RunCode, TwoColourPairAsTheExhaustiveSearch) {
  std::mt19937 rng(14);
  for (int round = 0; round < 3000; round++) {
    std::vector<uint8_t> v = Values(rng, round);
    if (round % 7 == 0)  // two colours and a little noise
      for (auto &x : v) x = (uint8_t)((rng() & 1 ? 40 : 200) + rng() % 3);
    std::sort(v.begin(), v.end());
    int low = -1, high = -1, want_low = -1, want_high = -1;
    const bool want = ExhaustivePair(v.data(), &want_low, &want_high);
    ASSERT_EQ(ZuvoTwoColourPair(v.data(), &low, &high), want ? 1 : 0) << round;
    if (!want) continue;
    ASSERT_EQ(low, want_low) << round;
    ASSERT_EQ(high, want_high) << round;
  }
}

TEST(RunCode, FloorUnderAllCutsHoldsForEveryCut) {
  // Envelopes of a block's fill, two-colour, intra and raw candidates (and skip and motion ones
  // of random distortion), some with one cut's own point added, so that the cuts lie on it;
  // costs in whole bits and in fractions.  Where the floor says that every cut lies above the
  // envelope, every cut of the model does.
  std::mt19937 rng(15);
  int above = 0;
  const int rounds = 4000;
  for (int round = 0; round < rounds; round++) {
    std::vector<uint8_t> v = Values(rng, round);
    if (round % 5 == 4)  // a ramp with a little noise, as smooth pictures give
      for (int i = 0; i < 64; i++) v[i] = (uint8_t)std::clamp(60 + 2 * (i % 8) + 3 * (i / 8) + (int)(rng() % 4), 0, 255);
    ZuvoCostModel m = {};
    for (int i = 0; i < 8; i++) m.cost[i] = round % 2 ? 256 * (1 + rng() % 12) : 200 + rng() % 3000;
    const uint32_t colour = m.cost[ZUVO_COST_COLOUR], run = m.cost[ZUVO_COST_RUN];
    ZuvoCandidate list[32];
    int n = 0;
    uint8_t sorted[64];
    memcpy(sorted, v.data(), 64);
    std::sort(sorted, sorted + 64);
    const int fill = (sorted[31] + sorted[32]) / 2;
    uint32_t fill_d = 0;
    for (uint8_t x : v) fill_d += (uint32_t)abs((int)x - fill);
    if (!fill_d) continue;
    ZuvoSetCandidate(&list[n++], (int32_t)colour, fill_d, fill, ZUVO_BLOCK_FILL);
    n += ZuvoTwoColourCandidate(list + n, v.data(), sorted, &m);
    n += ZuvoIntraCandidates(list + n, v.data(), &m);
    if (round % 3 == 0) {
      ZuvoSetCandidate(&list[n++], 0, fill_d / 2 + rng() % (2 * fill_d), 0, ZUVO_BLOCK_SKIP);
      ZuvoSetCandidate(&list[n++], (int32_t)m.cost[ZUVO_COST_MOTION], rng() % (fill_d + 1), 0, ZUVO_BLOCK_MOTION);
    }
    std::vector<int> thresholds;
    for (int t = 0; t < 256; t = GreedyCut(v.data(), t).next) thresholds.push_back(t);
    if (round % 4 == 1) {
      const ModelCut c = GreedyCut(v.data(), thresholds[rng() % thresholds.size()]);
      ZuvoSetCandidate(&list[n++], (int32_t)(SequentialRate(colour, c.out, run) + 1024), c.distortion, 0, ZUVO_BLOCK_RUN);
    }
    ZuvoSetCandidate(&list[n++], (int32_t)(64 * colour), 0, 0, ZUVO_BLOCK_RAW);
    ZuvoEnvelope envelope;
    ZuvoEnvelopeOf(&envelope, list, n);
    ZuvoRunCache cache;
    ZuvoRunCacheInit(&cache, v.data());
    if (!ZuvoRunCutsAbove(&cache, &envelope, colour, run)) continue;
    above++;
    for (int t : thresholds) {
      const ModelCut c = GreedyCut(v.data(), t);
      ASSERT_TRUE(ZuvoAboveEnvelope(&envelope, SequentialRate(colour, c.out, run) + 1024, c.distortion))
          << round << " " << t;
    }
  }
  EXPECT_GT(above, rounds / 5);
}

}  // namespace
