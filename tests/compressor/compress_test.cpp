// Allocation, worker passes and whole frames: every coded plane decodes with the decoder to
// exactly the compressor's rebuilt reference.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "compressor/zuvo_compress.h"
#include "compressor/zuvo_planewriter.h"
#include "decoder/zuvo_bundle.h"
#include "decoder/zuvo_plane.h"
#include "tests/compressor/decode_plane.h"
#include "tests/support/cpu_mask.h"

namespace {

// Builds a record of raw-block candidates from (rate, distortion) pairs in the order given, with
// count set to the number of pairs.
ZuvoBlockInfo Record(std::initializer_list<std::pair<int32_t, uint32_t>> cands) {
  ZuvoBlockInfo r = {};
  for (auto &c : cands) {
    r.types[r.count] = ZUVO_BLOCK_RAW;
    r.rates[r.count] = c.first;
    r.distortions[r.count] = c.second;
    r.count++;
  }
  return r;
}

TEST(Allocation, NestedBudgetsAndTies) {
  std::mt19937 rng(11);
  std::vector<ZuvoBlockInfo> recs(300);
  for (auto &r : recs) {
    r = {};
    r.count = (uint8_t)(1 + rng() % 32);
    int32_t rate = (int32_t)(rng() % 2000);
    uint32_t d = 100000;
    // A convex list: slopes decreasing.
    double slope = 50 + rng() % 50;
    for (int i = 0; i < r.count; i++) {
      r.rates[i] = rate;
      r.distortions[i] = d;
      int32_t step = 1 + (int32_t)(rng() % 3000);
      rate += step;
      // Each step removes slope * step / 256 + 1 of distortion, and the slope shrinks by 0.8 per
      // step, so every later upgrade buys less per rate. A list ends where distortion reaches 0.
      uint32_t drop = (uint32_t)(slope * step / 256) + 1;
      d = d > drop ? d - drop : 0;
      slope *= 0.8;
      if (d == 0) {
        r.count = (uint8_t)(i + 1);
        break;
      }
    }
  }
  std::vector<int> prev(recs.size(), 0);
  // Budgets only rise, so no record's chosen index may fall from one budget to the next, and
  // chosen_rate must always follow the chosen candidate.
  for (uint32_t budget : {0u, 100u, 1000u, 5000u, 20000u, 100000u, 4000000u}) {
    ZuvoAllocateBandwidth(recs.data(), (uint32_t)recs.size(), budget);
    for (size_t i = 0; i < recs.size(); i++) {
      ASSERT_GE(recs[i].current, prev[i]) << budget;
      prev[i] = recs[i].current;
      ASSERT_EQ(recs[i].chosen_rate, (uint32_t)recs[i].rates[recs[i].current]);
    }
  }
  // 300 records of at most 2000 + 31 × 3000 rate units each total about 28.5 million. That is far
  // below 4,000,000 × 2048 capped at 0x7FFFFFFF, so at the last budget every record sits on its
  // last candidate.
  for (size_t i = 0; i < recs.size(); i++) EXPECT_EQ(recs[i].current, recs[i].count - 1);
  // Equal slopes: the pair inserted later is upgraded first.
  ZuvoBlockInfo two[2] = {Record({{0, 100}, {2048, 0}}), Record({{0, 100}, {2048, 0}})};
  // At 2048 rate units per budget byte, a budget of 1 pays for exactly one 2048-unit upgrade. Both
  // records offer the same slope of 100 / 2048, and record 1, offered later, takes it.
  ZuvoAllocateBandwidth(two, 2, 1);
  EXPECT_EQ(two[0].current, 0);
  EXPECT_EQ(two[1].current, 1);
}

// The allocation as a plain search: while bytes remain, the record whose next upgrade has the
// largest slope (distortion removed per rate; 1e300 for a rate that does not grow) takes it,
// among equal slopes the upgrade offered last.
std::vector<int> ModelAllocation(const std::vector<ZuvoBlockInfo> &recs, uint32_t budget) {
  // Budget bytes become rate units at 2048 each, capped at 0x7FFFFFFF. Every record's first rate
  // is charged before any upgrade, so with budget 0 no upgrade happens.
  int64_t remaining = std::min<int64_t>((int64_t)budget * 2048, 0x7FFFFFFF);
  std::vector<int> current(recs.size(), 0);
  std::vector<double> slope(recs.size());
  std::vector<int64_t> offered(recs.size(), -1);  // when the next upgrade was offered; -1: none
  int64_t offers = 0;
  auto offer = [&](size_t i) {
    const ZuvoBlockInfo &r = recs[i];
    const int c = current[i];
    const int32_t step = r.rates[c + 1] - r.rates[c];
    // A step that costs nothing or frees rate gets slope 1e300, so it is taken before any paid
    // upgrade. A step whose distortion rises gives a negative slope and is still taken once
    // nothing better is left.
    slope[i] = step > 0 ? ((double)r.distortions[c] - (double)r.distortions[c + 1]) / step : 1e300;
    offered[i] = offers++;
  };
  for (size_t i = 0; i < recs.size(); i++) {
    if (!recs[i].count) continue;
    remaining -= recs[i].rates[0];
    if (recs[i].count > 1) offer(i);
  }
  // The whole step is charged even when it exceeds what remains, so the last upgrade may
  // overspend, and a negative step gives rate back.
  while (remaining > 0) {
    int best = -1;
    for (size_t i = 0; i < recs.size(); i++)
      if (offered[i] >= 0 && (best < 0 || slope[i] > slope[best] || (slope[i] == slope[best] && offered[i] > offered[best])))
        best = (int)i;
    if (best < 0) break;
    const ZuvoBlockInfo &r = recs[best];
    remaining -= r.rates[current[best] + 1] - r.rates[current[best]];
    current[best]++;
    // A record leaves the search once it reaches its last candidate.
    if (current[best] + 1 < r.count) offer(best);
    else offered[best] = -1;
  }
  return current;
}

TEST(Allocation, UpgradesAsThePlainSearch) {
  std::mt19937 rng(12);
  // Kept working memory as the compressor gives it: filled with what the rounds before left.
  struct alignas(16) Chunk {
    unsigned char b[16];
  };
  std::vector<Chunk> kept;
  for (int round = 0; round < 40; round++) {
    // Lists of every shape: slopes from a few values (many equal), rates that stay or fall,
    // distortions that rise, empty records and records of one candidate.
    std::vector<ZuvoBlockInfo> recs(1 + rng() % 700);
    for (auto &r : recs) {
      r = {};
      // About one record in six gets 0 or 1 candidates.
      r.count = (uint8_t)(rng() % 6 == 0 ? rng() % 2 : 1 + rng() % 32);
      int32_t rate = (int32_t)(rng() % 3000);
      uint32_t d = 200000 + rng() % 1000;
      for (int i = 0; i < r.count; i++) {
        r.rates[i] = rate;
        r.distortions[i] = d;
        // One step in ten is 0, -1 or -2; the rest are 256 to 1024. Distortion rises by up to 49
        // on one step in ten and otherwise falls by at most 8 × 6 × 4 = 192, so 32 steps cannot
        // take it below 200000 - 6144.
        const int32_t step = rng() % 10 == 0 ? -(int32_t)(rng() % 3) : (int32_t)(256 * (1 + rng() % 4));
        rate += step;
        d = rng() % 10 == 0 ? d + rng() % 50 : d - (uint32_t)(8 * (1 + rng() % 6) * (step > 0 ? step / 256 : 1));
      }
    }
    const std::vector<ZuvoBlockInfo> given = recs;
    // Every eighth round has budget 0, where each record must stay on its first candidate.
    const uint32_t budget = round % 8 == 7 ? 0 : (uint32_t)(rng() % 40000);
    ZuvoAllocateBandwidth(recs.data(), (uint32_t)recs.size(), budget);
    const std::vector<int> want = ModelAllocation(given, budget);
    for (size_t i = 0; i < recs.size(); i++) {
      ASSERT_EQ(recs[i].current, want[i]) << round << " " << i;
      // An empty record has no candidate rate to compare with.
      if (recs[i].count) {
        ASSERT_EQ(recs[i].chosen_rate, (uint32_t)recs[i].rates[want[i]]) << round << " " << i;
      }
    }
    // The tree's byte count is rounded up to whole 16-byte chunks.
    const size_t chunks = (ZuvoAllocationTreeBytes((uint32_t)recs.size()) + 15) / 16;
    Chunk fill;
    memset(fill.b, 0xA5, sizeof fill.b);
    if (kept.size() < chunks) kept.resize(chunks, fill);
    std::vector<ZuvoBlockInfo> again = given;
    ZuvoAllocateBandwidthIn(again.data(), (uint32_t)again.size(), budget, kept.data());
    for (size_t i = 0; i < again.size(); i++) ASSERT_EQ(again[i].current, want[i]) << "kept " << round << " " << i;
  }
}

// Frame state for a w × h frame. Planes 1 and 2 take the chroma size, planes 0 and 3 the full
// size. Each plane has two zeroed reference buffers that the compressor alternates between, and an
// output buffer of the plane's encoded capacity.
struct Frames {
  uint32_t w, h, cw, ch;
  ZuvoFrameState s = {};
  std::vector<std::vector<uint8_t>> refs, out;
  Frames(uint32_t w_, uint32_t h_, uint32_t flags, uint32_t workers) : w(w_), h(h_) {
    cw = ((w / 2) + 7) & ~7u;
    // Half the size, rounded up to a multiple of 8: a width of 40 gives 20 and then 24.
    ch = ((h / 2) + 7) & ~7u;
    s.flags = flags;
    s.width = w;
    s.height = h;
    s.chroma_width = cw;
    s.chroma_height = ch;
    s.workers = workers;
    refs.resize(8);
    out.resize(4);
    for (int k = 0; k < 4; k++) {
      uint32_t pw = (k == 1 || k == 2) ? cw : w, ph = (k == 1 || k == 2) ? ch : h;
      for (int r = 0; r < 2; r++) {
        refs[2 * k + r].assign((size_t)pw * ph, 0);
        s.references[k][r] = refs[2 * k + r].data();
      }
      out[k].assign(ZuvoEncodedPlaneCapacity(pw, ph), 0);
      s.encoded[k] = out[k].data();
      s.encoded_capacity[k] = out[k].size();
      ZuvoCostModel &m = s.cost_models[k];
      static const uint32_t lo[8] = {102, 76, 640, 8192, 1024, 1152, 947, 384};
      static const uint32_t hi[8] = {1024, 1024, 2048, 16384, 2560, 2816, 2816, 1024};
      // Each cost starts halfway between its bounds, e.g. (102 + 1024) / 2 = 563. The trackers get
      // the same bounds, with index 2 going to the colour tracker.
      for (int i = 0; i < 8; i++) m.cost[i] = (lo[i] + hi[i]) / 2;
      m.colour.lower = lo[2];
      m.colour.upper = hi[2];
      for (int i : {0, 1, 3, 4, 5, 6, 7}) {
        ZuvoTracker(&m, i)->lower = lo[i];
        ZuvoTracker(&m, i)->upper = hi[i];
      }
    }
  }
  uint32_t PW(int k) const { return (k == 1 || k == 2) ? cw : w; }
  uint32_t PH(int k) const { return (k == 1 || k == 2) ? ch : h; }
};


enum Content { kNoise, kFlat, kEdges, kTexture, kShift, kCut };

// Only noise and texture draw from rng. Flat changes by 10 per frame, edges is a grid of 11 × 7
// cells that flips each frame, shift moves its pattern 2 pixels right and 1 down per frame, and
// the last case switches between two unrelated images on odd and even frames.
void Fill(std::vector<uint8_t> &p, uint32_t w, uint32_t h, Content c, int frame, std::mt19937 &rng) {
  for (uint32_t y = 0; y < h; y++)
    for (uint32_t x = 0; x < w; x++) {
      uint8_t v;
      switch (c) {
        case kNoise: v = (uint8_t)rng(); break;
        case kFlat: v = (uint8_t)(40 + 10 * frame); break;
        case kEdges: v = ((x / 11 + y / 7 + frame) & 1) ? 220 : 30; break;
        // Texture values stay within 128 + 0 + 0 and 128 + 55 + 4 = 187, so the byte never wraps.
        case kTexture: v = (uint8_t)(128 + 60 * ((x * 7 + y * 3) % 13) / 13 + (rng() % 5)); break;
        case kShift: v = (uint8_t)(((x + 2 * frame) * 13 + (y + frame) * 7 + ((x + 2 * frame) * (y + frame)) % 17) & 255); break;
        default: v = (uint8_t)((frame % 2) ? (x * y) : (255 - x - y)); break;
      }
      p[(size_t)y * w + x] = v;
    }
}

// Compresses a few frames, frame n at budgets[n % size], with working memory made for each frame
// or kept; every plane must decode to the new reference.
std::vector<uint8_t> RunFrames(uint32_t w, uint32_t h, uint32_t flags, uint32_t workers, Content content,
                               const std::vector<uint32_t> &budgets, int frames, bool expect_lossless, bool kept) {
  Frames f(w, h, flags, workers);
  // When not kept, a null pointer is passed as the work, and unique_ptr never calls
  // ZuvoFrameWorkClose on it.
  std::unique_ptr<ZuvoFrameWork, void (*)(ZuvoFrameWork *)> work(kept ? ZuvoFrameWorkOpen() : nullptr,
                                                                 ZuvoFrameWorkClose);
  f.s.work = work.get();
  std::mt19937 rng(21);
  std::vector<uint8_t> all;
  std::vector<std::vector<uint8_t>> src(4);
  for (int k = 0; k < 4; k++) src[k].assign((size_t)f.PW(k) * f.PH(k), 0);
  for (int n = 0; n < frames; n++) {
    uint8_t *planes[4];
    for (int k = 0; k < 4; k++) {
      // Passing n + k as the frame number gives each plane different content.
      Fill(src[k], f.PW(k), f.PH(k), content, n + k, rng);
      planes[k] = src[k].data();
    }
    const uint32_t old = f.s.current_reference;
    std::vector<std::vector<uint8_t>> oldref(4);
    // The decoder predicts from the reference this frame is coded against, so that plane is copied
    // before the call writes the new reference.
    for (int k = 0; k < 4; k++) oldref[k] = f.refs[2 * k + old];
    uint32_t sizes[4], errors[4];
    // The second argument is 1 only for frames 0 and 3, so runs of 4 or 5 frames also pass 1 after
    // earlier frames.
    EXPECT_EQ(ZuvoCompressFrame(&f.s, n == 0 || n == 3, planes, budgets[n % budgets.size()], sizes, errors), 1);
    // Each frame flips the reference index; the new reference is refs[2k + (old ^ 1)].
    EXPECT_EQ(f.s.current_reference, old ^ 1);
    for (int k = 0; k < 4; k++) {
      // Y is always coded, chroma unless the frame is grey, and alpha only with the alpha flag. An
      // absent plane must report size 0.
      bool present = k == 0 || (k < 3 && !(flags & ZUVO_FRAME_GREY)) || (k == 3 && (flags & ZUVO_FRAME_ALPHA));
      if (!present) {
        EXPECT_EQ(sizes[k], 0u);
        continue;
      }
      EXPECT_GT(sizes[k], 0u);
      EXPECT_EQ(sizes[k] % 4, 0u);
      int status = -1;
      size_t next = 0;
      auto dec = Decode(f.out[k].data(), sizes[k], oldref[k].data(), f.PW(k), f.PH(k), &status, &next);
      EXPECT_EQ(status, 0) << "frame " << n << " plane " << k;
      // The decoder must stop exactly at the plane's end and produce the rebuilt reference, since
      // that is what the next frame is predicted from.
      EXPECT_EQ(next, sizes[k]) << "frame " << n << " plane " << k;
      EXPECT_TRUE(dec == f.refs[2 * k + (old ^ 1)]) << "frame " << n << " plane " << k;
      if (expect_lossless) {
        EXPECT_TRUE(dec == src[k]) << "frame " << n << " plane " << k;
      }
      // The coded bytes of every plane are appended, so callers can compare whole runs byte for
      // byte.
      all.insert(all.end(), f.out[k].begin(), f.out[k].begin() + sizes[k]);
    }
  }
  return all;
}

std::vector<uint8_t> RunFrames(uint32_t w, uint32_t h, uint32_t flags, uint32_t workers, Content content, uint32_t budget,
                               int frames, bool expect_lossless) {
  return RunFrames(w, h, flags, workers, content, std::vector<uint32_t>{budget}, frames, expect_lossless, false);
}

TEST(CompressFrame, EveryPlaneDecodesToTheRebuiltReference) {
  for (Content c : {kNoise, kFlat, kEdges, kTexture, kShift, kCut})
    for (uint32_t budget : {200u, 3000u, 20000u}) {
      SCOPED_TRACE(testing::Message() << "content " << c << " budget " << budget);
      RunFrames(64, 48, ZUVO_FRAME_ALPHA, 2, c, budget, 5, false);
    }
  RunFrames(40, 24, ZUVO_FRAME_GREY, 1, kTexture, 500, 3, false);  // 8 modulo 16, grey
  RunFrames(8, 8, 0, 1, kNoise, 50, 3, false);                     // the smallest plane
}

TEST(CompressFrame, LosslessWithAGenerousBudget) {
  // With a budget of 1,000,000, every decoded plane must equal its source.
  for (Content c : {kNoise, kEdges, kTexture, kShift, kCut}) RunFrames(48, 32, 0, 2, c, 1000000, 4, true);
  // Noise coded raw fills its buffer closest to the limit.
  RunFrames(256, 128, ZUVO_FRAME_ALPHA, 4, kNoise, 100000000, 2, true);
}

TEST(CompressFrame, SameBytesWithAnyWorkerCount) {
  auto one = RunFrames(96, 64, ZUVO_FRAME_ALPHA, 1, kShift, 4000, 4, false);
  EXPECT_EQ(one, RunFrames(96, 64, ZUVO_FRAME_ALPHA, 2, kShift, 4000, 4, false));
  EXPECT_EQ(one, RunFrames(96, 64, ZUVO_FRAME_ALPHA, 8, kShift, 4000, 4, false));
  // And with the portable kernels in place of the SSE2 ones.
  CpuMask portable(0);
  EXPECT_EQ(one, RunFrames(96, 64, ZUVO_FRAME_ALPHA, 4, kShift, 4000, 4, false));
}

// Kept working memory, also where a frame's budget makes it grow (its area buffer holds twice the
// budget) and where the count of workers gives the planes scratch of their own.
TEST(CompressFrame, KeptWorkingMemoryGivesTheSameBytes) {
  // Frame n uses budgets[n % 3], so five frames get 4000, 150000, 9000, 4000 and 150000.
  const std::vector<uint32_t> budgets = {4000, 150000, 9000};
  for (uint32_t workers : {1u, 3u}) {
    SCOPED_TRACE(testing::Message() << workers << " workers");
    const auto made = RunFrames(96, 64, ZUVO_FRAME_ALPHA, workers, kShift, budgets, 5, false, false);
    EXPECT_EQ(made, RunFrames(96, 64, ZUVO_FRAME_ALPHA, workers, kShift, budgets, 5, false, true));
  }
}

TEST(CompressFrame, RefusesPlanesTooWideToCode) {
  // One step of 8 past the widest codable plane: the frame call returns 0, while the maximum width
  // itself is codable.
  Frames f(ZUVO_MAX_PLANE_WIDTH + 8, 8, ZUVO_FRAME_GREY, 1);
  std::vector<uint8_t> y((size_t)f.w * 8, 0);
  uint8_t *planes[4] = {y.data(), nullptr, nullptr, nullptr};
  uint32_t sizes[4], errors[4];
  EXPECT_EQ(ZuvoCompressFrame(&f.s, 1, planes, 100000, sizes, errors), 0);
  EXPECT_EQ(ZuvoPlaneWidthCodable(ZUVO_MAX_PLANE_WIDTH), 1);
}

TEST(PlaneWriter, ResidueDcOfMinus1024IsRebuiltAsTheDecoderSeesIt) {
  // Prediction 128 everywhere, source 0: the residue is -128 throughout.
  const uint32_t W = 16, H = 8;
  std::vector<uint8_t> ref(W * H, 128), src(W * H, 0), rebuilt(W * H, 0), out(4096);
  // 16 × 8 pixels form two 8 × 8 blocks, both coded as residue DCT with parameter 0.
  ZuvoBlockInfo recs[2] = {};
  for (auto &r : recs) {
    r.chosen_type = ZUVO_BLOCK_RESIDUE_DCT;
    r.chosen_parameter = 0;
  }
  ZuvoCostModel m = {};
  std::vector<uint8_t> scratch(ZuvoEncodePlaneScratch(W, H));
  size_t n = ZuvoEncodePlane(out.data(), out.size(), scratch.data(), scratch.size(), recs, ref.data(), W, H, &m,
                             src.data(), rebuilt.data());
  ASSERT_GT(n, 0u);
  int status;
  size_t next;
  auto dec = Decode(out.data(), n, ref.data(), W, H, &status, &next);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(dec == rebuilt);
}

TEST(PlaneWriter, TooSmallBuffersAreRefusedNotOverrun) {
  const uint32_t W = 64, H = 64;
  std::vector<uint8_t> src(W * H), rebuilt(W * H);
  std::mt19937 rng(2);
  for (auto &v : src) v = (uint8_t)rng();
  std::vector<ZuvoBlockInfo> recs(64);
  for (auto &r : recs) r = {}, r.chosen_type = ZUVO_BLOCK_RAW;
  ZuvoCostModel m = {};
  // With an output buffer of W * H / 2 = 2048 bytes for 4096 raw pixels, encoding returns 0. With
  // half the scratch it also returns 0. Only with both buffers at full size does it succeed, and
  // raw blocks rebuild the source exactly.
  std::vector<uint8_t> scratch(ZuvoEncodePlaneScratch(W, H)), out(W * H / 2);
  EXPECT_EQ(ZuvoEncodePlane(out.data(), out.size(), scratch.data(), scratch.size(), recs.data(), nullptr, W, H, &m,
                            src.data(), rebuilt.data()),
            0u);
  out.assign(ZuvoEncodedPlaneCapacity(W, H), 0);
  EXPECT_EQ(ZuvoEncodePlane(out.data(), out.size(), scratch.data(), scratch.size() / 2, recs.data(), nullptr, W, H, &m,
                            src.data(), rebuilt.data()),
            0u);
  EXPECT_GT(ZuvoEncodePlane(out.data(), out.size(), scratch.data(), scratch.size(), recs.data(), nullptr, W, H, &m,
                            src.data(), rebuilt.data()),
            0u);
  EXPECT_TRUE(rebuilt == src);
}

}  // namespace

namespace {

TEST(ColourCost, EstimateBiasAndBounds) {
  uint32_t h[257] = {};
  h[0] = 2;
  h[1] = 2;
  h[256] = 4;
  EXPECT_EQ(ZuvoHistogramBytes(h), 0u);  // 4 values of 1 bit: 0.5 bytes, ties to even
  h[2] = 4;
  h[256] = 8;
  EXPECT_EQ(ZuvoHistogramBytes(h), 2u);  // 2x2 + 2x2 + 4x1 = 12 bits = 1.5 -> 2

  const uint32_t W = 16, H = 8;
  std::vector<uint8_t> plane(W * H), ref(W * H);
  // Pixel i is i * 37 mod 256, giving 128 distinct values since 37 is odd. The reference differs
  // by 1 on odd pixels only, so every pixel is within 1 of it.
  for (uint32_t i = 0; i < W * H; i++) plane[i] = (uint8_t)(i * 37), ref[i] = (uint8_t)(plane[i] ^ (i & 1));
  ZuvoCostModel m = {};
  m.colour.lower = 640;
  m.colour.upper = 2048;
  // Within 1 of the reference everywhere: the lower bound plus the bias, clamped; a negative
  // bias is a signed value and clamps to the lower bound.
  m.colour.bits = 100;
  ZuvoEstimateColourCost(plane.data(), &m, ref.data(), W, H);
  // 740 is the lower bound 640 plus the bias 100.
  EXPECT_EQ(m.cost[ZUVO_COST_COLOUR], 740u);
  EXPECT_EQ(m.colour.bias_applied, 100u);
  EXPECT_EQ(m.colour.bits, 740u >> 8);
  EXPECT_EQ(m.colour.count, 1u);
  m.colour.bits = (uint32_t)-5000;
  ZuvoEstimateColourCost(plane.data(), &m, ref.data(), W, H);
  // 640 - 5000 falls below the lower bound, so the cost stays at 640.
  EXPECT_EQ(m.cost[ZUVO_COST_COLOUR], 640u);
  m.colour.bits = 0;
  ZuvoEstimateColourCost(plane.data(), &m, nullptr, W, H);  // key frame: 128 distinct values
  // 1792 is 7 × 256.
  EXPECT_EQ(m.cost[ZUVO_COST_COLOUR], 1792u);                 // 7 bits each
}

TEST(ColourCost, HistogramsInBandsMatchOneWalkOverEachPlane) {
  // Planes of several 64 KB bands with runs across the band borders: the pixel before a band
  // is the one each band's first pixel is compared with.
  const size_t bytes[4] = {5 * 65536 + 100, 65536 + 1, 0, 3 * 65536};
  std::vector<uint8_t> planes[4], refs[4];
  uint32_t seed = 9;
  for (int k = 0; k < 4; k++) {
    planes[k].resize(bytes[k]);
    refs[k].resize(bytes[k]);
    for (size_t i = 0; i < bytes[k]; i++) {
      seed = seed * 1103515245u + 12345u;
      // The generator repeats the previous value unless its top 4 bits are 0, about one pixel in
      // 16, so runs cross band borders. The reference adds 0 to 3, so some pixels are within 1 of
      // it and some are not.
      planes[k][i] = (seed >> 28) ? (i ? planes[k][i - 1] : 0) : (uint8_t)(seed >> 16);  // runs of equal values
      refs[k][i] = (uint8_t)(planes[k][i] + (seed >> 30));
    }
  }
  const uint8_t *p[4] = {planes[0].data(), planes[1].data(), nullptr, planes[3].data()};
  for (bool inter : {false, true}) {
    const uint8_t *r[4] = {};
    if (inter) r[0] = refs[0].data(), r[1] = refs[1].data(), r[3] = refs[3].data();
    uint32_t banded[4][257];
    ZuvoWorkerPool *pool = ZuvoWorkerPoolOpen();
    ZuvoColourHistograms(pool, 4, p, r, bytes, banded);
    ZuvoWorkerPoolClose(pool);
    for (int k = 0; k < 4; k++) {
      uint32_t want[257] = {};
      // Starting one below the first pixel makes that pixel count as a change. A pixel counts when
      // it differs from the pixel before and, if there is a reference, differs from it by more
      // than 1; entry 256 holds the total.
      int previous = bytes[k] ? p[k][0] - 1 : 0;
      for (size_t i = 0; i < bytes[k]; i++) {
        int v = p[k][i];
        if (v != previous && (!r[k] || std::abs(v - (int)r[k][i]) > 1)) want[v]++, want[256]++;
        previous = v;
      }
      for (int i = 0; i < 257; i++) ASSERT_EQ(banded[k][i], want[i]) << "plane " << k << ", value " << i;
    }
  }
}

TEST(PlaneWriter, WideRowsOfRunAndRawBlocksKeepChunkCountsInRange) {
  // Rows of the widest codable plane, all raw then all run blocks: every chunk stays within
  // its count and the plane decodes.
  const uint32_t W = ZUVO_MAX_PLANE_WIDTH, H = 24, B = W / 8;
  std::vector<uint8_t> src(W * H), rebuilt(W * H), ref(W * H, 0);
  for (uint32_t i = 0; i < W * H; i++) src[i] = (uint8_t)((i % 3 == 2) ? i * 7 : (i / 2) * 5);
  std::vector<ZuvoBlockInfo> recs(B * (H / 8));
  for (size_t i = 0; i < recs.size(); i++) {
    recs[i] = {};
    // W / 8 blocks per row and 3 rows of blocks: the middle row is run blocks with parameter 7 <<
    // 8, the other two rows are raw.
    recs[i].chosen_type = (i / B) == 1 ? ZUVO_BLOCK_RUN : ZUVO_BLOCK_RAW;
    recs[i].chosen_parameter = (i / B) == 1 ? 7u << 8 : 0u;
  }
  ZuvoCostModel m = {};
  std::vector<uint8_t> scratch(ZuvoEncodePlaneScratch(W, H)), out(ZuvoEncodedPlaneCapacity(W, H));
  size_t n = ZuvoEncodePlane(out.data(), out.size(), scratch.data(), scratch.size(), recs.data(), ref.data(), W, H,
                             &m, src.data(), rebuilt.data());
  ASSERT_GT(n, 0u);
  int status;
  size_t next;
  auto dec = Decode(out.data(), n, ref.data(), W, H, &status, &next);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(dec == rebuilt);
}

}  // namespace

namespace {

TEST(CompressFrame, StatusTextsAndCancelNeverInterruptAFrame) {
  for (uint32_t flags : {0u, ZUVO_FRAME_GREY | ZUVO_FRAME_ALPHA}) {
    Frames f(32, 16, flags, 2);
    std::vector<std::string> texts;
    // Returns nonzero only for "Compressing Y plane", asking to cancel. The frame still completes,
    // every later status text still arrives, and cancelled ends at 1.
    f.s.status = [](void *user, const char *text) -> int {
      static_cast<std::vector<std::string> *>(user)->push_back(text);
      return std::string(text) == "Compressing Y plane";
    };
    f.s.status_user = &texts;
    std::vector<std::vector<uint8_t>> src(4);
    uint8_t *planes[4];
    // Each plane is flat at 30 × k.
    for (int k = 0; k < 4; k++) src[k].assign((size_t)f.PW(k) * f.PH(k), (uint8_t)(30 * k)), planes[k] = src[k].data();
    uint32_t sizes[4], errors[4];
    ASSERT_EQ(ZuvoCompressFrame(&f.s, 1, planes, 1000, sizes, errors), 1);
    EXPECT_EQ(f.s.cancelled, 1u);
    std::vector<std::string> want =
        flags ? std::vector<std::string>{"Compressing Y plane", "Compressing alpha plane", "Compressing Y high-plane",
                                         "Compressing alpha high-plane", "Allocating bandwidth",
                                         "Merging multi-resolution planes", "Encoding Y plane", "Encoding alpha plane"}
              : std::vector<std::string>{"Compressing Y plane", "Compressing Cr plane", "Compressing Cb plane",
                                         "Compressing Y high-plane", "Compressing Cr high-plane", "Allocating bandwidth",
                                         "Merging multi-resolution planes", "Encoding Y plane", "Encoding Cr plane",
                                         "Encoding Cb plane"};
    EXPECT_EQ(texts, want);
    for (int k = 0; k < 4; k++) EXPECT_EQ(errors[k], 0u);  // flat planes are coded exactly
    // Plane 1 is empty exactly when the frame is grey, and plane 3 exactly when there is no alpha.
    EXPECT_EQ(sizes[1] == 0, (flags & ZUVO_FRAME_GREY) != 0);
    EXPECT_EQ(sizes[3] == 0, (flags & ZUVO_FRAME_ALPHA) == 0);
  }
}

}  // namespace
