// Playback with sound, as a player runs it (early test, decode, advance), over the fake
// device and the manual clock: the device plays the movie's decoded sound in order; an
// underrun rebuffers, and silence appears only after the reported underrun.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "decoder/zuvo_playback.h"
#include "decoder/zuvo_service.h"
#include "decoder/zuvo_sink.h"
#include "decoder/zuvo_soundout.h"
#include "decoder/zuvo_timer.h"
#include "platform/audio/pcm.h"
#include "platform/clock/clock.h"
#include "tests/decoder/playback_fixture.h"
#include "tests/support/zuvo_sound_fixture.h"

namespace {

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
    OLMTimerRead();
    clock.advance_ms(1000);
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

constexpr uint32_t kRate = 11025;

// A movie of `frames` pictures at 23 frames a second whose track carries one coded sound
// frame (about 1/23 s) per picture; *decoded gets the sound as the decoder alone makes it.
ZuvoFixture SoundMovie(uint32_t frames, uint32_t channels, uint32_t bits,
                       std::vector<uint8_t> *decoded, uint32_t size = 16) {
  ZuvoFixture fx = playback_test::FilledMovie(size, size, frames, 23, 1);
  ZuvoFixtureAddTone(&fx, kRate, channels, bits, decoded);
  EXPECT_EQ(fx.tracks.size(), 1u);
  return fx;
}

// Plays every frame once; before frame `starve_at` the player stalls for starve_ms.  After
// the last frame the device plays on for two seconds.  Returns the sound skips.
uint32_t PlayMovie(Rig &r, ZuvoVideo *v, uint32_t frames, uint32_t starve_at = 0,
                   uint32_t starve_ms = 0) {
  uint32_t decoded = 0;
  for (int guard = 0; guard < 100000 && decoded < frames; guard++) {
    if (ZuvoIsEarly(v)) {
      r.advance(5);
      continue;
    }
    if (starve_ms && decoded + 1 == starve_at) {
      r.advance(starve_ms);
      starve_ms = 0;
    }
    EXPECT_EQ(ZuvoDecodeFrame(v), 0);
    decoded++;
    if (decoded < frames) ZuvoAdvanceFrame(v);
  }
  EXPECT_EQ(decoded, frames);
  for (int i = 0; i < 200; i++) {
    ZuvoFeedSound(v);
    r.advance(10);
  }
  return v->sound_skips;
}

struct Case {
  bool wave;
  uint32_t channels, bits;
};

class SoundPlayback : public ::testing::TestWithParam<Case> {};

TEST_P(SoundPlayback, DevicePlaysTheDecodedSound) {
  const Case c = GetParam();
  Rig r;
  ZuvoSoundOutputReset();
  ASSERT_EQ(ZuvoSelectSoundOutput(c.wave ? ZuvoWaveOutOutput : ZuvoDirectSoundOutput, nullptr), 1);
  std::vector<uint8_t> want;
  ZuvoFixture fx = SoundMovie(46, c.channels, c.bits, &want);
  ASSERT_GT(want.size(), 20000u);
  ASSERT_TRUE(std::any_of(want.begin(), want.end(), [&](uint8_t b) { return b != (c.bits == 8 ? 128 : 0); }));
  std::vector<uint8_t> image = ZuvoWriteContainer(fx);
  ZuvoVideo *v = ZuvoOpenMemory(image.data(), image.size(), 0);
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->open_track_count, 1u);
  ZuvoServiceRemoveTasks(nullptr, &v->sound_task);  // the test's thread does all feeding
  EXPECT_EQ(PlayMovie(r, v, 46), 0u);
  ZuvoClose(v);
  ASSERT_EQ(r.fake.streams.size(), 1u);
  const std::vector<uint8_t> &got = r.fake.streams[0]->captured;
  ASSERT_GE(got.size(), want.size());
  if (c.wave) {
    EXPECT_EQ(got.size(), want.size());
  }
  EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin()))
      << "first difference at " << (std::mismatch(want.begin(), want.end(), got.begin()).first - want.begin());
}

INSTANTIATE_TEST_SUITE_P(Outputs, SoundPlayback,
                         ::testing::Values(Case{true, 1, 16}, Case{true, 2, 8},
                                           Case{false, 1, 16}, Case{false, 2, 8}));

// A stall long enough for the waveOut blocks to play out: the next advance sees the underrun,
// rebuffers (sound off closes the device, on opens a new one) and the new device starts with
// the prefill's silence followed by the sound from there on, in order.
TEST(SoundPlaybackUnderrun, RebufferStartsWithSilenceThenTheSoundInOrder) {
  Rig r;
  ZuvoSoundOutputReset();
  ASSERT_EQ(ZuvoSelectSoundOutput(ZuvoWaveOutOutput, nullptr), 1);
  std::vector<uint8_t> want;
  ZuvoFixture fx = SoundMovie(92, 1, 16, &want);
  std::vector<uint8_t> image = ZuvoWriteContainer(fx);
  ZuvoVideo *v = ZuvoOpenMemory(image.data(), image.size(), 0);
  ASSERT_NE(v, nullptr);
  ZuvoServiceRemoveTasks(nullptr, &v->sound_task);
  uint32_t prefill = v->sinks[0].prefill;
  EXPECT_EQ(PlayMovie(r, v, 92, 40, 3000), 1u);
  ZuvoClose(v);
  ASSERT_EQ(r.fake.streams.size(), 2u);
  const std::vector<uint8_t> &first = r.fake.streams[0]->captured;
  const std::vector<uint8_t> &second = r.fake.streams[1]->captured;
  ASSERT_LE(first.size(), want.size());
  EXPECT_TRUE(std::equal(first.begin(), first.end(), want.begin()));
  ASSERT_GT(second.size(), prefill);
  EXPECT_TRUE(std::all_of(second.begin(), second.begin() + prefill, [](uint8_t b) { return b == 0; }));
  // what follows the silence is the movie's sound up to its end
  size_t rest = second.size() - prefill;
  ASSERT_LE(rest, want.size());
  EXPECT_TRUE(std::equal(second.begin() + prefill, second.end(), want.end() - rest));
  EXPECT_GT(rest, want.size() / 3);
}

// Two movies with sound played at once from files, with the I/O thread reading ahead, the
// sound thread feeding, a device thread pulling and pause and sound off/on on the way: the
// soak that ThreadSanitizer runs over.
TEST(SoundPlaybackSoak, TwoMoviesFromFiles) {
  ZuvoFakePcm fake;
  fake.install();
  for (ZuvoSoundOutputFn output : {ZuvoWaveOutOutput, ZuvoDirectSoundOutput}) {
    ZuvoSoundOutputReset();
    ASSERT_EQ(ZuvoSelectSoundOutput(output, nullptr), 1);
    const std::string base = ::testing::TempDir() + "/zuvo_soak_" + std::to_string(getpid());
    std::string names[2] = {base + "_1.zuv", base + "_2.zuv"};
    std::vector<uint8_t> want[2];
    ASSERT_TRUE(ZuvoWriteContainerFile(names[0], ZuvoWriteContainer(SoundMovie(100, 2, 16, &want[0], 64))));
    ASSERT_TRUE(ZuvoWriteContainerFile(names[1], ZuvoWriteContainer(SoundMovie(90, 1, 8, &want[1], 64))));
    ZuvoVideo *m[2];
    for (int i = 0; i < 2; i++) {
      ZuvoSetReadBufferSize(32 * 1024);
      m[i] = ZuvoOpen(names[i].c_str(), ZUVO_OPEN_BUFFER_SIZE);
      ASSERT_NE(m[i], nullptr);
      ASSERT_EQ(m[i]->open_track_count, 1u);
    }
    EXPECT_NE(ZuvoIoThread(), nullptr);
    EXPECT_NE(ZuvoSoundThread(), nullptr);
    std::atomic<bool> done{false};
    std::thread device([&] {
      while (!done) {
        fake.advance_ms(5);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
    int step = 0;
    while (std::chrono::steady_clock::now() < until) {
      for (ZuvoVideo *v : m) {
        if (!ZuvoIsEarly(v)) {
          ZuvoDecodeFrame(v);
          ZuvoAdvanceFrame(v);
        }
      }
      step++;
      if (step % 150 == 75) ZuvoSetPaused(m[0], 1);
      if (step % 150 == 100) ZuvoSetPaused(m[0], 0);
      if (step % 200 == 120) ZuvoSetSoundEnabled(m[1], 0);
      if (step % 200 == 140) ZuvoSetSoundEnabled(m[1], 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ZuvoClose(m[0]);
    EXPECT_NE(ZuvoSoundThread(), nullptr);
    ZuvoClose(m[1]);
    EXPECT_EQ(ZuvoSoundThread(), nullptr);
    EXPECT_EQ(ZuvoIoThread(), nullptr);
    done = true;
    device.join();
    for (std::string &n : names) unlink(n.c_str());
  }
  size_t played = 0;
  for (const ZuvoFakePcm::Stream *s : fake.streams) played += s->captured.size();
  EXPECT_GT(played, 10000u);
  ZuvoFakePcm::uninstall();
  ZuvoSoundOutputReset();
}

}  // namespace
