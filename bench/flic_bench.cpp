// FLIC decoding and encoding of 640x480 movies on one core, in frames per second: an animation
// (a still background with a moving block and a patch of noise, coded as word deltas) and a
// scroll (every row changes every frame).  The files live in /tmp and stay in the page cache.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "media/output/oflic.h"
#include "media/readers/flic.h"
#include "tests/media/flic_movie.h"

namespace {

constexpr uint32_t kWidth = 640, kHeight = 480, kFrames = 60;

std::string bench_path(const char *leaf) { return "/tmp/bench_flic_" + std::to_string(getpid()) + leaf; }

struct Movie {
  std::vector<std::vector<uint8_t>> frames, palettes;
};

Movie make_movie(bool scroll) {
  flic_test::FlicMovie m{kWidth, kHeight};
  Movie out;
  std::vector<uint8_t> picture = m.frame(0);
  for (uint32_t i = 0; i < kFrames; i++) {
    if (scroll) {
      std::vector<uint8_t> f(picture.size());
      for (uint32_t y = 0; y < kHeight; y++)
        for (uint32_t x = 0; x < kWidth; x++) f[y * kWidth + x] = picture[y * kWidth + (x + 3 * i) % kWidth];
      out.frames.push_back(f);
    } else {
      out.frames.push_back(m.frame(i));
    }
    out.palettes.push_back(m.palette(i));
  }
  return out;
}

const Movie &movie(bool scroll) {
  static Movie movies[2] = {make_movie(false), make_movie(true)};
  return movies[scroll];
}

uint32_t write_file(const std::string &path, const Movie &m) {
  OFlicFile *w = OLMOFlicCreate(path.c_str(), kWidth, kHeight, -4000);
  for (uint32_t i = 0; i < kFrames; i++) OLMOFlicPutNext(w, m.frames[i].data(), m.palettes[i].data());
  return OLMOFlicClose(w);
}

void BM_FlicDecode(benchmark::State &state) {
  bool scroll = state.range(0) != 0;
  std::string path = bench_path(scroll ? "_scroll.flc" : "_anim.flc");
  uint32_t size = write_file(path, movie(scroll));
  FlicFile *r = OLMFlicOpen(path.c_str());
  if (!r) {
    state.SkipWithError("open");
    return;
  }
  std::vector<uint8_t> buf(size_t(r->padded_width) * r->padded_height);
  for (auto _ : state) benchmark::DoNotOptimize(OLMFlicGetNext(r, buf.data()));
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["bytes_per_frame"] = double(size) / kFrames;
  OLMFlicClose(r);
  unlink(path.c_str());
}

void BM_FlicEncode(benchmark::State &state) {
  bool scroll = state.range(0) != 0;
  const Movie &m = movie(scroll);
  std::string path = bench_path("_encode.flc");
  OFlicFile *w = OLMOFlicCreate(path.c_str(), kWidth, kHeight, -4000);
  uint32_t i = 0;
  for (auto _ : state) {
    // A fresh file now and then keeps the header's frame count in range.
    if (w->frame_count >= 60000) {
      OLMOFlicClose(w);
      w = OLMOFlicCreate(path.c_str(), kWidth, kHeight, -4000);
    }
    benchmark::DoNotOptimize(OLMOFlicPutNext(w, m.frames[i].data(), m.palettes[i].data()));
    i = (i + 1) % kFrames;
  }
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  OLMOFlicClose(w);
  unlink(path.c_str());
}

BENCHMARK(BM_FlicDecode)->ArgName("scroll")->Arg(0)->Arg(1);
BENCHMARK(BM_FlicEncode)->ArgName("scroll")->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
