// Kernels: forward DCT and quantiser, list writers against the decoder's readers, candidate
// filters, motion search.  The SIMD kernels against their portable twins: tests/simd.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <random>

#include "compressor/zuvo_candidates.h"
#include "compressor/zuvo_compress.h"
#include "compressor/zuvo_kernels.h"
#include "compressor/zuvo_residue_steps.h"
#include "compressor/zuvo_sad.h"
#include "decoder/zuvo_blocktables.h"
#include "decoder/zuvo_plane.h"
#include "decoder/zuvo_residue.h"
#include "tests/support/cpu_mask.h"

namespace {

TEST(ForwardDct, FlatBlockGivesDcOnlyAndQuantisesBack) {
  uint8_t px[64];
  memset(px, 200, 64);
  int32_t c[64];
  ZuvoForwardDCT(px, c);
  EXPECT_EQ(c[0], 64 * 256 * 200);
  for (int k = 1; k < 64; k++) EXPECT_EQ(c[k], 0) << k;
  const uint32_t *q0 = ZuvoIntraQuant(0);
  EXPECT_EQ(q0[0], 524288u);
  EXPECT_EQ(q0[1], 377991u);
  // The stored multipliers of the design agree with 2^35 / entry to within 1e-4.
  EXPECT_NEAR(q0[2], 401273.0, 401273.0 * 1e-4);
  EXPECT_NEAR(q0[3], 375470.0, 375470.0 * 1e-4);
  int16_t q[64];
  ZuvoQuantize(0, c, q);
  EXPECT_GT(q[0], 0);
  int32_t zero[64] = {};
  ZuvoQuantize(15, zero, q);
  for (int k = 0; k < 64; k++) EXPECT_EQ(q[k], 0);
}

TEST(ForwardDct, StrongVerticalEdgesStayExact) {
  // Column products pass 32 bits here.
  uint8_t px[64];
  for (int i = 0; i < 64; i++) px[i] = (i % 8) < 4 ? 0 : 255;
  int32_t c[64];
  ZuvoForwardDCT(px, c);
  int8_t res[64];
  for (int i = 0; i < 64; i++) res[i] = (i / 8) < 4 ? -128 : 127;
  int32_t r[64];
  ZuvoForwardDCTResidue(res, r);
  EXPECT_EQ(c[0], 64 * 256 * 255 / 2);
  EXPECT_EQ(r[0], 32 * 256 * (-128) + 32 * 256 * 127);
  for (int k = 1; k < 8; k++) EXPECT_EQ(r[k], 0);  // no horizontal change
}

std::vector<int16_t> RandomQuantised(std::mt19937 &rng, int density, int magnitude) {
  std::vector<int16_t> q(64, 0);
  for (int k = 1; k < 64; k++)
    if ((int)(rng() % 100) < density) {
      int m = 1 + (int)(rng() % (uint32_t)magnitude);
      q[k] = (int16_t)(rng() & 1 ? -m : m);
    }
  return q;
}

TEST(CoefficientList, RoundTripsThroughTheDecodersReaderAndCountsItsBits) {
  std::mt19937 rng(7);
  for (int round = 0; round < 3000; round++) {
    auto q = RandomQuantised(rng, (int)(rng() % 101), 1 << (rng() % 12));
    uint8_t buf[1024] = {};
    ZuvoBitWriter w;
    ZuvoBitWriterInit(&w, buf, sizeof buf);
    ZuvoWriteDctCoefficients(q.data(), &w);
    uint64_t bits = w.total;
    ASSERT_EQ(ZuvoCoefficientBits(q.data()), bits);
    size_t size = ZuvoBitWriterFinish(&w);
    ZuvoBitReader r;
    ZuvoBitReaderInit(&r, buf, size, 0);
    int16_t back[64];
    back[0] = q[0];
    ASSERT_EQ(ZuvoReadDctCoefficients(&r, back), 0);
    ASSERT_EQ(ZuvoBitsTaken(&r), bits) << round;
    for (int k = 0; k < 64; k++) ASSERT_EQ(back[k], q[k]) << round << " " << k;
  }
  // Magnitudes up to the 16-bit lengths the four-bit plane count cannot hold: counted only.
  for (int round = 0; round < 500; round++) {
    auto q = RandomQuantised(rng, (int)(rng() % 101), 1 << (12 + rng() % 4));
    if (round % 5 == 0) q[1 + rng() % 63] = INT16_MIN;
    ZuvoBitWriter w;
    ZuvoBitCounterInit(&w);
    ZuvoWriteDctCoefficients(q.data(), &w);
    ASSERT_EQ(ZuvoCoefficientBits(q.data()), w.total) << round;
  }
  int16_t zero[64] = {};
  EXPECT_EQ(ZuvoCoefficientBits(zero), 4u);
}

TEST(ResidueList, RoundTripsAndStepsAsTheDecoderReads) {
  std::mt19937 rng(9);
  for (int round = 0; round < 2000; round++) {
    int8_t res[64] = {};
    int density = (int)(rng() % 101), mag = 1 << (rng() % 8);
    for (int i = 0; i < 64; i++)
      if ((int)(rng() % 100) < density) res[i] = (int8_t)((int)(rng() % (uint32_t)(2 * mag + 1)) - mag);
    if (round % 50 == 0) res[rng() % 64] = -128;
    uint8_t buf[2048] = {};
    ZuvoBitWriter w;
    ZuvoBitWriterInit(&w, buf, sizeof buf);
    int any = ZuvoWriteResidue(res, &w);
    bool zero = true;
    for (int8_t v : res) zero &= v == 0;
    ASSERT_EQ(any, zero ? 0 : 1);
    if (!any) {
      ASSERT_EQ(w.total, 0u);
      ASSERT_EQ(ZuvoStepResidueOf(res, [](void *, uint32_t, uint32_t, const int8_t *, unsigned) { return 0; }, nullptr), 0u);
      continue;
    }
    const uint64_t bits = w.total;
    size_t size = ZuvoBitWriterFinish(&w);
    // Every step the stepper reports is what the decoder's reader gives with that limit.
    // Each step changes the one position it names.
    struct Ctx {
      const uint8_t *buf;
      size_t size;
      int checked;
      int8_t before[64];
    } ctx{buf, size, 0, {}};
    uint32_t changes = ZuvoStepResidue(
        buf, (uint32_t)size,
        [](void *u, uint32_t k, uint32_t bits, const int8_t *raster, unsigned changed) -> int {
          Ctx *c = static_cast<Ctx *>(u);
          int8_t back[64];
          uint32_t used = ZuvoReadResidue(c->buf, (uint32_t)c->size, k, back);
          EXPECT_EQ(used, bits);
          EXPECT_EQ(memcmp(back, raster, 64), 0) << k;
          EXPECT_LT(changed, 64u);
          EXPECT_NE(c->before[changed], raster[changed]) << k;
          c->before[changed] = raster[changed];
          EXPECT_EQ(memcmp(c->before, raster, 64), 0) << k;
          c->checked++;
          return 0;
        },
        &ctx);
    ASSERT_EQ((int)changes, ctx.checked);
    // Stepping without the written list makes the same calls, up to a stop asked for midway.
    struct Call {
      uint32_t k, bits;
      unsigned changed;
      int8_t raster[64];
      bool operator==(const Call &o) const {
        return k == o.k && bits == o.bits && changed == o.changed && !memcmp(raster, o.raster, 64);
      }
    };
    struct Calls {
      std::vector<Call> seen;
      uint32_t stop;
    };
    auto record = [](void *u, uint32_t k, uint32_t bits, const int8_t *raster, unsigned changed) -> int {
      Calls *c = static_cast<Calls *>(u);
      Call call{k, bits, changed, {}};
      memcpy(call.raster, raster, 64);
      c->seen.push_back(call);
      return k >= c->stop;
    };
    const uint32_t stop = round % 3 ? 1000 : (uint32_t)(rng() % (changes + 1));
    Calls read{{}, stop}, direct{{}, stop};
    const uint32_t read_changes = ZuvoStepResidue(buf, (uint32_t)size, record, &read);
    ASSERT_EQ(ZuvoStepResidueOf(res, record, &direct), read_changes) << round;
    ASSERT_TRUE(direct.seen == read.seen) << round;
    // A read back to a limit gives the first changes of the whole read.
    ZuvoResidueCode code;
    ZuvoResidueCodeOf(&code, res);
    ZuvoResidueSteps all, first;
    ZuvoResidueStepsOf(code, 512, &all);
    ASSERT_EQ(all.count, changes) << round;
    for (uint32_t limit : {1u, 2u + (uint32_t)(rng() % 40), 128u}) {
      memset(&first, 0x5A, sizeof first);
      ZuvoResidueStepsOf(code, limit, &first);
      const uint32_t n = std::min(limit, changes);
      ASSERT_EQ(first.count, n) << round;
      ASSERT_EQ(memcmp(first.bits, all.bits, 2 * n), 0) << round << " " << limit;
      ASSERT_EQ(memcmp(first.index, all.index, n), 0) << round << " " << limit;
      ASSERT_EQ(memcmp(first.before, all.before, n), 0) << round << " " << limit;
      ASSERT_EQ(memcmp(first.after, all.after, n), 0) << round << " " << limit;
    }
    bool has128 = false;
    for (int8_t v : res) has128 |= v == -128;
    if (!has128) {
      int8_t back[64];
      uint32_t used = ZuvoReadResidue(buf, (uint32_t)size, 100000, back);
      EXPECT_EQ(used, bits) << round;
      EXPECT_EQ(memcmp(back, res, 64), 0) << round;
    }
  }
}

TEST(ResidueDc, MinusThousandTwentyFourIsClamped) {
  int8_t res[64];
  memset(res, -128, 64);
  int32_t c[64];
  int16_t q[64];
  ZuvoForwardDCTResidue(res, c);
  ZuvoQuantizeResidue(0, c, q);
  EXPECT_EQ(q[0], -1024);
  EXPECT_EQ(ZuvoClampResidueDC(q[0]), -1023);
  EXPECT_EQ(ZuvoClampResidueDC(17), 17);
}

ZuvoCandidate C(int32_t r, uint32_t d, int type = 9) { return ZuvoCandidate{r, d, 0, (uint8_t)type}; }

TEST(Filters, HullStaircaseAndThinning) {
  // Hull: (0,100) (10,50) (20,45) (30,0): (20,45) lies above the line from (10,50) to (30,0).
  ZuvoCandidate l[] = {C(30, 0), C(20, 45), C(10, 50), C(0, 100), C(15, 80), C(40, 0)};
  int n = ZuvoPruneCandidates(l, 6);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(l[0].rate, 0);
  EXPECT_EQ(l[1].rate, 10);
  EXPECT_EQ(l[2].rate, 30);
  // Staircase keeps (20,45).
  ZuvoCandidate s[] = {C(30, 0), C(20, 45), C(10, 50), C(0, 100), C(15, 80), C(40, 0)};
  n = ZuvoKeepStaircase(s, 6);
  ASSERT_EQ(n, 4);
  EXPECT_EQ(s[2].rate, 20);
  EXPECT_EQ(s[3].distortion, 0u);
  // The first candidate exact: the list is that one.
  ZuvoCandidate e[] = {C(5, 0), C(1, 0), C(9, 0)};
  EXPECT_EQ(ZuvoPruneCandidates(e, 3), 1);
  EXPECT_EQ(e[0].rate, 1);
  // Thinning keeps the first and the last, evenly spaced between.
  ZuvoCandidate t[100];
  for (int i = 0; i < 100; i++) t[i] = C(i, (uint32_t)(100 - i));
  n = ZuvoThinCandidates(t, 100, 32);
  ASSERT_EQ(n, 32);
  EXPECT_EQ(t[0].rate, 0);
  EXPECT_EQ(t[31].rate, 99);
  for (int i = 1; i < 32; i++) EXPECT_EQ(t[i].rate, i * 99 / 31);
}

// The staircase as first written: a stable sort by rate, then distortion, and the walk.
int ModelStaircase(ZuvoCandidate *list, int count) {
  if (count <= 1) return count;
  std::stable_sort(list, list + count, [](const ZuvoCandidate &a, const ZuvoCandidate &b) {
    return a.rate != b.rate ? a.rate < b.rate : a.distortion < b.distortion;
  });
  int kept = 1;
  for (int i = 1; i < count && list[kept - 1].distortion != 0; i++)
    if (list[i].rate > list[kept - 1].rate && list[i].distortion < list[kept - 1].distortion) list[kept++] = list[i];
  return kept;
}

TEST(Filters, StaircaseKeepsTheFirstOfEqualCandidatesAsAStableSortWould) {
  // Few distinct rates and distortions, so that equal candidates (told apart by their
  // parameter) are common; lists in random, rising and falling order.
  std::mt19937 rng(21);
  for (int trial = 0; trial < 3000; trial++) {
    const int n = 1 + (int)(rng() % 90), values = 2 + (int)(rng() % 12), order = trial % 3;
    ZuvoCandidate a[96], b[96];
    for (int i = 0; i < n; i++) {
      int32_t r = (int32_t)(rng() % values);
      if (order) r = order == 1 ? i / 2 : (n - i) / 2;
      a[i] = ZuvoCandidate{r * 100, (uint32_t)(rng() % values), (int16_t)i, 3};
    }
    memcpy(b, a, sizeof a);
    const int kept = ZuvoKeepStaircase(a, n);
    ASSERT_EQ(kept, ModelStaircase(b, n));
    for (int i = 0; i < kept; i++) {
      EXPECT_EQ(a[i].rate, b[i].rate);
      EXPECT_EQ(a[i].distortion, b[i].distortion);
      EXPECT_EQ(a[i].parameter, b[i].parameter) << "trial " << trial << " entry " << i;
    }
  }
}

// n candidates on a coarse grid of rates and distortions (values steps of 64 and 16), so that
// points on a hull, on its lines and twins of its points are common.
void TiedList(std::mt19937 &rng, int n, int values, ZuvoCandidate *list) {
  for (int i = 0; i < n; i++)
    list[i] = ZuvoCandidate{(int32_t)(rng() % values) * 64, (uint32_t)(rng() % values) * 16, (int16_t)i, 5};
}

// A point on the same grid, one step beyond it on either side.
ZuvoCandidate TiedPoint(std::mt19937 &rng, int values) {
  return ZuvoCandidate{(int32_t)(rng() % (values + 2)) * 64 - 64, (uint32_t)(rng() % (values + 2)) * 16, 99, 3};
}

// The n candidates of list with c put in at a random place: n + 1 into with.
void InsertAnywhere(std::mt19937 &rng, const ZuvoCandidate *list, int n, const ZuvoCandidate &c, ZuvoCandidate *with) {
  const int at = (int)(rng() % (n + 1));
  memcpy(with, list, sizeof(ZuvoCandidate) * at);
  with[at] = c;
  memcpy(with + at + 1, list + at, sizeof(ZuvoCandidate) * (n - at));
}

TEST(Filters, CandidatesAboveTheEnvelopeAreNeverKept) {
  // Few distinct rates and distortions, so that points on the hull, on its lines and twins of
  // its points are common.  The envelope is the pruned list's; a point said to be above it is
  // never kept when added anywhere in the list, nor a twin of a kept one, and the kept points
  // stay the same.
  std::mt19937 rng(23);
  int above = 0, below = 0;
  for (int trial = 0; trial < 4000; trial++) {
    const int n = 1 + (int)(rng() % ZUVO_ENVELOPE_POINTS), values = 3 + (int)(rng() % 20);
    ZuvoCandidate list[ZUVO_ENVELOPE_POINTS + 1], copy[ZUVO_ENVELOPE_POINTS + 1];
    TiedList(rng, n, values, list);
    memcpy(copy, list, sizeof list);
    ZuvoEnvelope e;
    ZuvoEnvelopeOf(&e, copy, n);
    memcpy(copy, list, sizeof list);
    const int kept = ZuvoPruneCandidates(copy, n);
    ASSERT_EQ(e.count, kept) << trial;
    for (int i = 0; i < kept; i++) {
      ASSERT_EQ(e.rate[i], copy[i].rate) << trial;
      ASSERT_EQ(e.distortion[i], copy[i].distortion) << trial;
    }
    for (int k = 0; k < 20; k++) {
      const ZuvoCandidate c = TiedPoint(rng, values);
      if (!ZuvoAboveEnvelope(&e, c.rate, c.distortion)) {
        below++;
        continue;
      }
      above++;
      ZuvoCandidate with[ZUVO_ENVELOPE_POINTS + 1];
      InsertAnywhere(rng, list, n, c, with);
      ASSERT_EQ(ZuvoPruneCandidates(with, n + 1), kept) << trial;
      for (int i = 0; i < kept; i++) {
        ASSERT_NE(with[i].parameter, 99) << trial;
        ASSERT_FALSE(with[i].rate == c.rate && with[i].distortion == c.distortion) << trial;
        ASSERT_EQ(with[i].rate, copy[i].rate) << trial;
        ASSERT_EQ(with[i].distortion, copy[i].distortion) << trial;
      }
    }
  }
  EXPECT_GT(above, 10000);
  EXPECT_GT(below, 10000);
}

TEST(Filters, CandidatesAboveTheStairsAreNeverKept) {
  // As above for the staircase: a point said to be beaten by the stairs, added anywhere in the
  // list, leaves the staircase as it was.
  std::mt19937 rng(24);
  int above = 0, below = 0;
  for (int trial = 0; trial < 4000; trial++) {
    const int n = 1 + (int)(rng() % ZUVO_ENVELOPE_POINTS), values = 3 + (int)(rng() % 20);
    ZuvoCandidate list[ZUVO_ENVELOPE_POINTS + 1], copy[ZUVO_ENVELOPE_POINTS + 1];
    TiedList(rng, n, values, list);
    memcpy(copy, list, sizeof list);
    ZuvoEnvelope stairs;
    ZuvoStairsOf(&stairs, copy, n);
    memcpy(copy, list, sizeof list);
    const int kept = ZuvoKeepStaircase(copy, n);
    ASSERT_EQ(stairs.count, kept) << trial;
    for (int k = 0; k < 20; k++) {
      const ZuvoCandidate c = TiedPoint(rng, values);
      if (!ZuvoAboveStairs(&stairs, c.rate, c.distortion)) {
        below++;
        continue;
      }
      above++;
      ZuvoCandidate with[ZUVO_ENVELOPE_POINTS + 1];
      InsertAnywhere(rng, list, n, c, with);
      ASSERT_EQ(ZuvoKeepStaircase(with, n + 1), kept) << trial;
      for (int i = 0; i < kept; i++) ASSERT_EQ(with[i].parameter, copy[i].parameter) << trial;
    }
  }
  EXPECT_GT(above, 10000);
  EXPECT_GT(below, 10000);
}

// The block's candidates as first written: every generator's whole list (how many in *whole),
// pruned.
int ModelBlockCandidates(ZuvoCandidate *list, const uint8_t *source, const int8_t *residue, const uint8_t *prediction,
                         const uint8_t *colocated, int key_frame, const ZuvoCostModel *model, int *whole) {
  int &n = *whole;
  n = 0;
  if (!key_frame) {
    const uint32_t d = ZuvoBlockSad(source, colocated);
    list[n++] = ZuvoCandidate{0, d, 0, ZUVO_BLOCK_SKIP};
    if (!d) return n;
  }
  uint8_t sorted[64];
  memcpy(sorted, source, 64);
  std::sort(sorted, sorted + 64);
  const int colour = (sorted[31] + sorted[32]) / 2;
  uint8_t flat[64];
  memset(flat, colour, 64);
  const uint32_t fill = ZuvoBlockSad(flat, source);
  list[n++] = ZuvoCandidate{(int32_t)model->cost[ZUVO_COST_COLOUR], fill, (int16_t)colour, ZUVO_BLOCK_FILL};
  if (!fill) return ZuvoPruneCandidates(list, n);
  n += ZuvoTwoColourCandidate(list + n, source, sorted, model);
  n += ZuvoRunCandidates(list + n, source, model);
  n += ZuvoIntraCandidates(list + n, source, model);
  if (!key_frame) {
    n += ZuvoResidueCandidates(list + n, source, residue, prediction, model);
    n += ZuvoResidueDctCandidates(list + n, source, residue, prediction, model);
    list[n++] = ZuvoCandidate{(int32_t)model->cost[ZUVO_COST_MOTION], ZuvoBlockSad(prediction, source), 0,
                              ZUVO_BLOCK_MOTION};
  }
  list[n++] = ZuvoCandidate{(int32_t)(64 * model->cost[ZUVO_COST_COLOUR]), 0, 0, ZUVO_BLOCK_RAW};
  return ZuvoPruneCandidates(list, n);
}

TEST(Candidates, PrunedListAsPruningEveryCandidate) {
  // Textures of every contrast, blocks of two or three values, predictions near the source
  // and far from it; costs in whole bits, so that candidates of equal rate and distortion
  // (whose order in the list decides which one is kept) are common.
  std::mt19937 rng(31);
  int twins = 0;
  for (int round = 0; round < 3000; round++) {
    ZuvoCostModel m = {};
    for (int i = 0; i < 8; i++) m.cost[i] = 256 * (1 + rng() % 12);
    uint8_t src[64], pred[64], colocated[64];
    int8_t res[64];
    const int kind = round % 4, contrast = 1 + (int)(rng() % 64);
    for (int i = 0; i < 64; i++) {
      const int base = 60 + 4 * (i % 8) + 3 * (i / 8);
      src[i] = kind == 1 ? uint8_t(100 + rng() % 3) : uint8_t(base + (int)(rng() % (unsigned)contrast));
      const int near = kind == 3 ? (int)(rng() % 90) - 45 : (int)(rng() % 5) - 2;
      pred[i] = uint8_t(std::clamp(src[i] + near, 0, 255));
      colocated[i] = uint8_t(std::clamp(src[i] + (int)(rng() % 7) - 3, 0, 255));
    }
    if (kind == 2) memcpy(pred, src, 32);  // half the block predicted exactly
    ZuvoBlockResidue(res, pred, src);
    const int key = round % 5 == 0;
    ZuvoCandidate got[ZUVO_MAX_CANDIDATES], want[ZUVO_MAX_CANDIDATES];
    const int n = ZuvoBlockCandidates(got, src, res, pred, colocated, key, &m);
    int whole;
    const int w = ModelBlockCandidates(want, src, res, pred, colocated, key, &m, &whole);
    ASSERT_EQ(n, w) << "round " << round;
    for (int i = 0; i < n; i++) {
      ASSERT_EQ(got[i].type, want[i].type) << "round " << round << " entry " << i;
      ASSERT_EQ(got[i].parameter, want[i].parameter) << "round " << round << " entry " << i;
      ASSERT_EQ(got[i].rate, want[i].rate) << "round " << round << " entry " << i;
      ASSERT_EQ(got[i].distortion, want[i].distortion) << "round " << round << " entry " << i;
    }
    // Rounds where a kept candidate has a twin among the others.
    bool twin = false;
    for (int i = 0; i < w; i++)
      for (int j = w; j < whole; j++) twin |= want[j].rate == want[i].rate && want[j].distortion == want[i].distortion;
    twins += twin;
  }
  EXPECT_GT(twins, 20);
}

TEST(Candidates, FlatAndUnchangedBlocks) {
  ZuvoCostModel m = {};
  for (int i = 0; i < 8; i++) m.cost[i] = 256 * (i + 2);
  uint8_t src[64], ref[64], pred[64];
  int8_t res[64] = {};
  memset(src, 90, 64);
  memcpy(ref, src, 64);
  memcpy(pred, src, 64);
  ZuvoBlockInfo info;
  EXPECT_EQ(ZuvoStoreCandidates(&info, src, res, pred, &m, 0, ref), 1);
  EXPECT_EQ(info.types[0], ZUVO_BLOCK_SKIP);
  EXPECT_EQ(info.rates[0], (int32_t)m.cost[0]);
  ASSERT_EQ(ZuvoStoreCandidates(&info, src, res, pred, &m, 1, ref), 1);
  EXPECT_EQ(info.types[0], ZUVO_BLOCK_FILL);
  EXPECT_EQ(info.parameters[0], 90);
  // Random blocks: rates strictly up, distortions strictly down, at most 32, exact last.
  std::mt19937 rng(3);
  for (int round = 0; round < 200; round++) {
    for (int i = 0; i < 64; i++) {
      src[i] = (uint8_t)(round % 3 == 0 ? rng() : (i % 8) * 20 + rng() % 9);
      ref[i] = (uint8_t)(src[i] + rng() % 7);
      pred[i] = (uint8_t)(src[i] + rng() % 3 - 1);
    }
    ZuvoBlockResidue(res, pred, src);
    int n = ZuvoStoreCandidates(&info, src, res, pred, &m, round & 1, ref);
    ASSERT_GE(n, 1);
    ASSERT_LE(n, 32);
    for (int i = 1; i < n; i++) {
      ASSERT_GT(info.rates[i], info.rates[i - 1]);
      ASSERT_LT(info.distortions[i], info.distortions[i - 1]);
    }
  }
}


TEST(MotionSearch, FindsAKnownShiftWithBothPathsAndKeepsInsideThePlane) {
  const uint32_t W = 64, H = 48;
  std::mt19937 rng(5);
  std::vector<uint8_t> ref(W * H), src(W * H);
  for (auto &v : ref) v = (uint8_t)rng();
  const int sx = 3, sy = -2;
  for (uint32_t y = 0; y < H; y++)
    for (uint32_t x = 0; x < W; x++) {
      int rx = std::clamp((int)x + sx, 0, (int)W - 1), ry = std::clamp((int)y + sy, 0, (int)H - 1);
      src[y * W + x] = ref[ry * W + rx];
    }
  std::vector<ZuvoBlockInfo> a(W * H / 64), b(W * H / 64);
  for (int pass = 0; pass < 2; pass++) {
    auto &recs = pass ? b : a;
    CpuMask kernels(pass ? ~0u : 0u);
    ZuvoPassJob job = {};
    job.items = (W / 8) * (H / 8);
    job.source = src.data();
    job.reference = ref.data();
    job.width = W;
    job.height = H;
    job.records = recs.data();
    job.range = 15;
    job.routine = ZuvoMotionSearchItem;
    ZuvoWorkerPool *pool = ZuvoWorkerPoolOpen();
    ZuvoRunWorkers(pool, &job, 3);
    ZuvoWorkerPoolClose(pool);
  }
  for (size_t i = 0; i < a.size(); i++) {
    EXPECT_EQ(a[i].motion_x, b[i].motion_x);
    EXPECT_EQ(a[i].motion_y, b[i].motion_y);
    int x = (int)(i % (W / 8)) * 8 + a[i].motion_x, y = (int)(i / (W / 8)) * 8 + a[i].motion_y;
    EXPECT_TRUE(x >= 0 && y >= 0 && x + 8 <= (int)W && y + 8 <= (int)H);
  }
  // An inner block finds the shift.
  const ZuvoBlockInfo &inner = a[2 * (W / 8) + 3];
  EXPECT_EQ(inner.motion_x, sx);
  EXPECT_EQ(inner.motion_y, sy);
}

}  // namespace

#include "compressor/zuvo_planewriter.h"
#include "decoder/zuvo_codes.h"

namespace {

TEST(CodeTable, ChoiceReadsBackAndCodesEverySymbol) {
  std::mt19937 rng(13);
  for (int round = 0; round < 500; round++) {
    uint32_t counts[16];
    for (auto &c : counts) c = round % 4 == 0 ? 0 : (rng() % 3 == 0 ? 0 : (uint32_t)(rng() % (1u << (rng() % 14))));
    uint8_t buf[64] = {};
    ZuvoBitWriter w;
    ZuvoBitWriterInit(&w, buf, sizeof buf);
    uint8_t len[16];
    uint32_t code[16];
    uint64_t desc = ZuvoChooseCodeTable(&w, counts, len, code);
    uint64_t total = 0, coded = 0;
    for (int s = 0; s < 16; s++) total += counts[s], coded += (uint64_t)counts[s] * len[s];
    ASSERT_LE(coded + (desc > 4 ? desc - 1 : 0), 4 * total + 4) << round;  // never worse than table 0 (form flag aside)
    // Every symbol's code, written after the description, decodes to the symbol.
    for (int s = 0; s < 16; s++) ZuvoPutBits(&w, code[s], len[s]);
    size_t size = ZuvoBitWriterFinish(&w);
    ZuvoBitReader r;
    ZuvoBitReaderInit(&r, buf, size, 0);
    ZuvoCodeSlot slot;
    ASSERT_EQ(ZuvoReadCodeTable(&r, &slot), 0);
    ASSERT_EQ(ZuvoBitsTaken(&r), desc);
    for (int s = 0; s < 16; s++) ASSERT_EQ(ZuvoDecodeValue(&r, &slot), (unsigned)s) << round;
  }
}

}  // namespace
