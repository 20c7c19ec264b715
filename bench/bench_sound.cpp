/* Sound codec speed for 44.1 kHz stereo, in multiples of real time (counter "x_realtime"). */
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bench/sound_packet.h"
#include "compressor/zuvo_soundenc.h"
#include "decoder/zuvo_alloc.h"
#include "decoder/zuvo_cpu.h"
#include "decoder/zuvo_sound.h"

namespace {

constexpr uint32_t kRate = 44100, kChannels = 2;
constexpr double kSeconds = 2.0;

std::vector<int16_t> music() {
  size_t n = size_t(kRate * kSeconds);
  std::vector<int16_t> pcm(n * kChannels);
  uint32_t seed = 1;
  for (size_t i = 0; i < n; i++)
    for (uint32_t c = 0; c < kChannels; c++) {
      // A fixed-seed linear congruential generator gives identical input to every run and to both
      // benchmarks.
      seed = seed * 1664525u + 1013904223u;
      // The top 12 bits as a signed value give noise in -2048..2047. The peak sum, 6000 + 2500 +
      // 1500 + 2048 = 12,048, stays within int16.
      double noise = double(int32_t(seed) >> 20);
      double v = 6000 * std::sin(2 * M_PI * (220.0 + 110 * c) * i / kRate) +
                 2500 * std::sin(2 * M_PI * 1760.0 * i / kRate) + 1500 * std::sin(2 * M_PI * 5100.0 * i / kRate) + noise;
      pcm[i * kChannels + c] = int16_t(v);
    }
  return pcm;
}

void BM_SoundEncode(benchmark::State &state) {
  const uint32_t dct = uint32_t(state.range(0)), level = uint32_t(state.range(1));
  auto pcm = music();
  for (auto _ : state) {
    // The encoder is opened and freed inside the loop, so its setup is part of each timed encode.
    ZuvoSoundEncoder *enc = ZuvoSoundEncoderOpen(kRate, kChannels, dct);
    auto packet = encode_all(enc, level, pcm);
    benchmark::DoNotOptimize(packet.data());
    utilfree(enc);
  }
  // Each iteration codes 2 s of sound; as a rate this gives seconds of sound per second of time.
  state.counters["x_realtime"] = benchmark::Counter(kSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_SoundDecode(benchmark::State &state) {
  const uint32_t dct = uint32_t(state.range(0)), level = uint32_t(state.range(1));
  // The third argument chooses all CPU features or none; the returned mask is restored at the end.
  const uint32_t saved_mask = ZuvoCpuSetMask(state.range(2) ? ~0u : 0u);
  auto pcm = music();
  ZuvoSoundEncoder *enc = ZuvoSoundEncoderOpen(kRate, kChannels, dct);
  auto packet = encode_all(enc, level, pcm);
  utilfree(enc);
  uint32_t word = ZuvoSoundFormatWord(kRate, kChannels, 16, dct);
  // Room for the 16-bit samples as bytes, plus 16 bytes.
  std::vector<uint8_t> out(pcm.size() * 2 + 16);
  for (auto _ : state) {
    ZuvoAudioDecoder *dec = ZuvoSoundDecoderOpenTrack(word);
    uint32_t written;
    ZuvoSoundDecodeTrackPacket(dec, packet.data(), uint32_t(packet.size()), out.data(), uint32_t(out.size()), 16,
                               &written);
    benchmark::DoNotOptimize(out.data());
    ZuvoSoundDecoderClose(dec);
  }
  state.counters["x_realtime"] = benchmark::Counter(kSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
  // Coded bits per second of sound, in thousands: bytes x 8 / 2 s / 1000.
  state.counters["coded_kbit_s"] = double(packet.size()) * 8 / kSeconds / 1000;
  ZuvoCpuSetMask(saved_mask);
}

}  // namespace

/* Arguments: DCT variant (1) or DFT variant (0), level; decoding also SIMD on (1) or off (0). */
BENCHMARK(BM_SoundEncode)->Args({1, 10})->Args({0, 10})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SoundDecode)
    ->Args({1, 0, 1})
    ->Args({1, 10, 1})
    ->Args({0, 10, 1})
    ->Args({1, 10, 0})
    ->Args({0, 10, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
