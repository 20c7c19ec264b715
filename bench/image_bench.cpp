// The resampler's cubic kernel shrinking 640 x 480 to 320 x 240 and doubling it to
// 1280 x 960, and the smooth dither of a 1280 x 720 frame, each on one core.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "media/image/scaler.h"
#include "media/image/smooth_dither.h"

namespace {

// Reads the four bytes of pixel x of a row through memcpy, so the row needs no particular
// alignment; Scale hands it to ScalerApply.
uint32_t fetch32(const uint8_t *row, int32_t x) {
  uint32_t p;
  std::memcpy(&p, row + 4 * size_t(x), 4);
  return p;
}

// Fills w × h pixels of `bytes` bytes with a ramp: byte c of pixel (x, y) is x / 5 + y / 3 + 40c,
// cut to 8 bits; with 4 bytes, pixel (10, 6) byte 1 is 2 + 2 + 40 = 44.
std::vector<uint8_t> picture(int w, int h, int bytes) {
  std::vector<uint8_t> p(size_t(w) * h * bytes);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w * bytes; ++x) p[size_t(y) * w * bytes + x] = uint8_t((x / bytes) / 5 + y / 3 + (x % bytes) * 40);
  return p;
}

void Scale(benchmark::State &state, int dw, int dh) {
  std::vector<uint8_t> src = picture(640, 480, 4), dst(size_t(dw) * dh * 4);
  // The scaler is opened once, outside the timed loop, so only ScalerApply is measured; both
  // pitches are the widths times 4.
  Scaler *s = ScalerOpen(SCALER_CUBIC, dw, dh, 640, 480);
  for (auto _ : state) {
    ScalerApply(s, dst.data(), dw * 4, src.data(), 640 * 4, fetch32);
    benchmark::DoNotOptimize(dst.data());
  }
  ScalerClose(s);
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_CubicShrink640x480To320x240(benchmark::State &state) { Scale(state, 320, 240); }
void BM_CubicDouble640x480To1280x960(benchmark::State &state) { Scale(state, 1280, 960); }

void BM_SmoothDither1280x720(benchmark::State &state) {
  std::vector<uint8_t> src = picture(1280, 720, 3), dst(src.size());
  for (auto _ : state) {
    // Source and destination have the same size and share the 1280 × 3 pitch.
    SmoothDither24(dst.data(), src.data(), 1280, 720, 1280 * 3);
    benchmark::DoNotOptimize(dst.data());
  }
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_CubicShrink640x480To320x240)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CubicDouble640x480To1280x960)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmoothDither1280x720)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
