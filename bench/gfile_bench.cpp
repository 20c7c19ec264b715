// GFileGet on a 640 x 480 raw frame file: passed through to 32-bit pixels, shrunk by the cubic
// kernel to 320 x 240, and to 8-bit output through a warm colour cache (a brightness of 101
// makes the frames 32-bit, so every pixel goes through the cache; the palette comes from a
// small palette file, so that no analysis of the movie is timed); and ReducePalette of 50,000
// colours to 236.  One core each.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "media/input/gfile_internal.h"
#include "tests/support/rawb_writer.h"

namespace {

const std::string &Folder() {
  static std::string dir;
  if (dir.empty()) {
    char name[] = "/tmp/gfile_bench_XXXXXX";
    if (!mkdtemp(name)) abort();
    dir = name;
  }
  return dir;
}

const std::string &PaletteFile() {
  static std::string path;
  if (path.empty()) {
    path = Folder() + "/palette.raw";
    RawbFrame f;
    f.palette.resize(768);
    std::mt19937 rng(2);
    for (auto &v : f.palette) v = uint8_t(rng());
    f.pixels.resize(16 * 16);
    if (!WriteRawb(path, 1, 16, 16, -40, {f})) abort();
  }
  return path;
}

const std::string &Movie() {
  static std::string path;
  if (path.empty()) {
    path = Folder() + "/movie.raw";
    std::vector<RawbFrame> frames(30);
    std::mt19937 rng(1);
    for (uint32_t k = 0; k < frames.size(); ++k) {
      if (k == 0) {
        frames[k].palette.resize(768);
        for (auto &v : frames[k].palette) v = uint8_t(rng());
      }
      frames[k].pixels.resize(640 * 480);
      for (uint32_t i = 0; i < frames[k].pixels.size(); ++i)
        frames[k].pixels[i] = uint8_t((i % 640) / 3 + (i / 640) / 2 + k);
    }
    if (!WriteRawb(path, uint32_t(frames.size()), 640, 480, -40, frames)) abort();
  }
  return path;
}

void Get(benchmark::State &state, uint32_t flags, int32_t w, int32_t h, int32_t brightness,
         const char *palette_file = nullptr) {
  GFile *g = GFileOpen(Movie().c_str(), flags, 0, 0, 0, 0, w, h, 0, 0, 0, 0, 0, 0, 32000, 0, 256, 0, 2, 2,
                       palette_file, nullptr, nullptr);
  if (!g) {
    state.SkipWithError("open");
    return;
  }
  for (auto _ : state) {
    if (g->finished) GFileReset(g);
    benchmark::DoNotOptimize(GFileGet(g, 0, 0, 0, brightness, 1.0f, 0));
  }
  GFileClose(g);
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_PassThrough640x480(benchmark::State &state) { Get(state, 0, 0, 0, 100); }
void BM_Cubic640x480To320x240(benchmark::State &state) { Get(state, 0, 320, 240, 100); }
void BM_EightBitWarmCache640x480(benchmark::State &state) { Get(state, 1, 0, 0, 101, PaletteFile().c_str()); }

void BM_ReducePalette50000To236(benchmark::State &state) {
  std::mt19937 rng(4);
  std::vector<uint64_t> histogram(1 << 18);
  for (uint32_t n = 0; n < 50000;) {
    const uint32_t i = rng() & 0x3FFFF;
    if (!histogram[i]) histogram[i] = 1 + rng() % 200, ++n;
  }
  std::vector<uint32_t> usage(256);
  for (auto &u : usage) u = rng() % 5000;
  std::vector<uint8_t> palette(768);
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<uint64_t> h = histogram;
    for (auto &v : palette) v = uint8_t(rng());
    state.ResumeTiming();
    benchmark::DoNotOptimize(ReducePalette(palette.data(), h.data(), 10, 236, 0, 0, usage.data(), nullptr));
  }
}

}  // namespace

BENCHMARK(BM_PassThrough640x480)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cubic640x480To320x240)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EightBitWarmCache640x480)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReducePalette50000To236)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
