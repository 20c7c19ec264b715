#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "decoder/zuvo_alloc.h"
#include "decoder/zuvo_cpu.h"
#include "decoder/zuvo_sound.h"
#include "decoder/zuvo_sound_internal.h"
#include "decoder/zuvo_sound_pcm.h"
#include "decoder/zuvo_sound_tables.h"

namespace {

/* Hand-made coded frames: fields least significant bit first into 32-bit little-endian words. */
struct Bits {
  std::vector<uint8_t> bytes;
  uint64_t pos = 0;
  Bits &put(uint32_t v, uint32_t n) {
    for (uint32_t i = 0; i < n; i++, pos++) {
      if (pos / 8 >= bytes.size()) bytes.resize(bytes.size() + 4, 0);
      if ((v >> i) & 1u) bytes[pos / 8] |= uint8_t(1u << (pos % 8));
    }
    return *this;
  }
  Bits &coded_float(uint32_t exponent, uint32_t mantissa, bool negative = false) {
    return put(exponent | mantissa << 5 | (negative ? 1u << 28 : 0u), 29);
  }
  Bits &group(int run_index, uint32_t width) {
    if (run_index < 0) put(0, 1);
    else put(1, 1).put(uint32_t(run_index), 4);
    return put(width, 4);
  }
};

struct Decoder {
  ZuvoAudioDecoder *d;
  Decoder(uint32_t rate, uint32_t channels, uint32_t flags) : d(ZuvoAudioDecoderOpen(rate, channels, flags)) {}
  ~Decoder() { ZuvoSoundDecoderClose(d); }
};

/* An all-silent transform: two zero floats, B indices, zero-width runs of 64 groups. */
void silent_transform(Bits &b, uint32_t e, uint32_t bands, uint32_t index = 0) {
  b.coded_float(0, 0).coded_float(0, 0);
  for (uint32_t i = 0; i < bands; i++) b.put(index, 8);
  for (uint32_t k = 2; k < e; k += 512) b.group(15, 0);
}

}  // namespace

TEST(SoundTables, StepTable) {
  const float *s = zuvo_sound::Steps();
  EXPECT_EQ(s[0], 1.0f);
  EXPECT_FLOAT_EQ(s[1], 1.1651987f);
  EXPECT_FLOAT_EQ(s[2], 1.3576881f);
  EXPECT_FLOAT_EQ(s[3], 1.5819764f);
  EXPECT_FLOAT_EQ(s[255], 8.5506674e16f);
}

TEST(SoundDecoder, FrameGeometryByRateChannelsAndVariant) {
  struct Case {
    uint32_t rate, channels, flags, e, transforms, bands, frame_bytes;
  } cases[] = {
      {22049, 1, 1, 512, 1, 23, 1024},  {22050, 1, 1, 1024, 1, 23, 2048}, {44099, 1, 1, 1024, 1, 25, 2048},
      {44100, 1, 1, 2048, 1, 25, 4096}, {44100, 2, 1, 2048, 2, 25, 8192}, {44100, 2, 0, 4096, 1, 25, 8192},
      {8000, 1, 1, 512, 1, 18, 1024},   {8000, 1, 0, 512, 1, 18, 1024},   {8000, 2, 0, 1024, 1, 22, 2048},
      {11025, 1, 1, 512, 1, 20, 1024},  {48000, 2, 1, 2048, 2, 25, 8192}, {65535, 1, 0, 2048, 1, 25, 4096},
  };
  for (const Case &c : cases) {
    Decoder dec(c.rate, c.channels, c.flags);
    ASSERT_NE(dec.d, nullptr);
    EXPECT_EQ(dec.d->transform_length, c.e) << c.rate;
    EXPECT_EQ(dec.d->transforms, c.transforms) << c.rate;
    EXPECT_EQ(dec.d->band_count, c.bands) << c.rate << " " << c.channels;
    EXPECT_EQ(dec.d->frame_bytes, c.frame_bytes) << c.rate;
    EXPECT_EQ(dec.d->held_bytes, c.frame_bytes / 16);
    EXPECT_FLOAT_EQ(dec.d->output_scale, float(2.0 / std::sqrt(double(c.e))));
    EXPECT_EQ(dec.d->band_starts[0], 1u);
    EXPECT_EQ(dec.d->band_starts[c.bands], c.e / 2);
    EXPECT_EQ(dec.d->first_frame, 1u);
  }
  Decoder low(8000, 1, 1); /* H = 4000: bin of 100 Hz is 100 x 256 / 4000 = 6 */
  EXPECT_EQ(low.d->band_starts[1], 6u);
  EXPECT_EQ(low.d->band_starts[17], 3700u * 256 / 4000);
}

TEST(SoundDecoder, RefusesRatesOutsideTheFormatWord) {
  EXPECT_EQ(ZuvoAudioDecoderOpen(0, 1, 1), nullptr);
  EXPECT_EQ(ZuvoAudioDecoderOpen(65536, 1, 1), nullptr);
  EXPECT_EQ(ZuvoAudioDecoderOpen(44100, 3, 1), nullptr);
  EXPECT_EQ(ZuvoSoundFormatWord(65536, 1, 16, 1), 0u);
  EXPECT_EQ(ZuvoSoundFormatWord(0, 1, 16, 1), 0u);
  EXPECT_EQ(ZuvoSoundFormatWord(44100, 2, 12, 1), 0u);
  EXPECT_EQ(ZuvoSoundFormatWord(44100, 2, 16, 1), 44100u | 0x10000000u | 0x20000000u | 0x40000000u);
  EXPECT_EQ(ZuvoSoundFormatWord(22050, 1, 8, 0), 22050u | 0x80000000u);
  EXPECT_EQ(ZuvoSoundDecoderOpenTrack(44100u | 0x40000000u), nullptr); /* no variant: not played */
  EXPECT_EQ(ZuvoSoundDecoderOpenTrack(0x90000000u), nullptr);          /* rate 0 */
  ZuvoAudioDecoder *both = ZuvoSoundDecoderOpenTrack(44100u | 0x90000000u | 0x20000000u);
  ASSERT_NE(both, nullptr);
  EXPECT_EQ(both->variant_flags, 0u); /* both variant bits: the DFT variant */
  EXPECT_EQ(both->transform_length, 4096u);
  ZuvoSoundDecoderClose(both);
}

TEST(SoundDecoder, CodedFloatsBandStepsAndGroups) {
  Decoder dec(8000, 1, 0); /* DFT variant, e = 512, B = 18, band 1 from coefficient 12 */
  const uint32_t e = 512, B = 18;
  Bits b;
  b.coded_float(23, 5).coded_float(0, 1u << 22, true); /* 5 and -0.5 */
  for (uint32_t i = 0; i < B; i++) b.put(i == 0 ? 0 : i == 1 ? 10 : 20, 8);
  /* coefficients 2..9: width 3, values 0, 1, -2, 7, 0, 0, 0, 3 in band 0 (step 1) */
  int v[8] = {0, 1, -2, 7, 0, 0, 0, 3};
  b.group(-1, 3);
  for (int x : v) {
    b.put(uint32_t(std::abs(x)), 3);
    if (x) b.put(x < 0, 1);
  }
  /* coefficients 10..33: a zero run of 3 groups spanning the starts of bands 1 (12) and 2 (18) */
  b.group(1, 0);
  /* 34..41: width 1, all ones, in band 2 (step index 20) */
  b.group(-1, 1);
  for (int i = 0; i < 8; i++) b.put(1, 1).put(0, 1);
  /* the rest: a run of 64 groups with width 2 and value 1 is cut at the frame's end */
  b.group(15, 2);
  for (uint32_t k = 42; k < e; k++) b.put(1, 2).put(1, 1);
  std::vector<float> c(e, -99.0f);
  int32_t r = ZuvoReadSoundCoefficients(dec.d, b.bytes.data(), uint32_t(b.bytes.size()), c.data());
  EXPECT_EQ(r, int32_t((b.pos + 31) / 32 * 4));
  EXPECT_EQ(c[0], 5.0f);
  EXPECT_EQ(c[1], -0.5f);
  for (int i = 0; i < 8; i++) EXPECT_EQ(c[2 + i], float(v[i])) << i;
  for (int k = 10; k < 34; k++) EXPECT_EQ(c[k], 0.0f) << k;
  const float *steps = zuvo_sound::Steps();
  for (int k = 34; k < 42; k++) EXPECT_EQ(c[k], steps[20]) << k;
  /* band b's step from its start on; band 17 (3700 Hz) runs to the end */
  for (uint32_t k = 42; k < e; k++) {
    uint32_t band = 0;
    while (band + 1 < B && k >= 2 * dec.d->band_starts[band + 1]) band++;
    ASSERT_EQ(c[k], -steps[band == 0 ? 0 : band == 1 ? 10 : 20]) << k;
  }
  /* an exponent above 23 is damage */
  Bits bad;
  bad.coded_float(24, 1);
  silent_transform(bad, e, 0);
  EXPECT_EQ(ZuvoReadSoundCoefficients(dec.d, bad.bytes.data(), uint32_t(bad.bytes.size()), c.data()),
            ZUVO_SOUND_DAMAGED);
}

TEST(SoundDecoder, PcmRoundingTiesAndClampingOnEveryLevel) {
  const float in[] = {2.5f, 3.5f, -2.5f, -3.5f, 0.5f, 1.5f, 32767.4f, 32767.5f, 40000.0f, -32768.5f, -1e30f, 1e30f};
  const int16_t want[] = {2, 4, -2, -4, 0, 2, 32767, 32767, 32767, -32768, -32768, 32767};
  const uint32_t n = sizeof(in) / sizeof(in[0]);
  for (int level = 0; level < ZUVO_CPU_LEVELS; level++) {
    const uint32_t flags = ZuvoCpuLevelFlags(level);
    if ((ZuvoCpuProcessorFlags() & flags) != flags) continue;
    const ZuvoPcmDsp *dsp = ZuvoPcmDspGet(flags);
    int16_t a[n];
    dsp->mono(in, n, 1.0f, a);
    for (uint32_t i = 0; i < n; i++) EXPECT_EQ(a[i], want[i]) << in[i] << " level " << level;
    /* a tie after scaling rounds to even */
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> d(-600000.0f, 600000.0f);
    std::vector<float> l(1001), r(1001);
    for (auto &x : l) x = d(gen);
    for (auto &x : r) x = std::round(d(gen)) + 0.5f; /* ties after scaling by 1 */
    std::vector<int16_t> p(2002);
    const float scale = float(2.0 / std::sqrt(2048.0));
    dsp->stereo(l.data(), r.data(), 1001, scale, p.data());
    for (int i = 0; i < 1001; i++) {
      double v = double(r[i]);
      EXPECT_EQ(p[2 * i + 1], int16_t(std::max(-32768.0, std::min(32767.0, std::nearbyint(v * double(scale))))));
    }
  }
}

namespace {

/* A DCT-variant mono frame at 8000 Hz whose samples are all about `level`. */
std::vector<uint8_t> constant_frame(int level) {
  Bits b;
  b.put(0, 2);
  /* type III of c0 alone gives c0 everywhere; times 2 / sqrt(512) */
  double c0 = level * std::sqrt(512.0) / 2.0;
  uint32_t m = uint32_t(std::fabs(c0) * 64.0 + 0.5); /* exponent 17: m x 2^-6 */
  b.coded_float(17, m, c0 < 0).coded_float(0, 0);
  for (int i = 0; i < 18; i++) b.put(0, 8);
  b.group(15, 0);
  return b.bytes;
}

}  // namespace

TEST(SoundDecoder, CrossFadeHoldsBackTheLastSixteenth) {
  auto a = constant_frame(1000), z = constant_frame(-1000);
  Decoder dec(8000, 1, 1);
  const int16_t *s;
  uint32_t use, taken;
  ASSERT_EQ(ZuvoAudioDecodePacket(dec.d, a.data(), uint32_t(a.size()), &s, &use, &taken), ZUVO_SOUND_OK);
  EXPECT_EQ(use, 1024u - 64u);
  EXPECT_EQ(taken, a.size());
  for (int i = 0; i < 512; i++) ASSERT_EQ(s[i], 1000) << i; /* the first frame has no fade */
  ASSERT_EQ(ZuvoAudioDecodePacket(dec.d, z.data(), uint32_t(z.size()), &s, &use, &taken), ZUVO_SOUND_OK);
  const int F = 32;
  for (int i = 0; i < F; i++) {
    int want = int(std::floor((1000.0 * (F - i) - 1000.0 * i) / F));
    ASSERT_EQ(s[i], want) << i;
  }
  for (int i = F; i < 512; i++) ASSERT_EQ(s[i], -1000) << i;
  /* A reset decoder starts over: its next frame has no fade, as after a fresh open. */
  ZuvoAudioDecoderReset(dec.d);
  ASSERT_EQ(ZuvoAudioDecodePacket(dec.d, z.data(), uint32_t(z.size()), &s, &use, &taken), ZUVO_SOUND_OK);
  for (int i = 0; i < 512; i++) ASSERT_EQ(s[i], -1000) << i;
}

TEST(SoundDecoder, TrackPacketsCutToDecodedCountAndNarrowTo8Bits) {
  auto a = constant_frame(0x1234), z = constant_frame(-0x2000);
  std::vector<uint8_t> packet(4);
  const uint32_t D = 960 + 200;
  std::memcpy(packet.data(), &D, 4);
  packet.insert(packet.end(), a.begin(), a.end());
  packet.insert(packet.end(), z.begin(), z.end());
  std::vector<int16_t> out(1024, 77);
  uint32_t written = 0;
  Decoder d16(8000, 1, 1);
  ASSERT_EQ(ZuvoSoundDecodeTrackPacket(d16.d, packet.data(), uint32_t(packet.size()), out.data(), 2048, 16, &written),
            ZUVO_SOUND_OK);
  EXPECT_EQ(written, D);
  EXPECT_EQ(out[0], 0x1234);
  EXPECT_EQ(out[479], 0x1234);
  EXPECT_EQ(out[579], -0x2000);
  EXPECT_EQ(out[580], 77); /* nothing past D */
  std::vector<uint8_t> narrow(600, 1);
  Decoder d8(8000, 1, 1);
  ASSERT_EQ(ZuvoSoundDecodeTrackPacket(d8.d, packet.data(), uint32_t(packet.size()), narrow.data(), 600, 8, &written),
            ZUVO_SOUND_OK);
  EXPECT_EQ(written, D / 2);
  EXPECT_EQ(narrow[0], 0x12 + 128);
  EXPECT_EQ(narrow[579], uint8_t(0xE0 + 128));
  EXPECT_EQ(narrow[580], 1);
  /* the held-back sixteenth carries over into the next packet */
  std::vector<uint8_t> next(4);
  const uint32_t D2 = 960;
  std::memcpy(next.data(), &D2, 4);
  next.insert(next.end(), a.begin(), a.end());
  ASSERT_EQ(ZuvoSoundDecodeTrackPacket(d16.d, next.data(), uint32_t(next.size()), out.data(), 2048, 16, &written),
            ZUVO_SOUND_OK);
  EXPECT_EQ(out[0], -0x2000); /* weight 0 for the new frame at sample 0 */
  EXPECT_EQ(out[16], int16_t(std::floor((-0x2000 * 16.0 + 0x1234 * 16.0) / 32)));
  EXPECT_EQ(out[32], 0x1234);
  /* too small an output is refused without writing */
  Decoder d(8000, 1, 1);
  EXPECT_EQ(ZuvoSoundDecodeTrackPacket(d.d, packet.data(), uint32_t(packet.size()), narrow.data(), 579, 8, &written),
            ZUVO_SOUND_BAD_CALL);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(ZuvoSoundDecodeTrackPacket(d.d, packet.data(), 3, narrow.data(), 600, 8, &written), ZUVO_SOUND_BAD_CALL);
}

TEST(SoundDecoder, ShortPacketIsDamageAndStaysInside) {
  auto a = constant_frame(500);
  const uint32_t D = 960 * 3;
  for (size_t cut = 0; cut <= a.size(); cut++) {
    std::vector<uint8_t> packet(4);
    std::memcpy(packet.data(), &D, 4);
    packet.insert(packet.end(), a.begin(), a.begin() + long(cut));
    /* exact-size heap copy so that the sanitizers see any read past the end */
    std::vector<uint8_t> exact(packet);
    std::vector<int16_t> out(D / 2, 5);
    uint32_t written = 0;
    Decoder dec(8000, 1, 1);
    EXPECT_EQ(ZuvoSoundDecodeTrackPacket(dec.d, exact.data(), uint32_t(exact.size()), out.data(), D, 16, &written),
              ZUVO_SOUND_DAMAGED)
        << cut;
    EXPECT_EQ(written, D);
    EXPECT_EQ(out.back(), 0); /* the rest is silence */
  }
}
