// DPCM coding of sound chunks: one second of 44.1 kHz 16-bit stereo per iteration, in chunks of
// a 15 fps frame; the real-time factor is 1 s over the time per iteration.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "media/csfile/cs_chunks.h"

namespace {

void BM_DpcmChunks(benchmark::State &state) {
  const uint32_t level = uint32_t(state.range(0));
  char dir[] = "/tmp/bench_csfile_XXXXXX";
  if (!mkdtemp(dir)) return;
  const std::string name = std::string(dir) + "/out.bin";
  OLMFile *out = OLMFileCreate(65536, name.c_str());
  Huff *huffs[4];
  for (auto &h : huffs) h = HuffOpen(1);
  std::mt19937 rng(1);
  std::vector<uint8_t> pcm;
  for (uint32_t f = 0; f < 44100; f++)
    for (int c = 0; c < 2; c++) {
      const int32_t v = int32_t(std::sin(f * 0.03 + c) * 20000) + int32_t(rng() % 801) - 400;
      pcm.push_back(uint8_t(v));
      pcm.push_back(uint8_t(v >> 8));
    }
  const uint32_t chunk = 44100 / 15 * 4;
  const CSLevel l = CSLevelFor(level, 16);
  for (auto _ : state) {
    OLMFileSetPos(out, 0);
    for (uint32_t at = 0; at < pcm.size(); at += chunk)
      CSWriteDpcmChunk(out, huffs, pcm.data() + at, std::min<uint32_t>(chunk, uint32_t(pcm.size()) - at), 16, 2, l);
  }
  state.counters["x_real_time"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  for (auto h : huffs) HuffClose(h);
  OLMFileClose(out);
  unlink(name.c_str());
  rmdir(dir);
}
BENCHMARK(BM_DpcmChunks)->Arg(0)->Arg(57)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
