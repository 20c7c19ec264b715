// Headless end to end on SDL's disk audio driver: a movie's sound fed through each output by
// the sound service thread reaches the written audio file whole and in order.
#include <SDL.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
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

constexpr uint32_t kRate = 11025, kFps = 10, kFrames = 15;

std::vector<uint8_t> Movie() {
  ZuvoFixture fx;
  fx.rate_num = kFps;
  fx.rate_den = 1;
  fx.tracks.push_back({ZuvoSoundFormatWord(kRate, 2, 16, 1), 0});
  for (uint32_t k = 0; k < kFrames; k++) {
    ZuvoFixtureFrame f;
    ZuvoFixturePacket p;
    p.decoded = kRate / kFps * 4;
    p.frames.assign(4, 0);
    f.packets.push_back(p);
    f.y.assign(4, 0);
    f.chroma.assign(4, 0);
    fx.frames.push_back(f);
  }
  return ZuvoWriteContainer(fx);
}

// Stereo samples that are never silent, so the driver's own silence can be told apart.
std::vector<int16_t> Samples(uint32_t k) {
  std::vector<int16_t> s(kRate / kFps * 2);
  for (size_t i = 0; i < s.size(); i++) {
    int v = int((k * s.size() + i) * 97 % 60000) - 30000;
    s[i] = int16_t(v == 0 ? 1 : v);
  }
  return s;
}

std::vector<int16_t> PlayThroughDisk(ZuvoSoundOutputFn output, const std::string &file) {
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  EXPECT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
  zuvo_pcm_backend_set(nullptr);
  ZuvoSoundOutputReset();
  EXPECT_EQ(ZuvoSelectSoundOutput(output, nullptr), 1);
  std::vector<uint8_t> image = Movie();
  ZuvoVideo *v = ZuvoOpenMemory(image.data(), image.size(), 0);
  EXPECT_NE(v, nullptr);
  std::vector<int16_t> fed;
  if (!v) return fed;
  EXPECT_EQ(v->open_track_count, 1u);
  EXPECT_NE(ZuvoSoundThread(), nullptr);
  for (uint32_t k = 0; k < kFrames; k++) {
    std::vector<int16_t> s = Samples(k);
    fed.insert(fed.end(), s.begin(), s.end());
    ServiceTaskLock(&v->sound_task);
    ZuvoSinkAppend(&v->sinks[0], reinterpret_cast<const uint8_t *>(s.data()),
                   uint32_t(s.size() * 2));
    ServiceTaskUnlock(&v->sound_task);
    ZuvoFetchNextFrame(v);  // feeds, as playback does
    if (k + 1 == kFrames) __atomic_store_n(&v->current_frame, kFrames, __ATOMIC_RELAXED);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000 / kFps));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));  // the sound thread feeds on
  ZuvoClose(v);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return fed;
}

std::vector<int16_t> ReadNonSilent(const std::string &file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> out;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    int16_t s = int16_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8));
    if (s != 0) out.push_back(s);
  }
  return out;
}

// A file in a folder of its own: other builds run these tests at the same time.
struct TempFile {
  std::string dir, path;
  explicit TempFile(const char *name) {
    char tmpl[] = "/tmp/zuvo_disk_audio_XXXXXX";
    if (mkdtemp(tmpl)) dir = tmpl;
    path = dir + "/" + name;
  }
  ~TempFile() {
    unlink(path.c_str());
    rmdir(dir.c_str());
  }
};

TEST(SdlDiskAudio, WaveOutWritesTheSoundInOrder) {
  TempFile file("wave.raw");
  std::vector<int16_t> fed = PlayThroughDisk(ZuvoWaveOutOutput, file.path);
  std::vector<int16_t> got = ReadNonSilent(file.path);
  EXPECT_TRUE(got == fed) << "fed " << fed.size() << " samples, file holds " << got.size();
}

TEST(SdlDiskAudio, DirectSoundWritesTheSoundInOrder) {
  TempFile file("ds.raw");
  std::vector<int16_t> fed = PlayThroughDisk(ZuvoDirectSoundOutput, file.path);
  std::vector<int16_t> got = ReadNonSilent(file.path);
  // the looping buffer plays on until the movie is closed
  ASSERT_GE(got.size(), fed.size() * 9 / 10);
  size_t n = fed.size() * 9 / 10;
  EXPECT_TRUE(std::equal(fed.begin(), fed.begin() + n, got.begin()));
}

}  // namespace
