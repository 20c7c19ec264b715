// CPU time of a paused movie with sound: the sound service thread keeps waking while the
// outputs are paused.  Reports the process's CPU time as a percentage of one core over the
// wall time of each iteration (SDL's dummy audio driver unless SDL_AUDIODRIVER says else).
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "decoder/zuvo_sink.h"
#include "decoder/zuvo_soundout.h"
#include "decoder/zuvo_video.h"
#include "tests/support/zuvo_container_writer.h"

namespace {

double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

std::vector<uint8_t> Movie() {
  ZuvoFixture fx;
  fx.rate_num = 25;
  fx.rate_den = 1;
  fx.tracks.push_back({ZuvoSoundFormatWord(22050, 2, 16, 1), 0});
  for (int k = 0; k < 100; k++) {
    ZuvoFixtureFrame f;
    ZuvoFixturePacket p;
    p.decoded = 22050 / 25 * 4;
    p.frames.assign(4, 0);
    f.packets.push_back(p);
    f.y.assign(4, 0);
    f.chroma.assign(4, 0);
    fx.frames.push_back(f);
  }
  return ZuvoWriteContainer(fx);
}

void BM_PausedCpu(benchmark::State &state, ZuvoSoundOutputFn output) {
  setenv("SDL_AUDIODRIVER", getenv("SDL_AUDIODRIVER") ? getenv("SDL_AUDIODRIVER") : "dummy", 1);
  ZuvoSoundOutputReset();
  if (!ZuvoSelectSoundOutput(output, nullptr)) {
    state.SkipWithError("no sound output");
    return;
  }
  std::vector<uint8_t> image = Movie();
  ZuvoVideo *v = ZuvoOpenMemory(image.data(), image.size(), 0);
  if (!v || v->open_track_count != 1) {
    state.SkipWithError("no sound track opened");
    ZuvoClose(v);
    return;
  }
  std::vector<uint8_t> pcm(22050 / 25 * 4, 0);
  for (int k = 0; k < 25; k++) {  // one second of sound, then pause
    ServiceTaskLock(&v->sound_task);
    ZuvoSinkAppend(&v->sinks[0], pcm.data(), uint32_t(pcm.size()));
    ServiceTaskUnlock(&v->sound_task);
    ZuvoFetchNextFrame(v);
  }
  ServiceTaskLock(&v->sound_task);
  v->paused = 1;
  v->sinks[0].pause(&v->sinks[0], 1);
  ServiceTaskUnlock(&v->sound_task);
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    double c0 = ProcessCpuSeconds();
    auto w0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    cpu += ProcessCpuSeconds() - c0;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
  }
  state.counters["cpu_percent"] = wall > 0 ? 100.0 * cpu / wall : 0;
  ZuvoClose(v);
  ZuvoSoundOutputReset();
}

BENCHMARK_CAPTURE(BM_PausedCpu, waveout, ZuvoWaveOutOutput)->Iterations(2)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_PausedCpu, directsound, ZuvoDirectSoundOutput)->Iterations(2)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
