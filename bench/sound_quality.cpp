/* Sound codec quality: codes test signals at 44.1 kHz as the compressor feeds its sound
 * encoder, decodes them with the sound decoder and prints, per signal, channel count and
 * variant, the decoded SNR against the input and the coded bytes per second at each level.
 * A measuring tool of the benchmark tree, never installed.
 *
 *   sound_quality [speech.raw]
 *
 * speech.raw: 16-bit signed little-endian mono samples at 44.1 kHz, for example
 *   espeak-ng -w speech.wav "A sentence."
 *   sox speech.wav -r 44100 -b 16 -e signed -c 1 -t raw speech.raw gain -n -3
 * The last column tells whether both SNR and bytes fall at every step up in level. */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/sound_packet.h"
#include "compressor/zuvo_soundenc.h"
#include "decoder/zuvo_alloc.h"
#include "decoder/zuvo_sound.h"

namespace {

constexpr uint32_t kRate = 44100;
constexpr double kSeconds = 2.0;

struct Signal {
  std::string name;
  std::vector<double> mono; /* the channels of a stereo signal: see stereo() */
};

std::vector<double> tones(const std::vector<double> &freqs, double amplitude) {
  std::vector<double> s(size_t(kRate * kSeconds));
  for (size_t i = 0; i < s.size(); i++)
    for (double f : freqs) s[i] += amplitude * std::sin(2 * M_PI * f * double(i) / kRate);
  return s;
}

std::vector<double> white_noise(uint32_t seed) {
  std::mt19937 gen(seed);
  std::normal_distribution<double> d(0.0, 5000.0);
  std::vector<double> s(size_t(kRate * kSeconds));
  for (double &v : s) v = d(gen);
  return s;
}

std::vector<double> read_raw(const char *path) {
  std::vector<double> s;
  FILE *f = std::fopen(path, "rb");
  if (!f) return s;
  int16_t v;
  while (std::fread(&v, 2, 1, f) == 1) s.push_back(v);
  std::fclose(f);
  return s;
}

int16_t sample(double v) { return int16_t(std::clamp(std::lround(v), -32768l, 32767l)); }

/* Interleaved PCM: stereo signals carry the same sound in both channels, except noise, whose
 * right channel is noise of its own. */
std::vector<int16_t> interleave(const Signal &sig, uint32_t channels) {
  const std::vector<double> &left = sig.mono;
  std::vector<double> right = sig.name == "noise" ? white_noise(2) : left;
  std::vector<int16_t> pcm(left.size() * channels);
  for (size_t i = 0; i < left.size(); i++) {
    pcm[i * channels] = sample(left[i]);
    if (channels == 2) pcm[i * channels + 1] = sample(right[i]);
  }
  return pcm;
}

struct Result {
  double snr_db, bytes_per_second;
};

/* Codes pcm at the level into one packet, decodes it and compares. */
Result measure(const std::vector<int16_t> &pcm, uint32_t channels, uint32_t dct, uint32_t level) {
  ZuvoSoundEncoder *enc = ZuvoSoundEncoderOpen(kRate, channels, dct);
  std::vector<uint8_t> packet = encode_all(enc, level, pcm);
  utilfree(enc);
  uint32_t D;
  std::memcpy(&D, packet.data(), 4);
  std::vector<int16_t> out(D / 2);
  ZuvoAudioDecoder *dec = ZuvoSoundDecoderOpenTrack(ZuvoSoundFormatWord(kRate, channels, 16, dct));
  uint32_t written = 0;
  ZuvoSoundDecodeTrackPacket(dec, packet.data(), uint32_t(packet.size()), out.data(), D, 16, &written);
  ZuvoSoundDecoderClose(dec);
  double s = 0, e = 0;
  for (size_t i = 0; i < pcm.size() && i < written / 2; i++) {
    double d = double(out[i]) - pcm[i];
    s += double(pcm[i]) * pcm[i];
    e += d * d;
  }
  double seconds = double(pcm.size()) / channels / kRate;
  return {e == 0 ? 200.0 : 10 * std::log10(s / e), double(packet.size() - 4) / seconds};
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<Signal> signals = {
      {"sine", tones({1000.0}, 10000.0)},
      {"chord", tones({261.63, 329.63, 392.0}, 5000.0)},
      {"noise", white_noise(1)},
  };
  if (argc > 1) {
    Signal speech{"speech", read_raw(argv[1])};
    if (speech.mono.empty()) {
      std::fprintf(stderr, "sound_quality: cannot read %s\n", argv[1]);
      return 1;
    }
    signals.push_back(speech);
  }
  struct Variant {
    const char *name;
    uint32_t dct;
    std::vector<uint32_t> levels;
  };
  const Variant variants[] = {{"DCT", 1, {0, 4, 10, 50, 99}}, {"DFT", 0, {0, 50}}};
  for (const Variant &v : variants) {
    std::printf("\n%s variant, SNR dB / coded bytes per second\n\n| signal | ch |", v.name);
    for (uint32_t level : v.levels) std::printf(" level %u |", level);
    std::printf(" both fall |\n|---|---|---|");
    for (size_t i = 0; i < v.levels.size(); i++) std::printf("---|");
    std::printf("\n");
    for (const Signal &sig : signals)
      for (uint32_t channels : {1u, 2u}) {
        std::vector<int16_t> pcm = interleave(sig, channels);
        std::printf("| %s | %u |", sig.name.c_str(), channels);
        Result last{1e9, 1e18};
        bool falls = true;
        for (uint32_t level : v.levels) {
          Result r = measure(pcm, channels, v.dct, level);
          std::printf(" %.1f / %.0f |", r.snr_db, r.bytes_per_second);
          falls = falls && r.snr_db < last.snr_db && r.bytes_per_second < last.bytes_per_second;
          last = r;
        }
        std::printf(" %s |\n", falls ? "yes" : "NO");
      }
  }
  return 0;
}
