// Candidates per second per block kind, plane writer speed, and whole frames at 640x480 with
// 1, 2, 4 and 8 workers.
#include <benchmark/benchmark.h>
#include <string.h>

#include <random>
#include <vector>

#include "compressor/zuvo_candidates.h"
#include "compressor/zuvo_compress.h"
#include "compressor/zuvo_sad.h"

namespace {

// Builds the cost model that every benchmark here uses: the eight per-kind costs from the table,
// plus a lower and an upper colour bound.
ZuvoCostModel Model() {
  ZuvoCostModel m = {};
  // memcpy copies sizeof c, which is 32 bytes, so m.cost must hold at least eight uint32_t values.
  static const uint32_t c[8] = {500, 500, 1200, 12000, 1800, 2000, 1800, 700};
  memcpy(m.cost, c, sizeof c);
  m.colour.lower = 640;
  m.colour.upper = 2048;
  return m;
}

// Holds 256 blocks of 64 bytes each for the source, the prediction and the residue, stored back to
// back in that order.
struct Blocks {
  std::vector<uint8_t> src, pred;
  std::vector<int8_t> res;
  Blocks() {
    std::mt19937 rng(1);
    src.resize(64 * 256);
    pred.resize(64 * 256);
    res.resize(64 * 256);
    for (size_t i = 0; i < src.size(); i++) {
      // Treats i % 8 as the column and i / 8 % 8 as the row of an 8x8 block, then adds noise from
      // 0 to 23; for example, i = 9 gives 23 + 11 = 34 plus noise.
      src[i] = (uint8_t)(((i % 8) * 23 + (i / 8 % 8) * 11 + rng() % 24) & 255);
      // rng() is unsigned, so the offset wraps before the cast, giving a prediction within 4 of
      // the source modulo 256.
      pred[i] = (uint8_t)(src[i] + rng() % 9 - 4);
      // The wrap in the prediction cancels here, so every residue lies between -4 and 4.
      res[i] = (int8_t)(uint8_t)(src[i] - pred[i]);
    }
  }
};

void BM_Candidates(benchmark::State &state) {
  // The block set is static, so it is built once and shared by all six kinds.
  static Blocks b;
  ZuvoCostModel m = Model();
  ZuvoCandidate list[ZUVO_MAX_CANDIDATES];
  size_t i = 0;
  for (auto _ : state) {
    // i % 256 cycles through the blocks, each one starting 64 bytes after the previous.
    const uint8_t *s = &b.src[64 * (i % 256)];
    const uint8_t *p = &b.pred[64 * (i % 256)];
    const int8_t *r = &b.res[64 * (i % 256)];
    int n = 0;
    switch (state.range(0)) {
      case 0: {
        // The copy and the sort happen inside the timed loop, so their cost counts toward the
        // two-colour kind.
        uint8_t sorted[64];
        memcpy(sorted, s, 64);
        ZuvoSortBytes(sorted, 64);
        n = ZuvoTwoColourCandidate(list, s, sorted, &m);
        break;
      }
      case 1: n = ZuvoRunCandidates(list, s, &m); break;
      case 2: n = ZuvoIntraCandidates(list, s, &m); break;
      case 3: n = ZuvoResidueCandidates(list, s, r, p, &m); break;
      case 4: n = ZuvoResidueDctCandidates(list, s, r, p, &m); break;
      // Kind 5, and any other value, goes to ZuvoBlockCandidates, with the same prediction passed
      // for both of its prediction arguments.
      default: n = ZuvoBlockCandidates(list, s, r, p, p, 0, &m); break;
    }
    // Keeping the candidate count observable stops the call from being removed as dead code.
    benchmark::DoNotOptimize(n);
    i++;
  }
  // Each iteration counts as one block.
  state.SetItemsProcessed((int64_t)state.iterations());
}
BENCHMARK(BM_Candidates)->ArgName("kind")->DenseRange(0, 5);  // two-colour, run, intra, residue, residue DCT, all

// Planes 1 and 2 are 320x240 and planes 0 and 3 are 640x480. Each plane has two zero-filled
// references, refs[2k] and refs[2k+1], and an output buffer sized by ZuvoEncodedPlaneCapacity.
struct Frame640 {
  const uint32_t w = 640, h = 480, cw = 320, ch = 240;
  ZuvoFrameState s = {};
  std::vector<std::vector<uint8_t>> refs, out, src;
  Frame640() {
    refs.resize(8);
    out.resize(4);
    src.resize(4);
    s.width = w;
    s.height = h;
    s.chroma_width = cw;
    s.chroma_height = ch;
    std::mt19937 rng(3);
    for (int k = 0; k < 4; k++) {
      uint32_t pw = k == 1 || k == 2 ? cw : w, ph = k == 1 || k == 2 ? ch : h;
      for (int r = 0; r < 2; r++) refs[2 * k + r].assign((size_t)pw * ph, 0), s.references[k][r] = refs[2 * k + r].data();
      out[k].assign(ZuvoEncodedPlaneCapacity(pw, ph), 0);
      s.encoded[k] = out[k].data();
      s.encoded_capacity[k] = out[k].size();
      src[k].resize((size_t)pw * ph);
      // The source is a diagonal gradient, plus 60 on alternate 16x16 squares, plus noise under
      // 12; for example, x = 16, y = 0 gives 48 + 60 plus noise.
      for (uint32_t y = 0; y < ph; y++)
        for (uint32_t x = 0; x < pw; x++)
          src[k][(size_t)y * pw + x] = (uint8_t)((x * 3 + y * 2 + ((x / 16 + y / 16) & 1) * 60 + rng() % 12) & 255);
      s.cost_models[k] = Model();
    }
  }
  // Rotates each of the first three planes left by two bytes across the whole flat buffer, so row
  // ends wrap into the row above; plane 3 never changes.
  void Shift() {
    for (int k = 0; k < 3; k++) {
      auto &p = src[k];
      std::rotate(p.begin(), p.begin() + 2, p.end());
    }
  }
};

void BM_CompressFrame640(benchmark::State &state) {
  // Being static, the same frame state carries over from one worker count to the next.
  static Frame640 f;
  f.s.workers = (uint32_t)state.range(0);
  uint8_t *planes[4] = {f.src[0].data(), f.src[1].data(), f.src[2].data(), f.src[3].data()};
  uint32_t sizes[4], errors[4];
  // One untimed call with second argument 1 comes before the loop; the timed calls pass 0, and
  // both use the 40000 budget.
  ZuvoCompressFrame(&f.s, 1, planes, 40000, sizes, errors);
  for (auto _ : state) {
    // The shift runs inside the timed loop, so every frame differs from the one before and the
    // shift's cost is included.
    f.Shift();
    ZuvoCompressFrame(&f.s, 0, planes, 40000, sizes, errors);
  }
  state.SetItemsProcessed((int64_t)state.iterations());
}
// UseRealTime reports wall time, which is the measure that shows the effect of spreading work
// across threads.
BENCHMARK(BM_CompressFrame640)->ArgName("workers")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlaneWriter(benchmark::State &state) {
  const uint32_t w = 640, h = 480;
  // This is a separate function-local static, distinct from the frame in BM_CompressFrame640; only
  // its plane 0 buffers and reference are used.
  static Frame640 f;
  // Holds one record per 8x8 block: 80 x 60 = 4800.
  std::vector<ZuvoBlockInfo> recs((w / 8) * (h / 8));
  ZuvoCostModel m = Model();
  std::mt19937 rng(4);
  for (auto &r : recs) {
    r = {};
    static const int kinds[] = {ZUVO_BLOCK_FILL, ZUVO_BLOCK_INTRA, ZUVO_BLOCK_TWO_COLOUR, ZUVO_BLOCK_RUN, ZUVO_BLOCK_SKIP};
    r.chosen_type = (uint32_t)kinds[rng() % 5];
    // The two-colour parameter packs 200 in the high byte and 20 in the low byte (51220); run
    // blocks get 4 and all other kinds get 3.
    r.chosen_parameter = r.chosen_type == ZUVO_BLOCK_TWO_COLOUR ? (200u << 8 | 20u) : r.chosen_type == ZUVO_BLOCK_RUN ? 4u : 3u;
  }
  std::vector<uint8_t> scratch(ZuvoEncodePlaneScratch(w, h)), rebuilt((size_t)w * h);
  for (auto _ : state) {
    // Every iteration encodes identical inputs into f.out[0], with f.refs[0] as the reference and
    // rebuilt as the reconstruction.
    size_t n = ZuvoEncodePlane(f.out[0].data(), f.out[0].size(), scratch.data(), scratch.size(), recs.data(),
                               f.refs[0].data(), w, h, &m, f.src[0].data(), rebuilt.data());
    benchmark::DoNotOptimize(n);
  }
  // Counts one byte per luma pixel of the plane per iteration.
  state.SetBytesProcessed((int64_t)state.iterations() * w * h);
}
BENCHMARK(BM_PlaneWriter)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
