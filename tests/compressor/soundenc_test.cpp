#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "compressor/zuvo_soundenc.h"
#include "compressor/zuvo_soundenc_internal.h"
#include "decoder/zuvo_alloc.h"
#include "decoder/zuvo_sound.h"
#include "decoder/zuvo_sound_internal.h"
#include "tests/support/cpu_mask.h"

namespace {

struct Encoder {
  ZuvoSoundEncoder *e;
  Encoder(uint32_t rate, uint32_t channels, uint32_t dct) : e(ZuvoSoundEncoderOpen(rate, channels, dct)) {}
  ~Encoder() { utilfree(e); }
};

/* A coded track: per frame the coded bytes and the decoded count. */
struct Coded {
  std::vector<std::vector<uint8_t>> frames;
  std::vector<uint32_t> decoded;
};

/* Encodes pcm (interleaved) the way the compressor feeds the encoder; every other frame at
 * odd_level when one is given. */
Coded encode(ZuvoSoundEncoder *enc, uint32_t level, const std::vector<int16_t> &pcm, int32_t odd_level = -1) {
  Coded c;
  size_t pos = 0, total = pcm.size() * 2;
  while (pos < total) {
    uint32_t wanted = enc->first_frame ? enc->frame_bytes : enc->frame_bytes - enc->overlap_bytes;
    uint32_t at = enc->first_frame ? 0 : enc->overlap_bytes;
    uint32_t n = uint32_t(std::min<size_t>(wanted, total - pos));
    std::memcpy(reinterpret_cast<uint8_t *>(enc->input) + at, reinterpret_cast<const uint8_t *>(pcm.data()) + pos, n);
    pos += n;
    const uint8_t *coded;
    uint32_t size, decoded;
    uint32_t at_level = odd_level >= 0 && c.frames.size() % 2 ? uint32_t(odd_level) : level;
    EXPECT_EQ(ZuvoSoundEncodePacket(enc, at_level, n, &coded, &size, &decoded), 0);
    EXPECT_EQ(size % 4, 0u);
    EXPECT_LE(size, enc->frame_bytes + enc->frame_bytes / 2);
    c.frames.emplace_back(coded, coded + size);
    c.decoded.push_back(decoded);
  }
  return c;
}

/* Decodes the whole track as one packet through the per-track call. */
std::vector<uint8_t> decode(const Coded &c, uint32_t format_word, uint32_t bits) {
  std::vector<uint8_t> packet(4);
  uint32_t D = 0;
  for (uint32_t d : c.decoded) D += d;
  std::memcpy(packet.data(), &D, 4);
  for (const auto &f : c.frames) packet.insert(packet.end(), f.begin(), f.end());
  ZuvoAudioDecoder *dec = ZuvoSoundDecoderOpenTrack(format_word);
  EXPECT_NE(dec, nullptr);
  std::vector<uint8_t> out(D);
  uint32_t written = 0;
  EXPECT_EQ(ZuvoSoundDecodeTrackPacket(dec, packet.data(), uint32_t(packet.size()), out.data(), D, bits, &written),
            ZUVO_SOUND_OK);
  out.resize(written);
  ZuvoSoundDecoderClose(dec);
  return out;
}

/* Two tones per channel.  Channels of the DFT variant carry the same sound: it codes the
 * channels' difference near the top of its spectrum, where the hearing model drops it. */
std::vector<int16_t> tone(uint32_t rate, uint32_t channels, double seconds, double amplitude, bool same = false) {
  size_t n = size_t(rate * seconds);
  std::vector<int16_t> pcm(n * channels);
  for (size_t i = 0; i < n; i++)
    for (uint32_t c = 0; c < channels; c++) {
      uint32_t k = same ? 0 : c;
      pcm[i * channels + c] = int16_t(std::lround(amplitude * std::sin(2 * M_PI * (440.0 + 330.0 * k) * i / rate) +
                                                  0.3 * amplitude * std::sin(2 * M_PI * 2500.0 * i / rate)));
    }
  return pcm;
}

/* Gaussian noise through four one-pole low-pass stages at 3 kHz (the hearing model drops the
 * top band, so white noise would lose its highest part at every level). */
std::vector<int16_t> noise(uint32_t rate, uint32_t channels, double seconds, double amplitude, bool same = false) {
  std::mt19937 gen(rate + channels);
  std::normal_distribution<double> d(0.0, amplitude);
  const double a = 1.0 - std::exp(-2 * M_PI * 3000.0 / rate);
  size_t n = size_t(rate * seconds);
  std::vector<int16_t> pcm(n * channels);
  for (uint32_t c = 0; c < channels; c++) {
    double y[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < n; i++) {
      double x = d(gen);
      for (double &s : y) x = s += a * (x - s);
      double v = std::max(-32768.0, std::min(32767.0, std::round(3.0 * x)));
      pcm[i * channels + c] = int16_t(v);
      if (same && channels == 2) {
        pcm[i * channels + 1] = int16_t(v);
      }
    }
    if (same) break;
  }
  return pcm;
}

/* Integers only, so that the samples are the same on every machine: two saw waves per channel,
 * a noise generator, a loud attack, a silent stretch and a short last frame. */
std::vector<int16_t> mixture(uint32_t rate, uint32_t channels) {
  size_t n = rate * 3 / 10 + 77;
  std::vector<int16_t> pcm(n * channels);
  uint32_t seed = 12345;
  for (size_t i = 0; i < n; i++)
    for (uint32_t c = 0; c < channels; c++) {
      seed = seed * 1103515245u + 12345u;
      int32_t saw1 = int32_t((i * (40 + 17 * c)) % 400) * 20 - 4000;
      int32_t saw2 = int32_t((i * 7) % 23) * 90 - 1000;
      int32_t hiss = int32_t(seed >> 20) - 2048;
      int32_t v = i < n / 8 ? 3 * saw1 : (i / 1000) % 3 == 1 ? 0 : saw1 + saw2 + hiss;
      pcm[i * channels + c] = int16_t(std::clamp(v, -32768, 32767));
    }
  return pcm;
}

/* FNV-1a over the coded frames and their decoded counts. */
uint64_t checksum(const Coded &c) {
  uint64_t h = 0xCBF29CE484222325ull;
  auto add = [&](uint8_t b) { h = (h ^ b) * 0x100000001B3ull; };
  for (size_t f = 0; f < c.frames.size(); f++) {
    for (uint8_t b : c.frames[f]) add(b);
    for (int k = 0; k < 4; k++) add(uint8_t(c.decoded[f] >> (8 * k)));
  }
  return h;
}

double snr_db(const std::vector<double> &ref, const std::vector<double> &got) {
  double s = 0, n = 0;
  for (size_t i = 0; i < ref.size(); i++) {
    s += ref[i] * ref[i];
    n += (ref[i] - got[i]) * (ref[i] - got[i]);
  }
  return n == 0 ? 200.0 : 10 * std::log10(s / n);
}

/* SNR of a round trip at 16 bits, or at 8 bits (input narrowed first, output narrowed), from
 * sample skip on. */
double round_trip(uint32_t rate, uint32_t channels, uint32_t dct, uint32_t bits, uint32_t level,
                  const std::vector<int16_t> &source, size_t skip = 0) {
  std::vector<int16_t> pcm = source;
  if (bits == 8)
    for (auto &v : pcm) v = int16_t((v >> 8) * 256);
  Encoder enc(rate, channels, dct);
  EXPECT_NE(enc.e, nullptr);
  Coded c = encode(enc.e, level, pcm);
  uint32_t word = ZuvoSoundFormatWord(rate, channels, bits, dct);
  std::vector<uint8_t> out = decode(c, word, bits);
  std::vector<double> ref, got;
  if (bits == 16) {
    EXPECT_EQ(out.size(), pcm.size() * 2);
    const int16_t *s = reinterpret_cast<const int16_t *>(out.data());
    for (size_t i = skip; i < pcm.size() && i < out.size() / 2; i++) {
      ref.push_back(pcm[i]);
      got.push_back(s[i]);
    }
  } else {
    EXPECT_EQ(out.size(), pcm.size());
    for (size_t i = skip; i < pcm.size() && i < out.size(); i++) {
      ref.push_back(pcm[i] >> 8);
      got.push_back(int(out[i]) - 128);
    }
  }
  return snr_db(ref, got);
}

/* A coded track whose checksum was recorded before any speed work (and again when the model
 * came to hold predictable bins as tones), on the portable transforms (the SIMD ones may round
 * differently on other processors). */
struct Recorded {
  uint32_t rate, channels, dct, level;
  int32_t odd_level; /* of every other frame; -1 for none */
  uint64_t checksum;
};

const Recorded kRecorded[] = {
    {8000, 1, 1, 30, -1, 0x08833ccbd382f660},  {5000, 2, 0, 30, -1, 0x8571c624ebb667d1},
    {11025, 2, 0, 0, -1, 0x2016f2d4d4b66373},  {11025, 2, 1, 4, -1, 0x116c3450c5f9f961},
    {22050, 2, 1, 60, -1, 0xef08df7467d26d76}, {32000, 1, 0, 10, -1, 0x21d4ce6ce3d9fd77},
    {44100, 2, 0, 99, -1, 0x3705a27f93784ee2}, {48000, 1, 1, 45, -1, 0x01d3a2eb67449dfc},
    {11025, 1, 1, 2, 70, 0xb05d60208026e2f0},
};

void expect_recorded(const Recorded &k) {
  Encoder enc(k.rate, k.channels, k.dct);
  ASSERT_NE(enc.e, nullptr);
  Coded c = encode(enc.e, k.level, mixture(k.rate, k.channels), k.odd_level);
  EXPECT_EQ(checksum(c), k.checksum) << std::hex << "0x" << checksum(c) << std::dec << " at " << k.rate << " Hz, "
                                     << k.channels << " ch, dct " << k.dct << ", level " << k.level;
}

}  // namespace

TEST(SoundEncoder, MaskingOffsetAndPackedFloats) {
  EXPECT_EQ(ZuvoSoundMaskingOffset(0), 0.0f);
  EXPECT_EQ(ZuvoSoundMaskingOffset(4), 36.0f);
  EXPECT_FLOAT_EQ(ZuvoSoundMaskingOffset(5), 36.0f + 60.0f / 95.0f);
  EXPECT_FLOAT_EQ(ZuvoSoundMaskingOffset(99), 96.0f);
  EXPECT_EQ(ZuvoPackFloat29(5.0f), 3u + 32u * 5u * (1u << 20));
  EXPECT_EQ(ZuvoPackFloat29(-0.5f), 0u + 32u * (1u << 22) + (1u << 28));
  EXPECT_EQ(ZuvoPackFloat29(0.0f), 0u);
  EXPECT_EQ(ZuvoPackFloat29(2.5f), 2u + 32u * 5u * (1u << 20)); /* 2.5 rounds to 2: two bits */
  EXPECT_EQ(ZuvoPackFloat29(1e9f) & 31u, 23u);                   /* never an exponent the decoder refuses */
}

/* The coded bytes do not change. */
TEST(SoundEncoder, CodedBytesMatchTheRecordedOnes) {
  CpuMask portable_kernels(0);
  for (const Recorded &k : kRecorded) expect_recorded(k);
}

/* Encoders of a kind opened again copy the tables that the process made for the first one;
 * kinds beyond the most it keeps make their own.  The coded bytes are the recorded ones
 * either way (those below first recorded with the tables still made at every open). */
TEST(SoundEncoder, CodedBytesHoldWithKeptAndWithOwnTables) {
  /* DFT kinds whose tables differ in the channel count alone */
  const Recorded kept[] = {
      {8000, 1, 0, 20, -1, 0xfa206bea37b34799},
      {8000, 2, 0, 20, -1, 0xdb9aa2e6c2b730bd},
  };
  const Recorded beyond[] = {
      {12347, 1, 1, 30, 70, 0x37c83b7b5082c71c},
      {7001, 2, 0, 10, -1, 0x6a035fcb2061a8bb},
      {40000, 2, 0, 50, 3, 0x3735b9accfc2a4a3},
  };
  CpuMask portable_kernels(0);
  for (int pass = 0; pass < 2; pass++) {
    for (const Recorded &k : kRecorded) expect_recorded(k);
    for (const Recorded &k : kept) expect_recorded(k);
  }
  for (uint32_t rate = 1000; rate < 2600; rate += 100) {
    Encoder filler(rate, 1, 1);
    ASSERT_NE(filler.e, nullptr);
  }
  for (const Recorded &k : beyond) expect_recorded(k);
  for (const Recorded &k : kRecorded) expect_recorded(k);
}

TEST(SoundEncoder, GroupRunsMerge) {
  struct Case {
    std::vector<uint8_t> widths;
    std::vector<ZuvoGroupEntry> want;
  } cases[] = {
      {{3, 3, 3, 3, 3, 3, 3, 1}, {{4, 3, 6}, {-1, 3, 1}, {0, 1, 1}}},
      {{2, 2, 2, 5, 5}, {{1, 2, 3}, {0, 5, 2}}},
      {{2, 5, 2}, {{-1, 2, 1}, {-1, 5, 1}, {0, 2, 1}}},
      {std::vector<uint8_t>(256, 0), {{15, 0, 64}, {15, 0, 64}, {15, 0, 64}, {15, 0, 64}}},
      {std::vector<uint8_t>(70, 4), {{15, 4, 64}, {4, 4, 6}}},
  };
  for (const Case &c : cases) {
    std::vector<ZuvoGroupEntry> got(c.widths.size());
    got.resize(ZuvoMergeGroupRuns(c.widths.data(), uint32_t(c.widths.size()), got.data()));
    ASSERT_EQ(got.size(), c.want.size());
    for (size_t i = 0; i < got.size(); i++) {
      EXPECT_EQ(got[i].run_index, c.want[i].run_index) << i;
      EXPECT_EQ(got[i].width, c.want[i].width) << i;
      EXPECT_EQ(got[i].groups, c.want[i].groups) << i;
    }
  }
}

TEST(SoundEncoder, RefusesRatesOutsideTheFormatWord) {
  EXPECT_EQ(ZuvoSoundEncoderOpen(0, 1, 1), nullptr);
  EXPECT_EQ(ZuvoSoundEncoderOpen(65536, 2, 0), nullptr);
  EXPECT_EQ(ZuvoSoundEncoderOpen(100000, 1, 1), nullptr);
  EXPECT_EQ(ZuvoSoundEncoderOpen(44100, 0, 1), nullptr);
}

TEST(SoundEncoder, SilenceCostsTheMinimumFrame) {
  struct Case {
    uint32_t rate, channels, dct;
  } cases[] = {{8000, 1, 1}, {11025, 2, 1}, {22050, 1, 0}, {44100, 2, 1}, {44100, 2, 0}, {48000, 1, 0}};
  for (const Case &k : cases) {
    Encoder enc(k.rate, k.channels, k.dct);
    ASSERT_NE(enc.e, nullptr);
    const uint32_t e = enc.e->transform_length, T = enc.e->transforms, B = enc.e->band_count;
    /* per transform two floats, B indices and e / 512 runs of 64 empty groups of 9 bits each */
    uint64_t bits = (k.dct ? 2 : 0) + uint64_t(T) * (58 + 8 * B + 9 * (e / 512));
    uint32_t want = uint32_t((bits + 31) / 32 * 4);
    std::vector<int16_t> pcm(enc.e->frame_bytes, 0); /* three frames' worth */
    Coded c = encode(enc.e, 50, pcm);
    for (size_t f = 0; f < c.frames.size(); f++) {
      EXPECT_EQ(c.frames[f].size(), want) << k.rate << " frame " << f;
      if (k.dct) {
        EXPECT_EQ(c.frames[f][0] & 3u, 0u); /* the two leading zero bits */
      }
    }
    ZuvoAudioDecoder *dec = ZuvoAudioDecoderOpen(k.rate, k.channels, k.dct);
    std::vector<float> coef(T * e, 1.0f);
    EXPECT_EQ(ZuvoReadSoundCoefficients(dec, c.frames[0].data(), uint32_t(c.frames[0].size()), coef.data()),
              int32_t(want));
    for (float v : coef) ASSERT_EQ(v, 0.0f);
    ZuvoSoundDecoderClose(dec);
  }
}

TEST(SoundEncoder, DecodedCountsFollowTheSuppliedBytes) {
  Encoder enc(22050, 2, 1);
  const uint32_t fb = enc.e->frame_bytes, ov = enc.e->overlap_bytes;
  EXPECT_EQ(fb, 4096u);
  EXPECT_EQ(ov, 256u);
  const uint32_t total = fb + 2 * (fb - ov) + 100; /* a short last frame */
  std::vector<int16_t> pcm = tone(22050, 2, 1.0, 8000.0);
  pcm.resize(total / 2);
  Coded c = encode(enc.e, 20, pcm);
  ASSERT_EQ(c.decoded.size(), 4u);
  EXPECT_EQ(c.decoded[0], fb - ov);
  EXPECT_EQ(c.decoded[1], fb - ov);
  EXPECT_EQ(c.decoded[2], fb - ov);
  EXPECT_EQ(c.decoded[3], total - 3 * (fb - ov));
  EXPECT_EQ(enc.e->bytes_taken, total);
  EXPECT_EQ(enc.e->bytes_reported, total);
}

TEST(SoundEncoder, RoundTripsKeepTheSignalAndLoseMoreAtHigherLevels) {
  struct Case {
    uint32_t rate, channels, dct, bits;
  } cases[] = {
      {11025, 1, 1, 16}, {11025, 2, 0, 8},  {16000, 2, 1, 16}, {22050, 1, 0, 16}, {22050, 2, 1, 8},
      {32000, 2, 0, 16}, {44100, 2, 1, 16}, {44100, 2, 0, 16}, {44100, 1, 1, 8},  {48000, 2, 0, 8},
      {48000, 1, 1, 16},
  };
  const uint32_t levels[] = {0, 30, 60, 99};
  for (const Case &k : cases) {
    for (int kind = 0; kind < 2; kind++) {
      bool same = !k.dct;
      auto src = kind == 0 ? tone(k.rate, k.channels, 0.25, 9000.0, same)
                           : noise(k.rate, k.channels, 0.25, 4000.0, same);
      double last = 1e9;
      for (uint32_t level : levels) {
        double snr = round_trip(k.rate, k.channels, k.dct, k.bits, level, src);
        SCOPED_TRACE(testing::Message() << k.rate << " Hz " << k.channels << " ch dct " << k.dct << " " << k.bits
                                        << " bits " << (kind ? "noise" : "tone") << " level " << level);
        EXPECT_LE(snr, last + 0.5); /* a larger level allows more noise */
        if (level == 0) {
          EXPECT_GT(snr, 12.0);
        }
        EXPECT_GT(snr, -1.0);
        last = snr;
      }
    }
  }
}

/* Steady tones keep the tonal masking of the model: their bins are predictable from frame to
 * frame, so the noise allowed around them lies well below the noise of a noisy band.  The
 * model predicts each bin from the two frames before, so the first tenth of a second, coded
 * without that history, is left out. */
TEST(SoundEncoder, SteadyTonesAreCodedAsTones) {
  struct Case {
    uint32_t rate, channels, dct;
  } cases[] = {{44100, 1, 1}, {44100, 1, 0}, {22050, 1, 1}, {48000, 2, 1}, {32000, 1, 0}};
  struct Tone {
    const char *name;
    std::vector<double> freqs;
    double amplitude, min_snr;
  } tones[] = {
      {"quiet sine", {1000.0}, 2000.0, 30.0},
      {"loud sine", {1000.0}, 24000.0, 30.0},
      {"chord", {261.63, 329.63, 392.0}, 5000.0, 23.0},
  };
  for (const Case &k : cases)
    for (const Tone &t : tones) {
      size_t n = size_t(k.rate) * 2;
      std::vector<int16_t> pcm(n * k.channels);
      for (size_t i = 0; i < n; i++) {
        double v = 0;
        for (double f : t.freqs) v += t.amplitude * std::sin(2 * M_PI * f * double(i) / k.rate);
        for (uint32_t c = 0; c < k.channels; c++) pcm[i * k.channels + c] = int16_t(std::lround(v));
      }
      double snr = round_trip(k.rate, k.channels, k.dct, 16, 0, pcm, k.rate / 10 * k.channels);
      EXPECT_GE(snr, t.min_snr) << t.name << " at " << k.rate << " Hz, " << k.channels << " ch, dct " << k.dct;
    }
}

TEST(SoundEncoder, BothTransformPathsDecodeWithinOneStep) {
  for (uint32_t dct : {0u, 1u}) {
    auto pcm = noise(44100, 2, 0.2, 6000.0);
    Encoder enc(44100, 2, dct);
    Coded c = encode(enc.e, 0, pcm);
    uint32_t word = ZuvoSoundFormatWord(44100, 2, 16, dct);
    std::vector<uint8_t> portable;
    {
      CpuMask portable_kernels(0);
      portable = decode(c, word, 16);
    }
    auto simd = decode(c, word, 16);
    ASSERT_EQ(portable.size(), simd.size());
    const int16_t *a = reinterpret_cast<const int16_t *>(portable.data());
    const int16_t *b = reinterpret_cast<const int16_t *>(simd.data());
    int worst = 0;
    for (size_t i = 0; i < portable.size() / 2; i++) worst = std::max(worst, std::abs(a[i] - b[i]));
    EXPECT_LE(worst, 1) << "dct " << dct;
  }
}

TEST(SoundEncoder, ShortLastFrameRepeatsItsLastSample) {
  Encoder enc(8000, 1, 1);
  enc.e->input[0] = 1000; /* one sample: the frame is 1000 throughout */
  const uint8_t *coded;
  uint32_t size, decoded;
  ASSERT_EQ(ZuvoSoundEncodePacket(enc.e, 0, 2, &coded, &size, &decoded), 0);
  EXPECT_EQ(decoded, 2u);
  ZuvoAudioDecoder *dec = ZuvoAudioDecoderOpen(8000, 1, 1);
  std::vector<float> c(512);
  ASSERT_GT(ZuvoReadSoundCoefficients(dec, coded, size, c.data()), 0);
  EXPECT_NEAR(c[0], 1000.0 * 512 / 2 / std::sqrt(512.0), 0.01); /* halved DC term, scaled */
  for (int k = 1; k < 512; k++) ASSERT_EQ(c[k], 0.0f) << k;
  ZuvoSoundDecoderClose(dec);
}
