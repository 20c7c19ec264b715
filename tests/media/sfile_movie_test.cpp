// Sound sources over movies: Vantor tracks (plain and DPCM), Zuvo tracks made by our
// compressor and AVI sound streams, each against what its own reader gives; track choice,
// the frame cut and the last frame's sound; Vantor and Zuvo movies appended to a program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "decoder/zuvo_playback.h"
#include "media/zuvo/zuvo_input.h"
#include "tests/avi/avi_movie_writer.h"
#include "tests/media/sfile_test_util.h"
#include "tests/support/program_files.h"
#include "tests/support/vant_writer.h"
#include "tests/support/zuvo_movie_maker.h"
#include "vantor/vantor.h"

using namespace sfiletest;

namespace {

std::vector<std::string> errors;
int Record(const char *text, int kind) {
  if (kind == 2) errors.push_back(text);
  return 0;
}

// A Vantor movie of 10 frames at 66 ms: 8-bit mono plain sound on track 0 (727 or 728 bytes a
// frame, as 11,025 Hz gives), DPCM-coded 8-bit mono on track 2.
vanttest::Movie SoundMovie(std::vector<uint8_t> *plain, std::vector<uint8_t> *dpcm) {
  std::mt19937 rng(5);
  vanttest::Movie m;
  m.frame_rate = 66;
  m.track_formats[0] = 11025;
  m.track_formats[2] = 22050 | VANT_FORMAT_COMPRESSED;
  for (uint32_t k = 0; k < 10; ++k) {
    vanttest::Frame f;
    f.runs = {vanttest::Solid(0, uint8_t(k))};
    std::vector<uint8_t> p(727 + (k % 3 == 0));
    for (auto &x : p) x = uint8_t(rng());
    f.sound[0] = p;
    plain->insert(plain->end(), p.begin(), p.end());
    std::vector<uint8_t> pcm(300);
    uint8_t level = 128;
    for (auto &x : pcm) x = level = uint8_t(level + rng() % 5);
    f.sound[2] = vanttest::CompressedChunk(uint32_t(pcm.size()), vanttest::DpcmStream(pcm, false, false));
    dpcm->insert(dpcm->end(), pcm.begin(), pcm.end());
    m.frames.push_back(f);
  }
  return m;
}

class SFileMovie : public testing::Test {
 protected:
  void SetUp() override {
    errors.clear();
    setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
  }
  zuvotest::TempDir dir_{"sfilemovie"};
};

TEST_F(SFileMovie, VantorTracks) {
  std::vector<uint8_t> plain, dpcm;
  vanttest::Movie m = SoundMovie(&plain, &dpcm);
  std::string path = dir_.file("v.vrx");
  ASSERT_TRUE(zuvotest::WriteFile(path, vanttest::WriteMovie(m).file));
  // The first track with sound; every frame's sound, the last included.
  SFile *s = Open(dir_.file("v"));
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->name, path.c_str());
  EXPECT_STREQ(s->type_name, "Vantor");
  EXPECT_EQ(s->kind, uint32_t(SFILE_KIND_VANTOR));
  EXPECT_EQ(s->source_rate, 11025u);
  EXPECT_EQ(s->source_bits, 8u);
  EXPECT_EQ(s->source_channels, 1u);
  EXPECT_EQ(ReadAll(s, 333), plain);
  SFileReset(s);
  EXPECT_EQ(ReadAll(s, 64), plain);
  SFileClose(s);
  // A named track: the DPCM one, as the decoder gives it; no type name.
  s = Open(path, 0, 0, 0, 0, 0, 3);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->type_name, "");
  EXPECT_EQ(s->source_rate, 22050u);
  EXPECT_EQ(ReadAll(s), dpcm);
  SFileClose(s);
  // A track without sound, and a movie without any.
  EXPECT_EQ(Open(path, 0, 0, 0, 0, 0, 2, 0, Record), nullptr);
  m.track_formats = {};
  std::string silent = dir_.file("silent.vrx");
  ASSERT_TRUE(zuvotest::WriteFile(silent, vanttest::WriteMovie(m).file));
  EXPECT_EQ(Open(silent, 0, 0, 0, 0, 0, 0, 0, Record), nullptr);
  EXPECT_EQ(errors, (std::vector<std::string>{"No sound found in the specified Vantor track.",
                                              "No sound found in the Vantor file."}));
}

TEST_F(SFileMovie, VantorFrameCut) {
  std::vector<uint8_t> plain, dpcm;
  std::string path = dir_.file("v.vrx");
  ASSERT_TRUE(zuvotest::WriteFile(path, vanttest::WriteMovie(SoundMovie(&plain, &dpcm)).file));
  struct Case {
    int32_t start, end;
    size_t skip;     // bytes of the track left out at the start
    uint64_t total;  // the cut length (0: the estimate, read to the last frame)
  };
  const Case cases[] = {
      {-1, 0, 0, 0},                 // frame 1 skips nothing
      {-3, 0, 1455, 0},              // two frames of 66 ms: 132 ms
      {0, -10, 0, 7276},             // ten frames end after 660 ms
      {-2, -4, 727, 2182},           // 66 ms to 264 ms
      {100, 150, 1102, 551},         // milliseconds still count as such
  };
  for (const Case &c : cases) {
    SFile *s = Open(path, 0, 0, 0, c.start, c.end);
    ASSERT_NE(s, nullptr);
    std::vector<uint8_t> got = ReadAll(s, 200);
    size_t length = std::min(c.total ? size_t(c.total) : plain.size(), plain.size() - c.skip);
    if (c.total) {
      EXPECT_EQ(s->total, c.total) << c.start << " " << c.end;
    }
    EXPECT_EQ(got, std::vector<uint8_t>(plain.begin() + c.skip, plain.begin() + c.skip + length))
        << c.start << " " << c.end;
    SFileClose(s);
  }
}

// Every frame's sound of a track as the extraction calls give it.
std::vector<uint8_t> Extract(const std::string &path, uint32_t track) {
  ZuvoSelectSoundTracks(0, nullptr);
  ZuvoVideo *v = ZuvoOpen(path.c_str(), ZUVO_OPEN_NO_IO_THREAD | ZUVO_OPEN_SELECT_TRACKS);
  if (!v) return {};
  ZuvoSetVideoDecoding(v, 0);
  ZuvoExtractTrack *t = ZuvoExtractOpen(v, track);
  std::vector<uint8_t> out, buf(t ? t->buffer_size : 0);
  for (uint32_t k = 0; t && k < v->frame_count; ++k) {
    uint32_t n = ZuvoExtractFrameSound(t, buf.data(), t->buffer_size);
    out.insert(out.end(), buf.begin(), buf.begin() + n);
    ZuvoAdvanceFrame(v);
  }
  ZuvoExtractClose(t);
  ZuvoClose(v);
  return out;
}

TEST_F(SFileMovie, ZuvoTracks) {
  ZuvoTestMovie movie;
  movie.frames = 25;
  movie.tracks = {{1, 22050, 16, 2, 40}, {2, 11025, 8, 1, 120}};
  std::string path = dir_.file("m.zuv");
  std::string error;
  ASSERT_TRUE(ZuvoMakeTestMovie(path, movie, &error)) << error;
  for (uint32_t track : {0u, 1u}) {
    std::vector<uint8_t> expected = Extract(path, track);
    ASSERT_FALSE(expected.empty());
    SFile *s = Open(dir_.file("m"), 0, 0, 0, 0, 0, track);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->name, path.c_str());
    EXPECT_STREQ(s->type_name, "");
    EXPECT_EQ(s->kind, uint32_t(SFILE_KIND_ZUVO));
    EXPECT_EQ(s->source_rate, movie.tracks[track].rate);
    EXPECT_EQ(s->source_bits, movie.tracks[track].bits);
    EXPECT_EQ(s->source_channels, movie.tracks[track].channels);
    // 2.5 seconds of sound at the movie's 10 frames per second.
    EXPECT_EQ(s->total, uint64_t(s->source_rate) * s->source_bytes_per_frame * 25 / 10 & ~3ull);
    EXPECT_EQ(ReadAll(s, 1000), expected) << track;
    SFileReset(s);
    EXPECT_EQ(ReadAll(s, 4096), expected) << track;
    SFileClose(s);
  }
  // A frame cut: frames 6 to 15 are one second from 0.5 s on.
  SFile *s = Open(path, 0, 0, 0, -6, -15, 0);
  ASSERT_NE(s, nullptr);
  std::vector<uint8_t> expected = Extract(path, 0);
  EXPECT_EQ(ReadAll(s), std::vector<uint8_t>(expected.begin() + 11025 * 4, expected.begin() + 11025 * 4 + 22050 * 4));
  SFileClose(s);
  EXPECT_EQ(Open(path, 0, 0, 0, 0, 0, 2, 0, Record), nullptr);
  EXPECT_EQ(errors, (std::vector<std::string>{"No sound found in the Zuvo file."}));
}

// A damaged header claiming a gigabyte of decoded sound for one packet of a track: the track's
// frame block would need that much memory, so the open fails as for a movie without sound.
TEST_F(SFileMovie, ZuvoTrackClaimingAGigabyteAFrameIsRefused) {
  ZuvoTestMovie movie;
  movie.frames = 5;
  movie.tracks = {{1, 22050, 16, 2, 40}};
  const std::string path = dir_.file("m.zuv");
  ASSERT_TRUE(ZuvoMakeTestMovie(path, movie));
  std::vector<uint8_t> file = zuvotest::ReadFile(path);
  ASSERT_GT(file.size(), 48u);
  // The track's largest decoded count is the first word after the 44-byte header.
  for (uint32_t claim : {0x10000000u + 4, 0x40000000u, 0xFFFFFFFFu}) {
    for (int k = 0; k < 4; ++k) file[44 + k] = uint8_t(claim >> (8 * k));
    ASSERT_TRUE(zuvotest::WriteFile(path, file));
    errors.clear();
    EXPECT_EQ(Open(path, 0, 0, 0, 0, 0, 0, 0, Record), nullptr) << claim;
    EXPECT_EQ(errors, (std::vector<std::string>{"No sound found in the Zuvo file."})) << claim;
  }
}

// A Windows program file whose string table block 2 carries the offset of the movie appended
// to it (with_offset false: a program without one).
std::vector<uint8_t> ProgramWith(const std::vector<uint8_t> &movie, bool with_offset) {
  auto build = [&](uint64_t at) {
    char text[16];
    std::snprintf(text, sizeof text, ":%010llu", static_cast<unsigned long long>(at));
    std::u16string offset(text, text + std::strlen(text));
    return PeProgram({{2, {u"~~~", with_offset ? u"x" + offset : u"none"}}});
  };
  std::vector<uint8_t> program = build(build(0).size());
  program.insert(program.end(), movie.begin(), movie.end());
  return program;
}

TEST_F(SFileMovie, MoviesAppendedToAProgram) {
  std::vector<uint8_t> plain, dpcm;
  const std::vector<uint8_t> vantor = vanttest::WriteMovie(SoundMovie(&plain, &dpcm)).file;
  ZuvoTestMovie movie;
  movie.frames = 8;
  movie.tracks = {{4, 11025, 16, 1, 40}};
  const std::string zuvo_path = dir_.file("alone.zuv");
  ASSERT_TRUE(ZuvoMakeTestMovie(zuvo_path, movie));
  const std::vector<uint8_t> zuvo = zuvotest::ReadFile(zuvo_path), extracted = Extract(zuvo_path, 0);
  ASSERT_FALSE(extracted.empty());
  struct Case {
    const char *leaf;
    const std::vector<uint8_t> &movie, &sound;
    uint32_t kind;
  } cases[] = {
      {"player.exe", vantor, plain, SFILE_KIND_VANTOR},
      {"saver.SCR", zuvo, extracted, SFILE_KIND_ZUVO},
      {"program", zuvo, extracted, SFILE_KIND_ZUVO},  // known by its content
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.leaf);
    const std::string path = dir_.file(c.leaf);
    ASSERT_TRUE(zuvotest::WriteFile(path, ProgramWith(c.movie, true)));
    SFile *s = Open(path);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->name, path.c_str());
    EXPECT_EQ(s->kind, c.kind);
    EXPECT_GE(s->program_file, 0);
    EXPECT_EQ(ReadAll(s, 500), c.sound);
    SFileReset(s);
    EXPECT_EQ(ReadAll(s), c.sound);
    SFileClose(s);
  }
  // The track choice holds for appended movies too; a program without an offset is nothing.
  const std::string player = dir_.file("player.exe");
  EXPECT_EQ(Open(player, 0, 0, 0, 0, 0, 2, 0, Record), nullptr);
  ASSERT_TRUE(zuvotest::WriteFile(dir_.file("bare.exe"), ProgramWith(vantor, false)));
  EXPECT_EQ(Open(dir_.file("bare.exe"), 0, 0, 0, 0, 0, 0, 0, Record), nullptr);
  EXPECT_EQ(errors, (std::vector<std::string>{"No sound found in the specified Vantor track.",
                                              "Error opening the audio input file."}));
}

uint8_t SoundByte(uint64_t k) { return uint8_t(k * 7 + (k >> 9)); }

TEST_F(SFileMovie, AviSoundStreams) {
  avi_test::MovieSpec spec;
  spec.frames = 30;
  spec.sound_rate = 22050;
  std::string path = dir_.file("a.avi");
  bool compressed = false;
  int64_t sound = avi_test::write_movie(
      path, spec, [](uint32_t, avi_test::MovieFrame *f) { f->pixels.assign(16 * 8 * 3, 9); }, SoundByte,
      &compressed);
  ASSERT_GT(sound, 0);
  SFile *s = Open(dir_.file("a"));
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->type_name, "AVI");
  EXPECT_EQ(s->kind, uint32_t(SFILE_KIND_AVI));
  EXPECT_EQ(s->source_rate, 22050u);
  EXPECT_EQ(s->total, uint64_t(sound));
  std::vector<uint8_t> got = ReadAll(s, 5000);
  ASSERT_EQ(got.size(), size_t(sound));
  for (size_t k = 0; k < got.size(); ++k) ASSERT_EQ(got[k], SoundByte(k)) << k;
  SFileClose(s);
  // Frames of the video stream cut the sound: frames 4 to 6 at 15 frames per second.
  s = Open(path, 0, 0, 0, -4, -6);
  ASSERT_NE(s, nullptr);
  got = ReadAll(s);
  const uint32_t period = 100000 / 15;  // 6666
  const size_t skip = size_t(22050ull * (3 * period / 100) / 1000) * 4;
  const size_t length = size_t(22050ull * (6 * period / 100 - 3 * period / 100) / 1000) * 4;
  ASSERT_EQ(got.size(), length);
  for (size_t k = 0; k < got.size(); ++k) ASSERT_EQ(got[k], SoundByte(skip + k)) << k;
  SFileReset(s);
  EXPECT_EQ(ReadAll(s, 999), got);
  SFileClose(s);
  // No sound stream at that index.
  EXPECT_EQ(Open(path, 0, 0, 0, 0, 0, 1), nullptr);
}

}  // namespace
