// GFileOpen and GFileClose of inputs of every kind the small-input writer makes (a 20-frame AVI
// and stills) followed by other bytes up to 1 MB, 16 MB, 256 MB and 1 GB (sparse files): the
// time of an open against the file's size, which should not grow with it.  One core.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <map>
#include <string>

#include "tests/support/small_inputs.h"

namespace {

const std::string &Folder() {
  static std::string dir;
  if (dir.empty()) {
    char name[] = "/tmp/gfile_open_bench_XXXXXX";
    if (!mkdtemp(name)) abort();
    dir = name;
  }
  return dir;
}

// The input of that kind continued to megabytes MB.
std::string Padded(const zuvotest::SmallInput &input, int64_t megabytes) {
  static std::map<std::string, std::string> made;
  const std::string padded = Folder() + "/" + std::to_string(megabytes) + "_" + input.leaf;
  if (made.count(padded)) return padded;
  const std::string bare = zuvotest::WriteSmallInput(Folder(), input.leaf);
  if (bare.empty() || !zuvotest::PaddedCopy(bare, padded, uint64_t(megabytes) << 20)) abort();
  made[padded] = bare;
  return padded;
}

void BM_Open(benchmark::State &state) {
  const zuvotest::SmallInput &input = zuvotest::SmallInputs()[size_t(state.range(0))];
  const std::string name = Padded(input, state.range(1));
  for (auto _ : state) {
    GFile *g = GFileOpen(name.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 256, 0, 0, 0,
                         nullptr, nullptr, nullptr);
    if (!g || g->type != input.type) {
      state.SkipWithError("open");
      break;
    }
    GFileClose(g);
  }
  state.SetLabel(std::string(input.leaf) + ", " + std::to_string(state.range(1)) + " MB");
}

void Sizes(benchmark::internal::Benchmark *b) {
  for (int64_t kind = 0; kind < int64_t(zuvotest::SmallInputs().size()); ++kind)
    for (int64_t megabytes : {1, 16, 256, 1024}) b->Args({kind, megabytes});
}

}  // namespace

BENCHMARK(BM_Open)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
