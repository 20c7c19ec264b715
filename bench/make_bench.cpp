// Frames per second of ZuvoMakePutVideo on a camera pan over a textured picture, at 640x480 and
// 320x240, with 1, 2, 4 and 8 workers: eight frames into a fresh file per iteration (window 4,
// about 33 000 bytes a frame at 640x480, a quarter of that at 320x240).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "compressor/zuvomake.h"
#include "tests/support/camera_clip.h"

namespace {

constexpr uint32_t kFrames = 8;

int Status(uint32_t, ZuvoMakeState *, const char *) { return 0; }

void BM_PutVideoPan(benchmark::State &state) {
  const uint32_t w = (uint32_t)state.range(0), h = w * 3 / 4, workers = (uint32_t)state.range(1);
  const uint32_t bytes = 33000 * w / 640 * w / 640;
  std::vector<std::vector<uint32_t>> frames;
  for (uint32_t i = 0; i < kFrames; i++) frames.push_back(camera_clip::Frame(camera_clip::kPan, w, h, i));
  char dir[] = "/tmp/zuvo_make_benchXXXXXX";
  if (!mkdtemp(dir)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string out = std::string(dir) + "/pan.zuv";
  ZuvoMakeSetMaxCPUs(workers);
  for (auto _ : state) {
    ZuvoMakeState *s = ZuvoMake(out.c_str(), int32_t(w * 4), w, h, kFrames, 0, 0, 30, 1, 0, nullptr, 4, Status);
    if (!s) {
      state.SkipWithError("ZuvoMake failed");
      break;
    }
    for (const auto &f : frames) ZuvoMakePutVideo(s, bytes, bytes * 4, 0, f.data());
    ZuvoMakeClose(s, 0);
  }
  unlink(out.c_str());
  rmdir(dir);
  state.SetItemsProcessed((int64_t)state.iterations() * kFrames);  // items per second: frames per second
}
BENCHMARK(BM_PutVideoPan)
    ->ArgNames({"width", "workers"})
    ->ArgsProduct({{640, 320}, {1, 2, 4, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
