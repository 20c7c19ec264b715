// Scaled 16x16 candidates: lists, allocation and merge against four 8x8 blocks, and planes
// with scaled blocks that decode to exactly the rebuilt reference.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <random>
#include <vector>

#include "compressor/zuvo_candidates.h"
#include "compressor/zuvo_compress.h"
#include "compressor/zuvo_planewriter.h"
#include "compressor/zuvo_scaledcand.h"
#include "decoder/zuvo_blocktables.h"
#include "decoder/zuvo_bundle.h"
#include "decoder/zuvo_plane.h"
#include "tests/compressor/decode_plane.h"
#include "tests/support/cpu_mask.h"

namespace {

// Each cost is the midpoint of its bounds, e.g. cost[0] = (102 + 1024) / 2 = 563. The bounds of
// index 2 go into m.colour directly, and those of the other seven indices go through ZuvoTracker.
ZuvoCostModel Model() {
  static const uint32_t lo[8] = {102, 76, 640, 8192, 1024, 1152, 947, 384};
  static const uint32_t hi[8] = {1024, 1024, 2048, 16384, 2560, 2816, 2816, 1024};
  ZuvoCostModel m = {};
  for (int i = 0; i < 8; i++) m.cost[i] = (lo[i] + hi[i]) / 2;
  m.colour.lower = lo[2];
  m.colour.upper = hi[2];
  for (int i : {0, 1, 3, 4, 5, 6, 7}) {
    ZuvoTracker(&m, i)->lower = lo[i];
    ZuvoTracker(&m, i)->upper = hi[i];
  }
  return m;
}


// Sums absolute differences over the length of a, so b must be at least as long.
uint32_t Sad(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
  uint32_t s = 0;
  for (size_t i = 0; i < a.size(); i++) s += (uint32_t)std::abs((int)a[i] - (int)b[i]);
  return s;
}

// Encodes the plane with the records' chosen candidates; the decoder must rebuild exactly
// what the writer rebuilt.  Returns the rebuilt plane.
std::vector<uint8_t> EncodeAndCheck(std::vector<ZuvoBlockInfo> &blocks, const std::vector<uint8_t> &src,
                                    const std::vector<uint8_t> &ref, uint32_t w, uint32_t h, size_t *bytes = nullptr) {
  ZuvoCostModel m = Model();
  std::vector<uint8_t> rebuilt(src.size()), out(ZuvoEncodedPlaneCapacity(w, h)),
      scratch(ZuvoEncodePlaneScratch(w, h));
  // The writer encodes with each record's chosen candidate and fills rebuilt with what it
  // reconstructs from ref. That rebuilt plane is the exact target for the decode below.
  size_t n = ZuvoEncodePlane(out.data(), out.size(), scratch.data(), scratch.size(), blocks.data(), ref.data(), w, h,
                             &m, src.data(), rebuilt.data());
  EXPECT_GT(n, 0u);
  int status = -1;
  size_t next = 0;
  // Decoding against the same reference must succeed, and next must land exactly on n, so the
  // decoder consumes every written byte and no more.
  auto dec = Decode(out.data(), n, ref.data(), w, h, &status, &next);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(next, n);
  EXPECT_TRUE(dec == rebuilt);
  if (bytes) *bytes = n;
  return rebuilt;
}

// Fills a 16x16 row-major area from f(x, y), keeping only the low byte of each value.
std::vector<uint8_t> Area(const std::function<int(int, int)> &f) {
  std::vector<uint8_t> a(256);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) a[16 * y + x] = (uint8_t)f(x, y);
  return a;
}

TEST(ScaledKernels, DoubledSadHalvingAndDoubling) {
  std::mt19937 rng(5);
  for (int trial = 0; trial < 50; trial++) {
    uint8_t block[64], doubled[256];
    std::vector<uint8_t> area(256);
    for (auto &v : block) v = (uint8_t)rng();
    for (auto &v : area) v = (uint8_t)rng();
    // Doubles the 8x8 block into a 16x16 area with a stride of 16, which gives the expected SAD
    // against area.
    ZuvoDoubleBlock(block, doubled, 16);
    // want_value is the area's SAD against the single value block[0].
    uint32_t want = 0, want_value = 0;
    for (int i = 0; i < 256; i++) {
      want += (uint32_t)std::abs((int)doubled[i] - (int)area[i]);
      want_value += (uint32_t)std::abs((int)area[i] - (int)block[0]);
    }
    // All kernels are enabled first, then none, so both code paths must agree with the plain sums.
    for (uint32_t mask : {~0u, 0u}) {
      CpuMask kernels(mask);
      EXPECT_EQ(ZuvoDoubledSad(block, area.data()), want);
      EXPECT_EQ(ZuvoAreaSadValue(area.data(), block[0]), want_value);
    }
    // Halving a doubled block gives it back; the halved pixel is the mean of the two middle
    // values of its square.
    uint8_t half[64];
    // A doubled block has flat 2x2 squares, so halving it must return the original 8x8 block.
    ZuvoHalveArea(doubled, 16, half);
    EXPECT_EQ(memcmp(half, block, 64), 0);
    ZuvoHalveArea(area.data(), 16, half);
    for (int i = 0; i < 64; i++) {
      // Half pixel i covers area row 2*(i/8) and column 2*(i%8), which is offset 32*(i/8) +
      // 2*(i%8) at stride 16. For example, i = 9 covers 34, 35, 50 and 51.
      const uint8_t *at = &area[32 * (i / 8) + 2 * (i % 8)];
      int v[4] = {at[0], at[1], at[16], at[17]};
      std::sort(v, v + 4);
      // The two middle values are averaged and rounded down, e.g. {3, 5, 8, 9} gives (5 + 8) / 2 =
      // 6.
      ASSERT_EQ(half[i], (v[1] + v[2]) / 2) << i;
    }
  }
}

// key_frame 1 builds candidates for a key frame and 0 for an inter frame; the reference is a flat
// 77 in both cases.
struct ListCase {
  const char *name;
  std::function<int(int, int)> pixels;
  int key_frame;
};

TEST(ScaledCandidates, ListsAreStaircasesThatTheWriterAndDecoderReproduce) {
  std::mt19937 rng(9);
  const ListCase cases[] = {
      {"gradient", [](int x, int y) { return 40 + 5 * x + 3 * y; }, 1},
      {"two colours", [](int x, int y) { return (x / 3 + y / 5) % 2 ? 200 : 20; }, 1},
      {"doubled noise", [&](int x, int y) { return (int)((x / 2 * 73 + y / 2 * 151) * 2654435761u >> 24); }, 1},
      {"noise", [&](int, int) { return (int)(rng() & 255); }, 1},
      {"noise, inter", [&](int, int) { return (int)(rng() & 255); }, 0},
      {"ramp edge", [](int x, int y) { return x + y < 16 ? 10 * x : 250 - y; }, 0},
  };
  const ZuvoCostModel m = Model();
  // Stored rates carry this addition on top of the generator's rates, as the check on
  // info.rates[0] shows.
  const int32_t extra = (int32_t)(2 * m.cost[ZUVO_COST_TYPE] + m.cost[ZUVO_COST_SCALED_TYPE]);
  for (const ListCase &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> src = Area(c.pixels), ref(256, 77);
    uint8_t half[64];
    ZuvoHalveArea(src.data(), 16, half);
    ZuvoCandidate list[ZUVO_MAX_CANDIDATES];
    // The generator's list must form a staircase: rates rise strictly while distortions fall
    // strictly, and the list starts with the fill.
    int n = ZuvoScaledBlockCandidates(list, src.data(), half, ref.data(), c.key_frame, &m);
    ASSERT_GT(n, 1);
    for (int i = 1; i < n; i++) {
      EXPECT_GT(list[i].rate, list[i - 1].rate);
      EXPECT_LT(list[i].distortion, list[i - 1].distortion);
    }
    EXPECT_EQ(list[0].type, ZUVO_BLOCK_FILL);
    ZuvoBlockInfo info;
    // Storing thins the list into the record, to at most ZUVO_AREA_CANDIDATES entries, but it
    // keeps the last and lowest-distortion candidate.
    int stored = ZuvoStoreScaledCandidates(&info, &m, src.data(), half, ref.data(), c.key_frame);
    ASSERT_EQ(stored, info.count);
    ASSERT_LE(stored, ZUVO_AREA_CANDIDATES);
    EXPECT_EQ(info.rates[0], list[0].rate + extra);
    EXPECT_EQ(info.distortions[stored - 1], list[n - 1].distortion);  // the thinning keeps the last
    // Every stored candidate, written as a scaled block, rebuilds with the distortion it claims.
    for (int i = 0; i < stored; i++) {
      SCOPED_TRACE(i);
      // All four blocks of the area are marked scaled. Block 0 carries the stored parameter and
      // block 1 the candidate's type, and the writer reads the scaled choice from these.
      std::vector<ZuvoBlockInfo> blocks(4);
      for (auto &b : blocks) b = {}, b.chosen_type = ZUVO_BLOCK_SCALED;
      blocks[0].chosen_parameter = (uint16_t)info.parameters[i];
      blocks[1].chosen_type = info.types[i];
      auto rebuilt = EncodeAndCheck(blocks, src, ref, 16, 16);
      // The rebuilt area must have exactly the distortion that the stored candidate claims.
      EXPECT_EQ(Sad(rebuilt, src), info.distortions[i]);
      EXPECT_EQ(blocks[0].chosen_type, (uint32_t)ZUVO_BLOCK_SCALED);
    }
  }
}

TEST(ScaledCandidates, ListsAsTheStaircaseWithEveryRunCut) {
  // Every run cut, measured as first written (put back in raster order, doubled to the area),
  // added where the generator puts the runs: the staircase of it all is the generator's list.
  // Costs in whole bits and areas of few values, so that equal candidates are common.
  std::mt19937 rng(41);
  for (int round = 0; round < 1500; round++) {
    ZuvoCostModel m = Model();
    // Costs are whole multiples of 256 and the areas have few values, so ties between candidates
    // are common.
    for (int i = 0; i < 8; i++) m.cost[i] = 256 * (1 + rng() % 12);
    const int kind = round % 3, spread = 1 + (int)(rng() % 80);
    std::vector<uint8_t> src = Area([&](int x, int y) {
      if (kind == 0) return 60 + 4 * x + 3 * y + (int)(rng() % (unsigned)spread);
      if (kind == 1) return 100 + 20 * (int)(rng() % 3);
      return (int)(rng() & 255);
    });
    uint8_t half[64];
    ZuvoHalveArea(src.data(), 16, half);
    ZuvoCandidate got[ZUVO_MAX_CANDIDATES];
    const int n = ZuvoScaledBlockCandidates(got, src.data(), half, src.data(), 1, &m);
    ZuvoCandidate all[ZUVO_MAX_CANDIDATES];
    int k = 0, i = 0;
    // The generator's list starts with its fill and two-colour candidates, which are copied
    // unchanged.
    for (; i < n && (got[i].type == ZUVO_BLOCK_FILL || got[i].type == ZUVO_BLOCK_TWO_COLOUR); i++) all[k++] = got[i];
    // The run candidates use the half block read in the best run scan order.
    const int s = ZuvoBestRunScan(half);
    uint8_t v[64];
    for (int p = 0; p < 64; p++) v[p] = half[ZuvoRunScan[s][p]];
    ZuvoRunCache cache;
    ZuvoRunCacheInit(&cache, v);
    // The thresholds step from 0 by each cut's returned next threshold until they reach 256, so
    // every distinct cut is measured once.
    for (int t = 0; t < 256;) {
      uint8_t out[64], raster[64], doubled[256];
      uint32_t d;
      uint64_t same;
      const int next = ZuvoRunCut(&cache, t, out, &d, &same);
      for (int p = 0; p < 64; p++) raster[ZuvoRunScan[s][p]] = out[p];
      for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) doubled[16 * y + x] = raster[8 * (y / 2) + x / 2];
      uint32_t sad = 0;
      for (int p = 0; p < 256; p++) sad += (uint32_t)std::abs((int)doubled[p] - (int)src[p]);
      const int32_t rate = ZuvoRunRateSame(m.cost[ZUVO_COST_COLOUR], same, m.cost[ZUVO_COST_RUN]) + 1024;
      // The parameter packs the scan and the threshold, e.g. scan 3 with threshold 17 gives 3*256
      // + 17 = 785.
      all[k++] = ZuvoCandidate{rate, sad, (int16_t)(s * 256 + t), ZUVO_BLOCK_RUN};
      t = next;
    }
    // The generator's remaining non-run candidates follow the runs in this list.
    for (; i < n; i++)
      if (got[i].type != ZUVO_BLOCK_RUN) all[k++] = got[i];
    // ZuvoKeepStaircase compacts the combined list in place and returns its length. That length,
    // and each kept entry, must match the generator's list.
    ASSERT_EQ(ZuvoKeepStaircase(all, k), n) << round;
    for (int j = 0; j < n; j++) {
      ASSERT_EQ(all[j].type, got[j].type) << round << " " << j;
      ASSERT_EQ(all[j].parameter, got[j].parameter) << round << " " << j;
      ASSERT_EQ(all[j].rate, got[j].rate) << round << " " << j;
      ASSERT_EQ(all[j].distortion, got[j].distortion) << round << " " << j;
    }
  }
}

TEST(ScaledCandidates, FlatAreasReproducedAreasAndTheRawLoss) {
  const ZuvoCostModel m = Model();
  ZuvoCandidate list[ZUVO_MAX_CANDIDATES];
  uint8_t half[64];
  // A flat area: one exact fill.
  std::vector<uint8_t> flat(256, 93), ref(256, 0);
  ZuvoHalveArea(flat.data(), 16, half);
  for (int key : {1, 0}) {
    // A flat area of 93 yields a single exact fill costing one colour, on both key and inter
    // frames.
    ASSERT_EQ(ZuvoScaledBlockCandidates(list, flat.data(), half, ref.data(), key, &m), 1);
    EXPECT_EQ(list[0].type, ZUVO_BLOCK_FILL);
    EXPECT_EQ(list[0].distortion, 0u);
    EXPECT_EQ(list[0].parameter, 93);
    EXPECT_EQ(list[0].rate, (int32_t)m.cost[ZUVO_COST_COLOUR]);
  }
  // On an inter frame, an area whose doubled halving equals the reference gets nothing, even
  // though the source itself differs from it.
  std::vector<uint8_t> src = Area([](int x, int y) { return 7 * x + 11 * y + (x & y & 1); });
  ZuvoHalveArea(src.data(), 16, half);
  std::vector<uint8_t> doubled(256);
  ZuvoDoubleBlock(half, doubled.data(), 16);
  ASSERT_NE(src, doubled);
  // Here the reference equals the doubled halving, so an inter frame offers no scaled candidate.
  EXPECT_EQ(ZuvoScaledBlockCandidates(list, src.data(), half, doubled.data(), 0, &m), 0);
  ZuvoBlockInfo info;
  // The record is filled with garbage first, so a count of 0 proves that storing wrote it.
  memset(&info, 0xAB, sizeof info);
  EXPECT_EQ(ZuvoStoreScaledCandidates(&info, &m, src.data(), half, doubled.data(), 0), 0);
  EXPECT_EQ(info.count, 0);
  EXPECT_GT(ZuvoScaledBlockCandidates(list, src.data(), half, doubled.data(), 1, &m), 1);  // key frame
  // The raw candidate is exact only when every 2x2 square is flat.
  for (bool squares_flat : {true, false}) {
    // Only the doubled area has flat 2x2 squares. The 7x + 11y slope and the (x & y & 1) term make
    // every square of src uneven.
    std::vector<uint8_t> a = squares_flat ? doubled : src;
    ZuvoHalveArea(a.data(), 16, half);
    int n = ZuvoScaledBlockCandidates(list, a.data(), half, ref.data(), 1, &m);
    uint32_t raw = ~0u;
    for (int i = 0; i < n; i++) raw = std::min(raw, list[i].distortion);
    EXPECT_EQ(raw == 0, squares_flat);
  }
}

// One grey plane through the passes, the allocation and the merge.
struct PlaneRun {
  // blocks holds one record per 8x8 block and areas one per 16x16 area. scaled_areas counts areas
  // whose top-left block ended up scaled.
  std::vector<ZuvoBlockInfo> blocks, areas;
  std::vector<uint8_t> rebuilt;
  size_t bytes = 0;
  int scaled_areas = 0;
};

// The order matters: the 8x8 pass, the scaled 16x16 pass, the bandwidth allocation over the
// blocks, then the merge of the two resolutions. Encoding and decoding happen afterwards on the
// calling thread.
PlaneRun RunPlane(const std::vector<uint8_t> &src, const std::vector<uint8_t> &ref, uint32_t w, uint32_t h, int key,
                  uint32_t budget, uint32_t workers) {
  PlaneRun r;
  ZuvoCostModel m = Model();
  const uint32_t nb = (w / 8) * (h / 8), na = (w / 16) * (h / 16);
  r.blocks.resize(nb);
  r.areas.resize(na + 1);
  ZuvoWorkerPool *pool = ZuvoWorkerPoolOpen();
  ZuvoPlanePass(r.blocks.data(), src.data(), key, &m, w, h, ref.data(), pool, workers);
  ZuvoScaledPlanePass(r.areas.data(), src.data(), w, h, key, ref.data(), &m, pool, workers);
  // After the scaled pass, each area holds at most ZUVO_AREA_CANDIDATES candidates.
  for (uint32_t i = 0; i < na; i++) EXPECT_LE(r.areas[i].count, ZUVO_AREA_CANDIDATES);
  ZuvoAllocateBandwidth(r.blocks.data(), nb, budget);
  ZuvoMergeResolutions(w, h, r.blocks.data(), r.areas.data(), 0, 0, na, 0, ZUVO_FRAME_GREY, budget, pool, workers);
  ZuvoWorkerPoolClose(pool);
  r.rebuilt = EncodeAndCheck(r.blocks, src, ref, w, h, &r.bytes);
  const uint32_t bc = w / 8;
  // Only even block coordinates that have a partner row and column start an area, so each area is
  // counted once.
  for (uint32_t y = 0; y + 1 < h / 8; y += 2)
    for (uint32_t x = 0; x + 1 < bc; x += 2) r.scaled_areas += r.blocks[y * bc + x].chosen_type == ZUVO_BLOCK_SCALED;
  // No scaled block starts outside a whole area.
  for (uint32_t y = 0; y < h / 8; y++)
    for (uint32_t x = 0; x < bc; x++)
      if (r.blocks[y * bc + x].chosen_type == ZUVO_BLOCK_SCALED) {
        // x | 1 is the pair's right column, and it must fall inside the whole areas. For example,
        // with bc = 15 the limit is 14, so column 14 can never be scaled.
        EXPECT_LT(x | 1, 2 * (bc / 2));
        EXPECT_LT(y | 1, 2 * ((h / 8) / 2));
      }
  return r;
}

// Builds a row-major w-by-h plane from f, keeping only the low byte of each value.
std::vector<uint8_t> Plane(uint32_t w, uint32_t h, const std::function<int(uint32_t, uint32_t)> &f) {
  std::vector<uint8_t> p((size_t)w * h);
  for (uint32_t y = 0; y < h; y++)
    for (uint32_t x = 0; x < w; x++) p[(size_t)y * w + x] = (uint8_t)f(x, y);
  return p;
}

TEST(ScaledMerge, SmoothAreasGoScaledAtLowBudgetsAndFourBlocksWinWithBandwidth) {
  // This gives 15 block columns and 9 block rows, but only 7 x 4 = 28 areas.
  const uint32_t W = 120, H = 72;  // 8 modulo 16 both ways: a last column and row without areas
  auto smooth = Plane(W, H, [](uint32_t x, uint32_t y) { return 60 + x + y / 2 + ((x * y) % 5 == 0); });
  std::vector<uint8_t> zero(smooth.size(), 0);
  const int areas = (W / 16) * (H / 16);
  // Runs a key frame against a zero reference, once at a budget of 300 and once at 100000.
  PlaneRun low = RunPlane(smooth, zero, W, H, 1, 300, 2);
  EXPECT_GT(low.scaled_areas, areas / 2);
  PlaneRun high = RunPlane(smooth, zero, W, H, 1, 100000, 2);
  EXPECT_EQ(high.scaled_areas, 0);
  EXPECT_TRUE(high.rebuilt == smooth);  // lossless: four exact blocks beat every scaled block
  EXPECT_LT(Sad(high.rebuilt, smooth), Sad(low.rebuilt, smooth));
  // A scaled candidate may only cost distortion where it saved bits: the merged choice never
  // has more distortion and more rate than the four blocks that it replaced.
  for (size_t a = 0; a < (size_t)areas; a++) {
    const ZuvoBlockInfo &r = low.areas[a];
    // After the merge, an area record holds no more than ZUVO_BLOCK_CANDIDATES entries.
    EXPECT_LE(r.count, ZUVO_BLOCK_CANDIDATES);
    if (r.chosen_type == ZUVO_BLOCK_KEEP_FOUR) continue;
    for (int i = 0; i < r.count; i++)
      if (r.types[i] == ZUVO_BLOCK_KEEP_FOUR) {
        // Wherever the area took a scaled choice, its rate must be below that of keeping the four
        // blocks.
        EXPECT_LT((int32_t)r.chosen_rate, r.rates[i]);
      }
  }
}

TEST(ScaledMerge, FlatAreasAreOneScaledFillAndQuadrantsKeepTheirBlocks) {
  // Left half: one flat colour per area; right half: each area four different flat blocks.
  const uint32_t W = 64, H = 32;
  // The left 32 columns are flat per 16x16 area. On the right, each 8x8 block gets its own value
  // from its block column's and row's parity.
  auto src = Plane(W, H, [](uint32_t x, uint32_t y) {
    return x < 32 ? (int)(20 + 30 * (x / 16) + 70 * (y / 16)) : (int)(40 * ((x / 8) % 2) + 100 * ((y / 8) % 2) + 10);
  });
  std::vector<uint8_t> zero(src.size(), 0);
  for (uint32_t budget : {10u, 400u, 100000u}) {
    SCOPED_TRACE(budget);
    PlaneRun r = RunPlane(src, zero, W, H, 1, budget, 1);
    const uint32_t bc = W / 8;
    for (uint32_t ay = 0; ay < 2; ay++)
      for (uint32_t ax = 0; ax < 4; ax++) {
        // Area (ax, ay) starts at block row 2*ay and block column 2*ax.
        const ZuvoBlockInfo &tl = r.blocks[2 * ay * bc + 2 * ax], &tr = r.blocks[2 * ay * bc + 2 * ax + 1];
        if (ax < 2) {
          EXPECT_EQ(tl.chosen_type, (uint32_t)ZUVO_BLOCK_SCALED);
          // The top-right block of a scaled area carries the scaled candidate's type, which here
          // is a fill.
          EXPECT_EQ(tr.chosen_type, (uint32_t)ZUVO_BLOCK_FILL);
        } else if (budget > 10) {
          EXPECT_EQ(tl.chosen_type, (uint32_t)ZUVO_BLOCK_FILL);  // four exact fills are better
        } else {
          EXPECT_EQ(tl.chosen_type, (uint32_t)ZUVO_BLOCK_SCALED);  // below every budget: the cheapest
        }
      }
    // Only the budget of 10 forces lossy scaled fills over the four-block quadrants.
    EXPECT_EQ(r.rebuilt == src, budget > 10);
  }
}

TEST(ScaledMerge, InterFramesSkipWhatTheReferenceHolds) {
  const uint32_t W = 64, H = 64;
  auto ref = Plane(W, H, [](uint32_t x, uint32_t y) { return 30 + 2 * x + y; });
  // The top half is unchanged, the bottom half brighter and smooth.
  auto src = Plane(W, H, [](uint32_t x, uint32_t y) { return y < 32 ? 30 + 2 * x + y : 90 + x / 2 + y / 4; });
  // Inter frame against ref, with a budget of 200 and 8 workers.
  PlaneRun r = RunPlane(src, ref, W, H, 0, 200, 8);
  const uint32_t bc = W / 8;
  // The first four block rows cover the 32 unchanged pixel rows.
  for (uint32_t y = 0; y < 4; y++)
    for (uint32_t x = 0; x < bc; x++) EXPECT_EQ(r.blocks[y * bc + x].chosen_type, (uint32_t)ZUVO_BLOCK_SKIP);
  EXPECT_GT(r.scaled_areas, 0);
  // The skipped top half must rebuild exactly as the reference.
  EXPECT_TRUE(std::equal(ref.begin(), ref.begin() + W * 32, r.rebuilt.begin()));
}

// Whole frames of smooth moving content at low budgets: chroma and alpha, key and inter frames.
// scaled: frames whose Y plane coded more than ten scaled blocks (the writer then reports the
// scaled types' bits to the cost model).
std::vector<uint8_t> Frames(uint32_t w, uint32_t h, uint32_t flags, uint32_t workers, uint32_t budget, int frames,
                            int *scaled = nullptr) {
  // Chroma sizes are half the frame, rounded up to a multiple of 8, e.g. 88 gives 44 and then 48.
  const uint32_t cw = ((w / 2) + 7) & ~7u, ch = ((h / 2) + 7) & ~7u;
  ZuvoFrameState s = {};
  s.flags = flags;
  s.width = w;
  s.height = h;
  s.chroma_width = cw;
  s.chroma_height = ch;
  s.workers = workers;
  // Each plane k has two reference slots, 2k and 2k+1. s.current_reference selects the old one,
  // and the decoded frame must land in the other.
  std::vector<std::vector<uint8_t>> refs(8), out(4), src(4);
  // Planes 1 and 2 use chroma sizes; planes 0 and 3 use full sizes.
  auto pw = [&](int k) { return (k == 1 || k == 2) ? cw : w; };
  auto ph = [&](int k) { return (k == 1 || k == 2) ? ch : h; };
  for (int k = 0; k < 4; k++) {
    for (int r = 0; r < 2; r++) {
      refs[2 * k + r].assign((size_t)pw(k) * ph(k), 0);
      s.references[k][r] = refs[2 * k + r].data();
    }
    out[k].assign(ZuvoEncodedPlaneCapacity(pw(k), ph(k)), 0);
    s.encoded[k] = out[k].data();
    s.encoded_capacity[k] = out[k].size();
    s.cost_models[k] = Model();
  }
  std::vector<uint8_t> all;
  for (int n = 0; n < frames; n++) {
    uint8_t *planes[4];
    for (int k = 0; k < 4; k++) {
      src[k] = Plane(pw(k), ph(k), [&](uint32_t x, uint32_t y) {
        // Content moves 3 pixels right and 2 down per frame, and each plane is offset by 10k.
        int cx = (int)x - 3 * n - 10 * k, cy = (int)y - 2 * n;
        return 128 + (cx * cx + cy * cy) / 40 % 90 - (cx > 20 && cy > 12 ? 60 : 0);
      });
      planes[k] = src[k].data();
    }
    // The old references are copied before compressing, because the new frame is written into the
    // other slot and decoding needs the old one.
    const uint32_t old = s.current_reference;
    std::vector<std::vector<uint8_t>> oldref(4);
    for (int k = 0; k < 4; k++) oldref[k] = refs[2 * k + old];
    uint32_t sizes[4], errors[4];
    // A snapshot of the scaled-type tracker: if it changes during the frame, that frame counts as
    // scaled.
    const ZuvoCostTracker before = *ZuvoTracker(&s.cost_models[0], ZUVO_COST_SCALED_TYPE);
    // Every fourth frame is a key frame.
    EXPECT_EQ(ZuvoCompressFrame(&s, n % 4 == 0, planes, budget, sizes, errors), 1);
    if (scaled && memcmp(&before, ZuvoTracker(&s.cost_models[0], ZUVO_COST_SCALED_TYPE), sizeof before)) ++*scaled;
    for (int k = 0; k < 4; k++) {
      // A plane that reports zero bytes is not decoded or collected.
      if (!sizes[k]) continue;
      int status = -1;
      size_t next = 0;
      auto dec = Decode(out[k].data(), sizes[k], oldref[k].data(), pw(k), ph(k), &status, &next);
      EXPECT_EQ(status, 0) << "frame " << n << " plane " << k;
      EXPECT_TRUE(dec == refs[2 * k + (old ^ 1)]) << "frame " << n << " plane " << k;
      // Each reported error must equal the SAD of the decoded plane against its source.
      EXPECT_EQ(errors[k], Sad(dec, src[k]));
      // All planes' bytes are concatenated so that runs with different worker counts can be
      // compared byte for byte.
      all.insert(all.end(), out[k].begin(), out[k].begin() + sizes[k]);
    }
  }
  return all;
}

TEST(ScaledFrames, EveryPlaneDecodesToTheReferenceWithTheSameBytesForAnyWorkerCount) {
  for (uint32_t budget : {150u, 600u, 3000u}) {
    SCOPED_TRACE(budget);
    int scaled = 0;
    auto one = Frames(88, 56, ZUVO_FRAME_ALPHA, 1, budget, 6, &scaled);
    if (budget == 150) {
      // With six frames, frames 0 and 4 are key frames.
      EXPECT_GE(scaled, 2);  // at least the two key frames
    }
    // The same bytes must come out for 1, 2 and 8 workers.
    EXPECT_EQ(one, Frames(88, 56, ZUVO_FRAME_ALPHA, 2, budget, 6));
    EXPECT_EQ(one, Frames(88, 56, ZUVO_FRAME_ALPHA, 8, budget, 6));
  }
  Frames(40, 24, ZUVO_FRAME_GREY, 8, 100, 4);
  auto sse2 = Frames(96, 64, 0, 8, 400, 4);
  // With every kernel disabled and 3 workers, the bytes must still match the run with kernels
  // enabled.
  CpuMask portable(0);
  EXPECT_EQ(sse2, Frames(96, 64, 0, 3, 400, 4));
}

}  // namespace
