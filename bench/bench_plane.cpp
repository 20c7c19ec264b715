// Inverse DCT blocks per second and plane-decode frames per second on writer-made frames, each
// on the portable kernels and on the best SIMD level this processor runs.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "decoder/zuvo_blocktables.h"
#include "decoder/zuvo_cpu.h"
#include "decoder/zuvo_idct_dsp.h"
#include "decoder/zuvo_residue_dsp.h"
#include "decoder/zuvo_plane.h"
#include "tests/support/zuvo_plane_writer.h"

namespace {

// Arg "simd": 0 the portable kernels, 1 those of the processor's best level.
uint32_t CpuFlags(const benchmark::State &state) { return state.range(0) ? ZuvoCpuProcessorFlags() : 0; }

void BM_IDCT8x8(benchmark::State &state) {
  const ZuvoIdctDsp *dsp = ZuvoIdctDspGet(CpuFlags(state));
  std::mt19937 rng(1);
  std::vector<std::array<int16_t, 64>> blocks(256);
  for (auto &b : blocks) {
    b = {};
    b[0] = (int16_t)(rng() % 2048);
    for (int i = 0; i < 10; i++) b[1 + rng() % 63] = (int16_t)((int)(rng() % 81) - 40);
  }
  uint8_t out[64 * 8];
  size_t i = 0;
  for (auto _ : state) {
    dsp->put(blocks[i++ & 255].data(), ZuvoIntraDequant(3), out, 64);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IDCT8x8)->Arg(0)->Arg(1)->ArgName("simd");

void BM_ResidueAdd(benchmark::State &state) {
  const ZuvoResidueDsp *dsp = ZuvoResidueDspGet(CpuFlags(state));
  std::mt19937 rng(3);
  uint8_t add[64], pred[8 * 64], out[8 * 64];
  for (auto &b : add) b = (uint8_t)rng();
  for (auto &b : pred) b = (uint8_t)rng();
  for (auto _ : state) {
    dsp->add(out, 64, pred, 64, add);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ResidueAdd)->Arg(0)->Arg(1)->ArgName("simd");

struct Movie {
  uint32_t w, h, P, Hl;
  std::vector<uint8_t> data, back, front, map;
  std::vector<std::vector<uint8_t>> bufs;
  ZuvoPlaneWork work{};
};

// A 320x240 frame of mixed blocks: intra DCT, motion, residue DCT, fills and skips.
Movie MakeMovie(bool inter) {
  Movie m;
  m.w = 320, m.h = 240;
  m.P = 2 * ZuvoChromaCoded(m.w), m.Hl = 2 * ZuvoChromaCoded(m.h);
  std::mt19937 rng(2);
  auto plane = [&](int W, int H) {
    zuvotest::PlaneSpec s = zuvotest::UniformPlane(W, H, zuvotest::Skip());
    for (auto &row : s.rows)
      for (auto &b : row) {
        std::array<int16_t, 64> c{};
        for (int i = 0; i < 6; i++) c[1 + rng() % 20] = (int16_t)((int)(rng() % 41) - 20);
        int k = rng() % 10;
        if (!inter || k < 4) b = zuvotest::Intra(400 + rng() % 800, rng() % 8, c);
        else if (k < 6) b = zuvotest::Motion((int)(rng() % 5) - 2, 0);
        else if (k < 8) b = zuvotest::Fill(rng() % 256);
        else b = zuvotest::Skip();
      }
    // Motion vectors must stay inside: use none on the first and last block columns/rows.
    for (size_t r = 0; r < s.rows.size(); r++)
      for (size_t c = 0; c < s.rows[r].size(); c++)
        if (s.rows[r][c].type == 2 && (c == 0 || c + 1 == s.rows[r].size())) s.rows[r][c] = zuvotest::Skip();
    return zuvotest::WritePlane(s);
  };
  zuvotest::FrameSpec fs;
  fs.y = plane(ZuvoLumaCoded(m.w), ZuvoLumaCoded(m.h));
  fs.u = plane(ZuvoChromaCoded(m.w), ZuvoChromaCoded(m.h));
  fs.v = plane(ZuvoChromaCoded(m.w), ZuvoChromaCoded(m.h));
  m.data = zuvotest::WriteFramePlanes(fs);
  m.back.assign(m.P * m.Hl * 3 / 2, 0);
  m.front.assign(m.back.size(), 0x80);
  m.map.assign(m.P / 16 * m.Hl / 16, 0);
  uint32_t sizes[ZUVO_BUNDLE_COUNT];
  ZuvoBundleSizes(m.P, sizes);
  m.bufs.resize(ZUVO_BUNDLE_COUNT);
  for (int k = 0; k < ZUVO_BUNDLE_COUNT; k++) {
    m.bufs[k].resize(sizes[k]);
    m.work.buffer[k] = m.bufs[k].data();
    m.work.size[k] = sizes[k];
  }
  return m;
}

void BM_DecodeFrame(benchmark::State &state) {
  Movie m = MakeMovie(state.range(0) != 0);
  const uint32_t mask = ZuvoCpuSetMask(state.range(1) ? ~0u : 0u);
  ZuvoFramePlanes f{m.back.data(), m.front.data(), nullptr, nullptr, m.map.data(), m.P, m.Hl, m.w, m.h, &m.work, 0, 0};
  for (auto _ : state) {
    uint32_t unchanged;
    std::fill(m.map.begin(), m.map.end(), 0);
    int s = ZuvoDecodePlanes(m.data.data(), m.data.size(), &f, &unchanged);
    if (s) state.SkipWithError("damaged fixture");
    benchmark::DoNotOptimize(m.back.data());
  }
  ZuvoCpuSetMask(mask);
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * (int64_t)m.data.size());
}
BENCHMARK(BM_DecodeFrame)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"inter", "simd"});

}  // namespace

BENCHMARK_MAIN();
