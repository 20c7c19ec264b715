// Vantor frames per second on writer-made movies, and DPCM decoding in MB/s of output.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "tests/support/vant_writer.h"
#include "vantor/vant_dpcm.h"
#include "vantor/vantor.h"

namespace {

using namespace vanttest;

/* Runs that cover every block of a frame, each made by make(length). */
template <class Make>
std::vector<BlockRun> Cover(uint32_t blocks, Make make) {
  std::vector<BlockRun> runs;
  // Each run covers VantRun[index] blocks, clipped to those left, and make is told how many
  // remain, so the runs end exactly at blocks.
  for (uint32_t done = 0; done < blocks;) {
    BlockRun r = make(blocks - done);
    done += std::min<uint32_t>(VantRun[r.index], blocks - done);
    runs.push_back(r);
  }
  return runs;
}

/* Every block full, values from a 4096-leaf full tree (12-bit codes). */
Movie FullHeavy(uint32_t w, uint32_t h) {
  std::mt19937 rng(1);
  Movie m;
  m.width = w;
  m.height = h;
  // These two trees are marked absent, since only full blocks are written.
  m.trees[kMonoMap].present = m.trees[kMonoColour].present = false;
  std::vector<uint16_t> pool(4096);
  for (uint32_t i = 0; i < 4096; i++) pool[i] = uint16_t(i * 16 + 3);
  // One block per 4x4 pixels: 320x240 gives 80 x 60 = 4800 blocks.
  const uint32_t blocks = (w / 4) * (h / 4);
  for (int k = 0; k < 3; k++) {
    Frame f;
    f.runs = Cover(blocks, [&](uint32_t left) {
      BlockRun r;
      r.kind = kFullBlocks;
      r.index = 63;
      // Each run gets up to 2048 blocks of 8 values, drawn from 4096 values spaced by 16.
      for (uint32_t b = 0; b < std::min<uint32_t>(2048, left); b++) {
        Block blk;
        for (int i = 0; i < 8; i++) blk.values.push_back(pool[rng() % 4096]);
        r.blocks.push_back(blk);
      }
      return r;
    });
    m.frames.push_back(f);
  }
  return m;
}

/* A mix of skip, mono and solid runs, as a mostly still picture gives. */
Movie Mixed(uint32_t w, uint32_t h) {
  std::mt19937 rng(2);
  Movie m;
  m.width = w;
  m.height = h;
  m.trees[kFull].present = false;
  const uint32_t blocks = (w / 4) * (h / 4);
  for (int k = 0; k < 3; k++) {
    Frame f;
    f.runs = Cover(blocks, [&](uint32_t left) {
      BlockRun r;
      const uint32_t kind = rng() % 3;
      r.kind = uint8_t(kind == 0 ? kSkip : kind == 1 ? kMono : kSolid);
      r.index = uint8_t(rng() % 16);
      r.colour = uint8_t(rng() % 32);
      // Only mono runs carry blocks, one per covered block; skip and solid runs carry only their
      // index and colour.
      if (r.kind == kMono)
        for (uint32_t b = 0; b < std::min<uint32_t>(VantRun[r.index], left); b++)
          r.blocks.push_back(MonoBlock(uint8_t(rng() % 64), uint8_t(rng() % 64), uint16_t(rng() % 512)));
      return r;
    });
    m.frames.push_back(f);
  }
  return m;
}

void Frames(benchmark::State &state, const Movie &m, uint32_t open_flags, uint32_t dest_flags) {
  const Written w = WriteMovie(m);
  Vant *v = VantOpenMemory(w.file.data(), w.file.size(), open_flags, 0);
  // 565 output takes 2 bytes per pixel, so the pitch is twice the width.
  const uint32_t pitch = v->header.width * (dest_flags ? 2 : 1);
  std::vector<uint8_t> picture(size_t(pitch) * v->header.height);
  VantSetDestination(v, 0, 0, pitch, v->header.height, picture.data(), dest_flags);
  for (auto _ : state) {
    // Each iteration draws one frame and then advances; any result other than drawn marks the
    // fixture as damaged.
    if (VantProcessFrame(v) != VANT_FRAME_DRAWN) state.SkipWithError("damaged frame");
    VantAdvanceFrame(v);
    benchmark::DoNotOptimize(picture.data());
  }
  // As a rate, iterations per second are frames per second.
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  VantClose(v);
}

void BM_FullBlocks(benchmark::State &state) {
  Frames(state, FullHeavy(uint32_t(state.range(0)), uint32_t(state.range(1))), 0, 0);
}
BENCHMARK(BM_FullBlocks)->Args({320, 240})->Args({640, 480});

void BM_SkipMonoSolid(benchmark::State &state) {
  Frames(state, Mixed(uint32_t(state.range(0)), uint32_t(state.range(1))), 0, 0);
}
BENCHMARK(BM_SkipMonoSolid)->Args({320, 240})->Args({640, 480});

/* Full blocks into a 16-bit destination with doubled rows: 320x240 shows 320x480. */
void BM_FullBlocksDoubled16(benchmark::State &state) {
  Frames(state, FullHeavy(uint32_t(state.range(0)), uint32_t(state.range(1))), VANT_OPEN_DOUBLED, VANT_DEST_565);
}
BENCHMARK(BM_FullBlocksDoubled16)->Args({320, 240})->Args({640, 480});

/* One second of 44.1 kHz 16-bit stereo. */
void BM_Dpcm(benchmark::State &state) {
  // With 8 bits, samples are stored offset by 128; s in about -8000..8063 gives 128 + (-31..31).
  const bool stereo = true, sixteen = state.range(0) == 16;
  std::mt19937 rng(3);
  std::vector<uint8_t> pcm;
  for (int i = 0; i < 44100; i++)
    for (int c = 0; c < 2; c++) {
      const int s = int(8000 * std::sin(i * 0.031 + c)) + int(rng() % 64);
      pcm.push_back(sixteen ? uint8_t(s) : uint8_t(128 + s / 256));
      if (sixteen) pcm.push_back(uint8_t(s >> 8));
    }
  const auto stream = DpcmStream(pcm, stereo, sixteen);
  // The output holds exactly the input PCM's size, and a decode of any other length is reported as
  // short.
  std::vector<uint8_t> out(pcm.size());
  for (auto _ : state) {
    const uint32_t n = VantDecompressSoundTo(stream.data(), uint32_t(stream.size()), uint32_t(pcm.size()), out.data(),
                                             uint32_t(out.size()));
    if (n != pcm.size()) state.SkipWithError("short decode");
    benchmark::DoNotOptimize(out.data());
  }
  // Bytes processed are output PCM bytes: 176,400 per iteration at 16 bits and 88,200 at 8 bits.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pcm.size()));
}
BENCHMARK(BM_Dpcm)->Arg(8)->Arg(16);

}  // namespace

BENCHMARK_MAIN();
