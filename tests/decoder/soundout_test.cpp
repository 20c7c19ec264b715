// The sound outputs over the fake PCM device with a manual clock: what reaches the device is
// the sound put into the rings, in order, for both outputs, mono and stereo, 8 and 16 bits
// and two tracks at once; underruns, pause, sound off and on, and the output choice.
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "decoder/zuvo_alloc.h"
#include "decoder/zuvo_service.h"
#include "decoder/zuvo_sink.h"
#include "decoder/zuvo_sound.h"
#include "decoder/zuvo_soundout.h"
#include "decoder/zuvo_timer.h"
#include "decoder/zuvo_video.h"
#include "platform/audio/pcm.h"
#include "platform/clock/clock.h"
#include "compressor/zuvo_soundenc.h"
#include "tests/support/zuvo_container_writer.h"

namespace {

constexpr uint32_t kFps = 10;
constexpr uint32_t kRate = 8000;

// The manual clock and the fake device move together; so do the outputs' own sleeps.
struct Rig;
Rig *rig = nullptr;

struct Rig {
  ZuvoManualClock clock;
  ZuvoFakePcm fake;
  Rig() {
    rig = this;
    clock.ops.sleep_ms = [](void *, uint32_t ms) { rig->advance(ms); };
    clock.install();
    OLMTimerReset();
    fake.install();
  }
  ~Rig() {
    ZuvoManualClock::uninstall();
    ZuvoFakePcm::uninstall();
    OLMTimerReset();
    rig = nullptr;
  }
  void advance(uint32_t ms) {
    clock.advance_ms(ms);
    fake.advance_ms(ms);
  }
};

struct Format {
  uint32_t channels, bits;
};

// A movie of `frames` frames whose tracks have the given formats (ids 0, 1, ...); its sound
// packets carry no coded frames, the test puts the samples into the rings itself.
std::vector<uint8_t> Movie(uint32_t frames, const std::vector<Format> &tracks) {
  ZuvoFixture fx;
  fx.rate_num = kFps;
  fx.rate_den = 1;
  for (uint32_t t = 0; t < tracks.size(); t++)
    fx.tracks.push_back({ZuvoSoundFormatWord(kRate, tracks[t].channels, tracks[t].bits, 1), t});
  for (uint32_t k = 0; k < frames; k++) {
    ZuvoFixtureFrame f;
    for (const Format &fm : tracks) {
      ZuvoFixturePacket p;
      p.decoded = kRate / kFps * fm.channels * 2;
      p.frames.assign(4, 0);
      f.packets.push_back(p);
    }
    f.y.assign(4, 0);
    f.chroma.assign(4, 0);
    fx.frames.push_back(f);
  }
  return ZuvoWriteContainer(fx);
}

// 16-bit samples of frame k of track t: a ramp through every high byte, starting with the
// four values whose 8-bit forms are checked by hand.
std::vector<uint8_t> FrameSamples(uint32_t t, uint32_t k, uint32_t channels) {
  uint32_t n = kRate / kFps * channels;
  std::vector<uint8_t> out(2 * n);
  for (uint32_t i = 0; i < n; i++) {
    uint32_t index = k * n + i;
    uint16_t s = uint16_t(index * 331 + t * 7919);
    static const uint16_t first[4] = {0x1234, 0x8000, 0x7FFF, 0x0000};
    if (index < 4) s = first[index];
    out[2 * i] = uint8_t(s);
    out[2 * i + 1] = uint8_t(s >> 8);
  }
  return out;
}

std::vector<uint8_t> DeviceForm(const std::vector<uint8_t> &pcm16, uint32_t bits) {
  if (bits == 16) return pcm16;
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < pcm16.size(); i += 2) out.push_back(uint8_t(pcm16[i + 1] + 128));
  return out;
}

struct Played {
  std::vector<std::vector<uint8_t>> expected;  // per track, device form
  std::vector<uint32_t> underruns;             // per track
};

// Opens the movie with the output, plays it frame by frame (each frame's samples appended,
// then four feeds 25 ms apart) and lets the device run 2 s past the end.  starve_at: a frame
// before which nothing is fed for starve_ms.
Played Play(Rig &r, ZuvoSoundOutputFn output, const std::vector<Format> &tracks,
            uint32_t frames, uint32_t starve_at = 0, uint32_t starve_ms = 0) {
  Played out;
  std::vector<uint8_t> image = Movie(frames, tracks);
  EXPECT_EQ(ZuvoSelectSoundOutput(output, nullptr), 1);
  std::vector<uint32_t> ids;
  for (uint32_t t = 0; t < tracks.size(); t++) ids.push_back(t);
  ZuvoSelectSoundTracks(uint32_t(ids.size()), ids.data());
  ZuvoVideo *v = ZuvoOpenMemory(image.data(), image.size(), ZUVO_OPEN_SELECT_TRACKS);
  EXPECT_NE(v, nullptr);
  if (!v) return out;
  EXPECT_EQ(v->open_track_count, tracks.size());
  EXPECT_EQ(v->sound_on, 1u);
  // the test feeds by itself: the sound task leaves the sound thread
  ZuvoServiceRemoveTasks(nullptr, &v->sound_task);
  out.expected.resize(tracks.size());
  out.underruns.assign(tracks.size(), 0);
  auto feed = [&](uint32_t ms) {
    ZuvoFeedSound(v);
    for (uint32_t t = 0; t < tracks.size(); t++)
      if (__atomic_exchange_n(&v->sinks[t].underrun, 0u, __ATOMIC_ACQ_REL)) out.underruns[t]++;
    r.advance(ms);
  };
  for (uint32_t k = 0; k < frames; k++) {
    if (starve_ms && k == starve_at) r.advance(starve_ms);
    v->current_frame = k + 1;
    for (uint32_t t = 0; t < tracks.size(); t++) {
      std::vector<uint8_t> pcm = FrameSamples(t, k, tracks[t].channels);
      ZuvoSinkAppend(&v->sinks[t], pcm.data(), uint32_t(pcm.size()));
      std::vector<uint8_t> dev = DeviceForm(pcm, tracks[t].bits);
      out.expected[t].insert(out.expected[t].end(), dev.begin(), dev.end());
    }
    for (int i = 0; i < 4; i++) feed(25);
  }
  for (int i = 0; i < 80; i++) feed(25);
  ZuvoClose(v);
  EXPECT_EQ(ZuvoOpenTrackCount(), 0u);
  return out;
}

struct Case {
  const char *name;
  bool wave;
  std::vector<Format> tracks;
};

class SoundOutput : public ::testing::TestWithParam<Case> {};

TEST_P(SoundOutput, DevicePlaysTheRingsInOrder) {
  const Case &c = GetParam();
  Rig r;
  ZuvoSoundOutputReset();
  Played p = Play(r, c.wave ? ZuvoWaveOutOutput : ZuvoDirectSoundOutput, c.tracks, 20);
  ASSERT_EQ(r.fake.streams.size(), c.tracks.size());
  for (size_t t = 0; t < c.tracks.size(); t++) {
    const ZuvoFakePcm::Stream *s = r.fake.streams[t];
    EXPECT_EQ(s->bits, c.tracks[t].bits);
    EXPECT_EQ(s->channels, c.tracks[t].channels);
    EXPECT_TRUE(s->closed);
    std::vector<uint8_t> want = p.expected[t];
    ASSERT_GE(s->captured.size(), want.size()) << "track " << t;
    if (c.wave) {
      EXPECT_EQ(s->captured.size(), want.size()) << "track " << t;
    }
    // The looping buffer plays on past the end; what matters is the sound up to there, all of
    // it: the underrun reported when the sound runs out puts its silence behind the last byte.
    std::vector<uint8_t> got(s->captured.begin(), s->captured.begin() + want.size());
    EXPECT_TRUE(got == want) << "track " << t << ": first difference at "
                             << (std::mismatch(got.begin(), got.end(), want.begin()).first -
                                 got.begin());
    if (c.tracks[t].bits == 8 && t == 0) {
      ASSERT_GE(got.size(), 4u);
      EXPECT_EQ(got[0], 0x92);
      EXPECT_EQ(got[1], 0x00);
      EXPECT_EQ(got[2], 0xFF);
      EXPECT_EQ(got[3], 0x80);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, SoundOutput,
    ::testing::Values(Case{"WaveMono16", true, {{1, 16}}}, Case{"WaveStereo16", true, {{2, 16}}},
                      Case{"WaveMono8", true, {{1, 8}}}, Case{"WaveStereo8", true, {{2, 8}}},
                      Case{"WaveTwoTracks", true, {{2, 16}, {1, 8}}},
                      Case{"DsMono16", false, {{1, 16}}}, Case{"DsStereo16", false, {{2, 16}}},
                      Case{"DsMono8", false, {{1, 8}}}, Case{"DsStereo8", false, {{2, 8}}},
                      Case{"DsTwoTracks", false, {{2, 16}, {1, 8}}}),
    [](const ::testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

TEST(SoundOutputUnderrun, WaveOutPrebuffersAgainAndLosesNothing) {
  Rig r;
  ZuvoSoundOutputReset();
  Played p = Play(r, ZuvoWaveOutOutput, {{1, 16}}, 30, 12, 1500);
  ASSERT_EQ(r.fake.streams.size(), 1u);
  EXPECT_TRUE(r.fake.streams[0]->captured == p.expected[0]);
  // one underrun in the middle, one when the movie has played out
  EXPECT_EQ(p.underruns[0], 2u);
  EXPECT_GT(r.fake.streams[0]->filler_bytes, 1500u * 16u);
}

TEST(SoundOutputUnderrun, DirectSoundSkipsToSilencePastTheWriteCursor) {
  Rig r;
  ZuvoSoundOutputReset();
  Played p = Play(r, ZuvoDirectSoundOutput, {{1, 16}}, 30, 12, 1500);
  ASSERT_EQ(r.fake.streams.size(), 1u);
  EXPECT_GE(p.underruns[0], 1u);
  const std::vector<uint8_t> &got = r.fake.streams[0]->captured;
  const std::vector<uint8_t> &want = p.expected[0];
  // everything fed before the starved frame played in order (the ring kept at most a
  // minimum feed back)
  size_t before = 12 * (kRate / kFps) * 2 - 2048;
  ASSERT_GE(got.size(), before);
  EXPECT_TRUE(std::equal(want.begin(), want.begin() + before, got.begin()));
  // after the underrun two blocks of silence, then the sound fed after it, in order
  std::vector<uint8_t> tail(want.begin() + 16 * (kRate / kFps) * 2, want.end() - 8000);
  auto at = std::search(got.begin() + before, got.end(), tail.begin(), tail.end());
  EXPECT_NE(at, got.end());
  std::vector<uint8_t> block(1024, 0);
  EXPECT_NE(std::search(got.begin() + before, at, block.begin(), block.end()), at);
}

// Pausing stops the device where it is; nothing is lost or repeated across the pause.
TEST(SoundOutputPause, WaveOutResumesWhereItStopped) {
  Rig r;
  ZuvoSoundOutputReset();
  ASSERT_EQ(ZuvoSelectSoundOutput(ZuvoWaveOutOutput, nullptr), 1);
  std::vector<uint8_t> image = Movie(20, {{1, 16}});
  ZuvoVideo *v = ZuvoOpenMemory(image.data(), image.size(), 0);
  ASSERT_NE(v, nullptr);
  ZuvoServiceRemoveTasks(nullptr, &v->sound_task);
  ZuvoSoundSink *s = &v->sinks[0];
  std::vector<uint8_t> want;
  for (uint32_t k = 0; k < 20; k++) {
    v->current_frame = k + 1;
    std::vector<uint8_t> pcm = FrameSamples(0, k, 1);
    ZuvoSinkAppend(s, pcm.data(), uint32_t(pcm.size()));
    want.insert(want.end(), pcm.begin(), pcm.end());
    for (int i = 0; i < 4; i++) {
      ZuvoFeedSound(v);
      r.advance(25);
    }
    if (k == 10) {
      size_t before = r.fake.streams[0]->captured.size();
      EXPECT_EQ(s->pause(s, 1), 1);
      ZuvoFeedSound(v);
      r.advance(700);
      EXPECT_EQ(r.fake.streams[0]->captured.size(), before);
      EXPECT_EQ(s->pause(s, 0), 0);
    }
  }
  for (int i = 0; i < 80; i++) {
    ZuvoFeedSound(v);
    r.advance(25);
  }
  EXPECT_TRUE(r.fake.streams[0]->captured == want);
  ZuvoClose(v);
}

// Resuming DirectSound waits for the play cursor to come round to the first block, but in
// the feed: the resume itself returns at once, so the caller keeps answering its window.
TEST(SoundOutputPause, DirectSoundResumeReturnsAtOnceAndFeedsWhenTheCursorComesRound) {
  Rig r;
  ZuvoSoundOutputReset();
  ASSERT_EQ(ZuvoSelectSoundOutput(ZuvoDirectSoundOutput, nullptr), 1);
  std::vector<uint8_t> image = Movie(20, {{1, 16}});
  ZuvoVideo *v = ZuvoOpenMemory(image.data(), image.size(), 0);
  ASSERT_NE(v, nullptr);
  ZuvoServiceRemoveTasks(nullptr, &v->sound_task);
  ZuvoSoundSink *s = &v->sinks[0];
  for (uint32_t k = 0; k < 12; k++) {
    v->current_frame = k + 1;
    std::vector<uint8_t> pcm = FrameSamples(0, k, 1);
    ZuvoSinkAppend(s, pcm.data(), uint32_t(pcm.size()));
    ZuvoFeedSound(v);
    r.advance(100);
  }
  r.advance(130); /* the cursor stops in mid-buffer */
  EXPECT_EQ(s->pause(s, 1), 1);
  uint32_t before = OLMTimerRead();
  EXPECT_EQ(s->pause(s, 0), 0);
  EXPECT_EQ(OLMTimerRead(), before) << "the resume waited";
  int waited = 0;
  while (s->ready(s) == 0 && waited < 100) {
    r.advance(10);
    waited++;
  }
  EXPECT_GT(waited, 0) << "fed before the cursor came round";
  EXPECT_LT(waited, 70) << "the cursor comes round within a buffer's 600 ms";
  ZuvoClose(v);
}

// Sound off closes the waveOut device; on opens a new one, and a device that cannot open
// leaves the sink on without sound, so playback never waits for it.
TEST(SoundOutputOnOff, WaveOutReopensAndSurvivesAMissingDevice) {
  Rig r;
  ZuvoSoundOutputReset();
  ASSERT_EQ(ZuvoSelectSoundOutput(ZuvoWaveOutOutput, nullptr), 1);
  std::vector<uint8_t> image = Movie(10, {{2, 16}});
  ZuvoVideo *v = ZuvoOpenMemory(image.data(), image.size(), 0);
  ASSERT_NE(v, nullptr);
  ZuvoSoundSink *s = &v->sinks[0];
  EXPECT_EQ(s->onoff(s, 0), 0);
  EXPECT_TRUE(r.fake.streams[0]->closed);
  EXPECT_EQ(s->ready(s), 0);
  EXPECT_EQ(s->onoff(s, 1), 1);
  ASSERT_EQ(r.fake.streams.size(), 2u);
  EXPECT_FALSE(r.fake.streams[1]->closed);
  EXPECT_EQ(s->onoff(s, 0), 0);
  r.fake.fail_open = true;
  EXPECT_EQ(s->onoff(s, 1), 1);
  EXPECT_EQ(s->ready(s), 0);
  ZuvoFeedSound(v);  // nothing to hand over to, nothing waits
  ZuvoClose(v);
}

// Off stops the DirectSound buffer, rewinds it and fills it with silence; on begins a new
// initial fill from the buffer start.
TEST(SoundOutputOnOff, DirectSoundRestartsWithAnInitialFill) {
  Rig r;
  ZuvoSoundOutputReset();
  ASSERT_EQ(ZuvoSelectSoundOutput(ZuvoDirectSoundOutput, nullptr), 1);
  std::vector<uint8_t> image = Movie(30, {{1, 16}});
  ZuvoVideo *v = ZuvoOpenMemory(image.data(), image.size(), 0);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(ZuvoDirectSoundTrackCount(), 1u);
  ZuvoServiceRemoveTasks(nullptr, &v->sound_task);
  ZuvoSoundSink *s = &v->sinks[0];
  for (uint32_t k = 0; k < 10; k++) {
    v->current_frame = k + 1;
    std::vector<uint8_t> pcm = FrameSamples(0, k, 1);
    ZuvoSinkAppend(s, pcm.data(), uint32_t(pcm.size()));
    ZuvoFeedSound(v);
    r.advance(100);
  }
  EXPECT_EQ(s->onoff(s, 0), 0);
  size_t before = r.fake.streams[0]->captured.size();
  r.advance(500);
  EXPECT_EQ(r.fake.streams[0]->captured.size(), before);  // stopped
  ZuvoSinkEmpty(s);
  ZuvoSilenceFill(s);
  EXPECT_EQ(s->ring_bytes, s->prefill);
  EXPECT_EQ(s->onoff(s, 1), 1);
  EXPECT_EQ(s->ready(s), 1);  // the initial fill may begin
  ZuvoClose(v);
  EXPECT_EQ(ZuvoDirectSoundTrackCount(), 0u);
  EXPECT_EQ(ZuvoDirectSoundHoldCount(), 0u);
}

TEST(SoundOutputChoice, ChangeRefusedWhileATrackIsOpen) {
  Rig r;
  ZuvoSoundOutputReset();
  EXPECT_EQ(ZuvoSelectSoundOutput(nullptr, nullptr), 0);
  ASSERT_EQ(ZuvoSelectSoundOutput(ZuvoWaveOutOutput, nullptr), 1);
  std::vector<uint8_t> image = Movie(5, {{1, 8}});
  ZuvoVideo *v = ZuvoOpenMemory(image.data(), image.size(), 0);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(ZuvoOpenTrackCount(), 1u);
  EXPECT_EQ(ZuvoSelectSoundOutput(ZuvoDirectSoundOutput, nullptr), 0);
  EXPECT_EQ(ZuvoCurrentTrackOpen(), ZuvoWaveOutOpenTrack);
  EXPECT_EQ(ZuvoSelectSoundOutput(ZuvoWaveOutOutput, nullptr), 1);
  ZuvoClose(v);
  EXPECT_EQ(ZuvoSelectSoundOutput(ZuvoDirectSoundOutput, nullptr), 1);
  EXPECT_EQ(ZuvoCurrentTrackOpen(), ZuvoDirectSoundOpenTrack);
  ZuvoSoundOutputReset();
}

// A track whose device cannot open is left out and the movie plays silently.
TEST(SoundOutputChoice, TrackWithoutADeviceIsLeftOut) {
  Rig r;
  ZuvoSoundOutputReset();
  ASSERT_EQ(ZuvoSelectSoundOutput(ZuvoWaveOutOutput, nullptr), 1);
  r.fake.fail_open = true;
  std::vector<uint8_t> image = Movie(5, {{1, 16}});
  ZuvoVideo *v = ZuvoOpenMemory(image.data(), image.size(), 0);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->open_track_count, 0u);
  EXPECT_EQ(v->sound_on, 0u);
  EXPECT_EQ(ZuvoSoundThread(), nullptr);
  ZuvoClose(v);
  ZuvoSoundOutputReset();
}

// Coded sound: each frame's packet decoded into the ring by the sink reaches the device as
// the sound decoder alone makes it (its own 8-bit form included), for both outputs.
struct Coded {
  ZuvoFixture fx;
  std::vector<std::vector<uint8_t>> packets;  // D word and coded frames
};

Coded CodedMovie(uint32_t channels, uint32_t bits) {
  Coded c;
  const uint32_t rate = 11025;
  c.fx.rate_num = 23;
  c.fx.rate_den = 1;
  uint32_t format = ZuvoSoundFormatWord(rate, channels, bits, 1);
  c.fx.tracks.push_back({format, 0});
  ZuvoSoundEncoder *enc = ZuvoSoundEncoderOpen(rate, channels, 1);
  EXPECT_NE(enc, nullptr);
  if (!enc) return c;
  uint64_t t = 0;
  for (int k = 0; k < 40; k++) {
    uint32_t start = k == 0 ? 0 : enc->overlap_bytes;
    uint32_t want = enc->frame_bytes - start;
    int16_t *in = enc->input + start / 2;
    for (uint32_t i = 0; i < want / 2; i++, t++)
      in[i] = int16_t(8000 * std::sin(double(t / channels) * 0.05 + (t % channels)));
    const uint8_t *coded = nullptr;
    uint32_t coded_bytes = 0, decoded = 0;
    EXPECT_EQ(ZuvoSoundEncodePacket(enc, 10, want, &coded, &coded_bytes, &decoded), 0);
    ZuvoFixtureFrame f;
    ZuvoFixturePacket p;
    p.decoded = decoded;
    p.frames.assign(coded, coded + coded_bytes);
    f.packets.push_back(p);
    f.y.assign(4, 0);
    f.chroma.assign(4, 0);
    c.fx.frames.push_back(f);
    std::vector<uint8_t> packet(4 + coded_bytes);
    packet[0] = uint8_t(decoded), packet[1] = uint8_t(decoded >> 8);
    packet[2] = uint8_t(decoded >> 16), packet[3] = uint8_t(decoded >> 24);
    std::memcpy(packet.data() + 4, coded, coded_bytes);
    c.packets.push_back(packet);
  }
  utilfree(enc);
  return c;
}

TEST(SoundOutputCoded, DecodedSoundReachesTheDevice) {
  for (bool wave : {true, false}) {
    for (Format fm : {Format{1, 16}, Format{2, 8}}) {
      Rig r;
      ZuvoSoundOutputReset();
      Coded c = CodedMovie(fm.channels, fm.bits);
      std::vector<uint8_t> image = ZuvoWriteContainer(c.fx);
      ASSERT_EQ(ZuvoSelectSoundOutput(wave ? ZuvoWaveOutOutput : ZuvoDirectSoundOutput, nullptr), 1);
      ZuvoVideo *v = ZuvoOpenMemory(image.data(), image.size(), 0);
      ASSERT_NE(v, nullptr);
      ASSERT_EQ(v->open_track_count, 1u);
      ZuvoServiceRemoveTasks(nullptr, &v->sound_task);
      ZuvoAudioDecoder *dec = ZuvoSoundDecoderOpenTrack(c.fx.tracks[0].format);
      ASSERT_NE(dec, nullptr);
      std::vector<uint8_t> want;
      for (size_t k = 0; k < c.packets.size(); k++) {
        const std::vector<uint8_t> &pk = c.packets[k];
        v->current_frame = uint32_t(k + 1);
        ZuvoSinkDecodePacket(&v->sinks[0], pk.data(), uint32_t(pk.size()));
        std::vector<uint8_t> out(1 << 16);
        uint32_t written = 0;
        ASSERT_EQ(ZuvoSoundDecodeTrackPacket(dec, pk.data(), uint32_t(pk.size()), out.data(),
                                             uint32_t(out.size()), fm.bits, &written),
                  ZUVO_SOUND_OK);
        want.insert(want.end(), out.begin(), out.begin() + written);
        for (int i = 0; i < 4; i++) {
          ZuvoFeedSound(v);
          r.advance(11);
        }
      }
      for (int i = 0; i < 100; i++) {
        ZuvoFeedSound(v);
        r.advance(20);
      }
      ZuvoSoundDecoderClose(dec);
      ZuvoClose(v);
      ASSERT_EQ(r.fake.streams.size(), 1u);
      const std::vector<uint8_t> &got = r.fake.streams[0]->captured;
      size_t n = wave ? want.size() : want.size() * 9 / 10;
      ASSERT_GE(got.size(), n);
      if (wave) {
        EXPECT_EQ(got.size(), want.size());
      }
      EXPECT_TRUE(std::equal(want.begin(), want.begin() + n, got.begin()))
          << (wave ? "waveOut " : "DirectSound ") << fm.channels << " ch " << fm.bits << " bits";
    }
  }
}

}  // namespace
