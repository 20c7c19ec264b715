// SFileGet converting ten minutes of sound from a WAVE file (in the page cache after the first
// pass): output sample frames per second on one core.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "media/sound/sfile.h"

namespace {

void put(std::vector<uint8_t> &v, uint32_t x, int bytes) {
  // Appends x's low bytes, least significant first, as WAVE fields are stored.
  for (int i = 0; i < bytes; ++i) v.push_back(uint8_t(x >> (8 * i)));
}

// A 16-bit stereo WAVE file of ten minutes of two tones at rate.
std::string TenMinutes(uint32_t rate) {
  // One folder per process, made on the first call. A file already written for a rate is reused,
  // so only the first benchmark at that rate builds it.
  static std::string dir;
  if (dir.empty()) {
    char pattern[] = "/tmp/bench_sfile_XXXXXX";
    if (!mkdtemp(pattern)) return "";
    dir = pattern;
  }
  std::string path = dir + "/tone" + std::to_string(rate) + ".wav";
  if (access(path.c_str(), R_OK) == 0) return path;
  // At 44,100 Hz this is 26,460,000 frames of 4 bytes, or 105,840,000 data bytes.
  const uint32_t frames = rate * 600;
  std::vector<uint8_t> f = {'R', 'I', 'F', 'F'};
  put(f, 36 + frames * 4, 4);
  for (char c : std::string("WAVEfmt ")) f.push_back(uint8_t(c));
  // fmt chunk: 16 bytes long, format 1 (PCM), 2 channels, the rate, rate x 4 bytes per second, 4
  // bytes per frame, 16 bits.
  put(f, 16, 4);
  put(f, 1, 2);
  put(f, 2, 2);
  put(f, rate, 4);
  put(f, rate * 4, 4);
  put(f, 4, 2);
  put(f, 16, 2);
  for (char c : std::string("data")) f.push_back(uint8_t(c));
  put(f, frames * 4, 4);
  f.reserve(f.size() + size_t(frames) * 4);
  for (uint32_t i = 0; i < frames; ++i) {
    // Masking keeps the low 16 bits of the two's-complement sample, so -1 becomes 0xFFFF.
    put(f, uint32_t(int32_t(12000 * std::sin(i * 0.031))) & 0xFFFF, 2);
    put(f, uint32_t(int32_t(9000 * std::sin(i * 0.007))) & 0xFFFF, 2);
  }
  FILE *out = fopen(path.c_str(), "wb");
  if (!out) return "";
  fwrite(f.data(), 1, f.size(), out);
  fclose(out);
  return path;
}

void Convert(benchmark::State &state, uint32_t in_rate, uint32_t out_rate, uint32_t bits,
             uint32_t channels) {
  const std::string path = TenMinutes(in_rate);
  std::vector<uint8_t> buffer(65536);
  uint64_t frames = 0;
  for (auto _ : state) {
    // Each iteration opens the file and converts it fully, so open and close are timed too.
    SFile *s = SFileOpen(path.c_str(), out_rate, bits, channels, 0, 0, 0, 0, 0, 0, nullptr);
    if (!s) {
      state.SkipWithError("open failed");
      return;
    }
    uint64_t bytes = 0;
    while (uint32_t got = SFileGet(s, buffer.data(), uint32_t(buffer.size()))) bytes += got;
    // Output frames come from the bytes produced divided by the output frame size; for 22,050 Hz
    // mono 8-bit that is one byte per frame.
    frames += bytes / s->output_bytes_per_frame;
    SFileClose(s);
  }
  // As a rate, the frame total is divided by the elapsed time, which is real time here because of
  // UseRealTime.
  state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}

void BM_44100StereoTo22050Mono8(benchmark::State &state) { Convert(state, 44100, 22050, 8, 1); }
void BM_44100To48000(benchmark::State &state) { Convert(state, 44100, 48000, 16, 2); }
void BM_8000To44100(benchmark::State &state) { Convert(state, 8000, 44100, 16, 2); }
void BM_44100Copy(benchmark::State &state) { Convert(state, 44100, 44100, 16, 2); }

BENCHMARK(BM_44100StereoTo22050Mono8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_44100To48000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_8000To44100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_44100Copy)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
