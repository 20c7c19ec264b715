// The program end to end with sound: a movie with a sound track made by our compressor plays on
// SDL's dummy video and disk audio drivers, and the written audio holds the decoded samples in
// order (silence may stand before, between and after them).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "compressor/zuvomake.h"
#include "decoder/zuvo_format.h"
#include "decoder/zuvo_sound.h"
#include "decoder/zuvo_video.h"

namespace {

struct Tone {
  uint64_t sample = 0, total = 0;
};

uint32_t read_tone(void *, void *user, void *buffer, uint32_t bytes) {
  Tone *t = static_cast<Tone *>(user);
  int16_t *out = static_cast<int16_t *>(buffer);
  uint32_t n = 0;
  for (; n < bytes / 4 && t->sample < t->total; n++, t->sample++) {
    double s = double(t->sample) / 22050.0;
    out[2 * n] = int16_t(8000 * std::sin(2 * M_PI * 440 * s));
    out[2 * n + 1] = int16_t(6000 * std::sin(2 * M_PI * 660 * s));
  }
  return n * 4;
}

std::string make_movie(int frames) {
  std::string path = ::testing::TempDir() + "/sound_e2e_" + std::to_string(getpid()) + ".zuv";
  Tone tone;
  tone.total = uint64_t(22050) * frames / 10;
  ZuvoTrackDesc track{0, 22050, 16, 2, 40, &tone, read_tone};
  std::vector<uint32_t> px(32 * 32);
  ZuvoMakeState *s = ZuvoMake(path.c_str(), 32 * 4, 32, 32, uint32_t(frames), 10, 0, 10, 1, 1, &track, 2,
                              [](uint32_t, ZuvoMakeState *, const char *) { return 0; });
  EXPECT_NE(s, nullptr);
  for (int k = 0; k < frames; k++) {
    for (size_t i = 0; i < px.size(); i++) px[i] = 0xFF000000u | uint32_t(k * 10) << 8 | uint32_t(i);
    ZuvoMakePutVideo(s, 800, 4000, k == 0, px.data());
  }
  ZuvoMakeClose(s, 0);
  return path;
}

// The movie's sound as the decoder alone makes it, stereo 16-bit frames as 32-bit words.
std::vector<uint32_t> decoded_sound(const std::string &path) {
  std::vector<uint32_t> pcm;
  ZuvoVideo *v = ZuvoOpen(path.c_str(), ZUVO_OPEN_NO_IO_THREAD);
  EXPECT_NE(v, nullptr);
  if (!v) return pcm;
  ZuvoAudioDecoder *dec = ZuvoSoundDecoderOpenTrack(ZuvoTrackFormat(v, 0));
  EXPECT_NE(dec, nullptr);
  for (uint32_t k = 1; k <= v->frame_count; k++) {
    ZuvoFetchFrameData(v, k);
    ZuvoFrameParts parts;
    uint32_t packets[2] = {0, 0};
    EXPECT_TRUE(ZuvoFrameWalk(v->frame_data, v->frame_bytes, v->track_count, v->header_flags,
                              !(v->flags & ZUVO_OPEN_NO_Y_LENGTH), &parts, packets, 1));
    // The pair covers the packet from its length word P on: P words follow it.
    if (packets[1] < 8) continue;
    const uint8_t *p = v->frame_data + packets[0] + 4;
    uint32_t bytes = packets[1] - 4;
    std::vector<uint8_t> out(1 << 20);
    uint32_t written = 0;
    EXPECT_EQ(ZuvoSoundDecodeTrackPacket(dec, p, bytes, out.data(), uint32_t(out.size()), 16, &written), ZUVO_SOUND_OK);
    for (uint32_t i = 0; i + 4 <= written; i += 4) pcm.push_back(ZuvoLoad32(out.data() + i));
  }
  ZuvoSoundDecoderClose(dec);
  ZuvoClose(v);
  return pcm;
}

std::vector<uint32_t> without_silence(const std::vector<uint32_t> &pcm) {
  std::vector<uint32_t> kept;
  for (uint32_t s : pcm)
    if (s != 0) kept.push_back(s);
  return kept;
}

}  // namespace

TEST(PlayerProgram, PlaysSoundOnTheDiskAudioDriver) {
  std::string movie = make_movie(20);
  std::vector<uint32_t> want = without_silence(decoded_sound(movie));
  ASSERT_GT(want.size(), 20000u);

  // Both outputs play the movie's sound to its last sample before the player moves on.
  for (const char *output : {"/Z", ""}) {
    std::string raw = ::testing::TempDir() + "/sound_e2e_" + std::to_string(getpid()) + ".raw";
    std::remove(raw.c_str());
    std::string command = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + raw + " " +
                          ZUVOPLAY_PATH + " " + output + " " + movie + " > /dev/null 2>&1";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    std::ifstream in(raw, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<uint32_t> got;
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) got.push_back(ZuvoLoad32(bytes.data() + i));
    got = without_silence(got);
    // The decoded samples, in order, from the first one the device played.
    size_t start = 0;
    while (start < got.size() && got[start] != want[0]) start++;
    ASSERT_LT(start, got.size()) << "output " << output << ": the sound never started";
    size_t same = 0;
    while (same < want.size() && start + same < got.size() && got[start + same] == want[same]) same++;
    EXPECT_EQ(same, want.size()) << "output " << output << ": first difference at sample " << same;
    EXPECT_TRUE(same == want.size() || start + same == got.size())
        << "output " << output << ": a wrong sample at " << same;
  }
}
