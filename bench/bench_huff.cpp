// Building Huffman trees: a 16-bit tree of 65,533 distinct counts (every value but the three
// escapes), and a byte tree as a sound chunk's delta tree.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "media/huff/huff.h"

namespace {

/* An output file in a folder of its own, removed at the end. */
struct TempOutput {
  TempOutput() {
    char dir[] = "/tmp/bench_huff_XXXXXX";
    if (mkdtemp(dir)) folder = dir;
    name = folder + "/out.bin";
    file = OLMFileCreate(65536, name.c_str());
  }
  ~TempOutput() {
    OLMFileClose(file);
    unlink(name.c_str());
    rmdir(folder.c_str());
  }
  std::string folder, name;
  OLMFile *file = nullptr;
};

void BM_WordTreeDistinctCounts(benchmark::State &state) {
  TempOutput out;
  Huff *h = HuffOpen(0);
  HuffSetOutput(h, out.file);
  std::vector<uint32_t> order(65536);
  for (uint32_t v = 0; v < 65536; v++) order[v] = v;
  std::shuffle(order.begin(), order.end(), std::mt19937(1));
  for (auto _ : state) {
    state.PauseTiming();
    HuffInitStats(h);
    /* Value v gets the count rank(v) + 1: all distinct.  Three values stay free. */
    for (uint32_t i = 0; i < 65536; i++) {
      const uint32_t v = order[i];
      if (v == 1 || v == 2 || v == 3) continue;
      h->codes[v] = i + 1;
    }
    h->counted = 1;
    OLMFileSetPos(out.file, 0);
    state.ResumeTiming();
    benchmark::DoNotOptimize(HuffStartEncode(h));
  }
  HuffClose(h);
}
BENCHMARK(BM_WordTreeDistinctCounts)->Unit(benchmark::kMillisecond);

void BM_ByteTree(benchmark::State &state) {
  TempOutput out;
  Huff *h = HuffOpen(1);
  HuffSetOutput(h, out.file);
  std::mt19937 rng(2);
  std::vector<uint32_t> counts(256);
  for (uint32_t &c : counts) c = 1 + rng() % 10000;
  for (auto _ : state) {
    HuffInitStats(h);
    for (uint32_t v = 0; v < 256; v++) h->codes[v] = counts[v];
    h->counted = 1;
    OLMFileSetPos(out.file, 0);
    benchmark::DoNotOptimize(HuffStartEncode(h));
  }
  HuffClose(h);
}
BENCHMARK(BM_ByteTree)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
