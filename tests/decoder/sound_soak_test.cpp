// Two movies with sound playing at once from files: the I/O thread reads ahead, the sound
// thread feeds the outputs, a device thread pulls, and the caller fetches frames, appends
// sound, pauses and switches sound off and on.  Run under ThreadSanitizer this is the soak.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "decoder/zuvo_service.h"
#include "decoder/zuvo_sink.h"
#include "decoder/zuvo_soundout.h"
#include "decoder/zuvo_video.h"
#include "platform/audio/pcm.h"
#include "tests/support/zuvo_container_writer.h"

namespace {

// Plays two movies with sound from files at once while the I/O thread reads ahead, the sound
// thread feeds the outputs and a separate device thread advances the fake device. Movie builds a
// 25 fps container with one sound track. The test runs the same load once for each sound output,
// then checks that closing the movies tears down both service threads. Each touch of a sink from
// the test's thread holds the movie's sound task lock.
std::vector<uint8_t> Movie(uint32_t frames, uint32_t channels, uint32_t bits) {
  ZuvoFixture fx;
  fx.rate_num = 25;
  fx.rate_den = 1;
  fx.tracks.push_back({ZuvoSoundFormatWord(11025, channels, bits, 1), 0});
  for (uint32_t k = 0; k < frames; k++) {
    ZuvoFixtureFrame f;
    ZuvoFixturePacket p;
    // 11025 / 25 gives 441 samples a frame, times channels times two: 1764 for stereo, 882 for
    // mono.
    p.decoded = 11025 / 25 * channels * 2;
    p.frames.assign(64, uint8_t(k));
    f.packets.push_back(p);
    f.y.assign(2000, uint8_t(k));  // some bytes for the read-ahead to move
    f.chroma.assign(400, 0);
    fx.frames.push_back(f);
  }
  return ZuvoWriteContainer(fx);
}

TEST(SoundSoak, TwoMoviesAtOnce) {
  ZuvoFakePcm fake;
  fake.install();
  for (ZuvoSoundOutputFn output : {ZuvoWaveOutOutput, ZuvoDirectSoundOutput}) {
    ZuvoSoundOutputReset();
    ASSERT_EQ(ZuvoSelectSoundOutput(output, nullptr), 1);
    std::string dir = ::testing::TempDir();
    const std::string pid = std::to_string(getpid());
    std::string names[2] = {dir + "/soak_a_" + pid + ".zuv", dir + "/soak_b_" + pid + ".zuv"};
    ASSERT_TRUE(ZuvoWriteContainerFile(names[0], Movie(150, 2, 16)));
    ASSERT_TRUE(ZuvoWriteContainerFile(names[1], Movie(120, 1, 8)));
    ZuvoSetReadBufferSize(64 * 1024);
    ZuvoVideo *a = ZuvoOpen(names[0].c_str(), ZUVO_OPEN_BUFFER_SIZE);
    ZuvoSetReadBufferSize(64 * 1024);
    ZuvoVideo *b = ZuvoOpen(names[1].c_str(), ZUVO_OPEN_BUFFER_SIZE);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->open_track_count, 1u);
    ASSERT_EQ(b->open_track_count, 1u);
    EXPECT_NE(ZuvoSoundThread(), nullptr);

    std::atomic<bool> done{false};
    std::thread device([&] {
      while (!done) {
        fake.advance_ms(10);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
    // 1764 bytes: movie a gets all of it each step, movie b half.
    std::vector<uint8_t> pcm(11025 / 25 * 4, 0x11);
    ZuvoVideo *movies[2] = {a, b};
    for (int step = 0; step < 400; step++) {
      for (ZuvoVideo *v : movies) {
        // A locked task is skipped by its service thread, so this append never overlaps the sound
        // thread's feeding.
        ServiceTaskLock(&v->sound_task);
        ZuvoSinkAppend(&v->sinks[0], pcm.data(), v == a ? uint32_t(pcm.size()) : uint32_t(pcm.size() / 2));
        ServiceTaskUnlock(&v->sound_task);
        ZuvoFetchNextFrame(v);
        // Steps 50, 147, 244 and 341 pause the sink for 20 ms, then resume.
        if (step % 97 == 50) {
          ZuvoSoundSink *s = &v->sinks[0];
          ServiceTaskLock(&v->sound_task);
          s->pause(s, 1);
          ServiceTaskUnlock(&v->sound_task);
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          ServiceTaskLock(&v->sound_task);
          s->pause(s, 0);
          ServiceTaskUnlock(&v->sound_task);
        }
        // Steps 70, 201 and 332 switch sound off, empty and refill with silence, then on, all in
        // one lock hold.
        if (step % 131 == 70) {
          ZuvoSoundSink *s = &v->sinks[0];
          ServiceTaskLock(&v->sound_task);
          s->onoff(s, 0);
          ZuvoSinkEmpty(s);
          ZuvoSilenceFill(s);
          s->onoff(s, 1);
          ServiceTaskUnlock(&v->sound_task);
        }
        (void)__atomic_exchange_n(&v->sinks[0].underrun, 0u, __ATOMIC_ACQ_REL);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Closing a leaves b's task, so the sound thread stays; closing b removes the last tasks and
    // both threads end.
    ZuvoClose(a);
    EXPECT_NE(ZuvoSoundThread(), nullptr);  // b still has its task
    ZuvoClose(b);
    EXPECT_EQ(ZuvoSoundThread(), nullptr);
    EXPECT_EQ(ZuvoIoThread(), nullptr);
    // The device thread stops only after both closes, so it keeps pulling while the devices shut
    // down.
    done = true;
    device.join();
    EXPECT_EQ(a == nullptr, false);
    unlink(names[0].c_str());
    unlink(names[1].c_str());
  }
  size_t played = 0;
  for (const ZuvoFakePcm::Stream *s : fake.streams) played += s->captured.size();
  EXPECT_GT(played, 0u);
  ZuvoSoundOutputReset();
}

}  // namespace
