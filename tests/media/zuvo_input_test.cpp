// Zuvo movies as conversion input: key-frame search on a fixture index, seeking to every frame
// of movies made by our compressor against decoding them from the start, and sound extraction
// against what playback puts into its sound rings.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "decoder/zuvo_playback.h"
#include "decoder/zuvo_sink.h"
#include "media/zuvo/zuvo_input.h"
#include "tests/support/zuvo_container_writer.h"
#include "tests/support/zuvo_movie_maker.h"
#include "tests/support/zuvo_test_files.h"

namespace {

// A sound output whose tracks keep their decoded sound in the ring: nothing ever plays, so a
// test reads what playback decoded straight from the sinks.
int OpenRingOnly(ZuvoSoundSink *, uint32_t, uint32_t, uint32_t, ZuvoVideo *) { return 1; }
ZuvoTrackOpenFn RingOutput(void *) { return OpenRingOnly; }

// Takes the bytes a sink's ring holds and empties it.
std::vector<uint8_t> TakeRing(ZuvoSoundSink *s) {
  std::vector<uint8_t> out;
  const uint8_t *p = s->read_pos;
  for (uint32_t i = 0; i < s->ring_bytes; i++) {
    out.push_back(*p++);
    if (p >= s->ring_end) p = s->ring_start;
  }
  ZuvoSinkEmpty(s);
  return out;
}

// The current plane set: Y, then both chroma planes.
std::vector<uint8_t> Planes(const ZuvoVideo *v) {
  size_t bytes = size_t(v->luma_pitch) * v->luma_height + 2ull * v->chroma_width * v->chroma_height;
  const uint8_t *p = v->planes[v->plane_set];
  return std::vector<uint8_t>(p, p + bytes);
}

TEST(ZuvoFindKeyFrame, KeyFramesAt1And31And61Of70) {
  ZuvoFixture fx;
  for (uint32_t k = 1; k <= 70; k++) {
    ZuvoFixtureFrame f;
    f.key = k == 1 || k == 31 || k == 61;
    f.y.assign(4, 0);
    fx.frames.push_back(f);
  }
  std::vector<uint8_t> image = ZuvoWriteContainer(fx);
  ZuvoVideo *v = ZuvoOpenMemory(image.data(), image.size(), ZUVO_OPEN_NO_IO_THREAD);
  ASSERT_NE(v, nullptr) << ZuvoGetLastError();
  struct Case {
    uint32_t frame, mode, want;
  } cases[] = {
      {45, ZUVO_KEY_AT_OR_BEFORE, 31},
      {45, ZUVO_KEY_AFTER, 61},
      {45, ZUVO_KEY_NEAREST, 31},  // 14 back against 16 ahead
      {31, ZUVO_KEY_AT_OR_BEFORE, 31},
      {31, ZUVO_KEY_AT_OR_BEFORE | ZUVO_KEY_OTHER, 1},
      {31, ZUVO_KEY_AFTER | ZUVO_KEY_OTHER, 61},
      {46, ZUVO_KEY_NEAREST, 31},  // both 15 away: the backward look comes first
      {70, ZUVO_KEY_AFTER, 0},
      {62, ZUVO_KEY_NEAREST, 61},
      {70, ZUVO_KEY_NEAREST | ZUVO_KEY_OTHER, 61},
      {1, ZUVO_KEY_AT_OR_BEFORE | ZUVO_KEY_OTHER, 0},
      {2, ZUVO_KEY_AT_OR_BEFORE | ZUVO_KEY_OTHER, 1},
      {30, ZUVO_KEY_AT_OR_BEFORE, 1},
      {45, 3, 0},                    // no such direction
      {0, ZUVO_KEY_AT_OR_BEFORE, 0},  // outside the movie
      {71, ZUVO_KEY_AT_OR_BEFORE, 0},
      {4000000000u, ZUVO_KEY_NEAREST, 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ZuvoFindKeyFrame(v, c.frame, c.mode), c.want) << c.frame << " mode " << c.mode;
  EXPECT_EQ(ZuvoFindKeyFrame(nullptr, 45, 0), 0u);
  ZuvoClose(v);
}

// Movies made by our compressor: key intervals 1, 30 and none, without sound and with a 16-bit
// stereo track (id 1) and an 8-bit mono track (id 2) of the other codec variant.
struct MovieCase {
  const char *name;
  uint32_t key_interval;
  bool sound;
};
const MovieCase kMovies[] = {
    {"all_keys", 1, false}, {"keys30", 30, false}, {"no_keys", 0, false},
    {"all_keys_sound", 1, true}, {"keys30_sound", 30, true}, {"no_keys_sound", 0, true},
};

class CompressedMovies : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/zuvo_input_testXXXXXX";
    dir_ = new std::string(mkdtemp(tmpl));
    for (const MovieCase &m : kMovies) {
      ZuvoTestMovie spec;
      spec.frames = 70;
      spec.key_interval = m.key_interval;
      if (m.sound) spec.tracks = {{1, 11025, 16, 2, 40}, {2, 8000, 8, 1, 130}};
      std::string error;
      ASSERT_TRUE(ZuvoMakeTestMovie(Path(m), spec, &error)) << m.name << ": " << error;
    }
  }
  static void TearDownTestSuite() {
    std::string cmd = "rm -rf '" + *dir_ + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
    delete dir_;
  }
  static std::string Path(const MovieCase &m) { return *dir_ + "/" + m.name + ".zuv"; }

  void TearDown() override { ZuvoSoundOutputReset(); }

  // Opens as olmutil does (no I/O thread, the selected tracks); with `sinks`, a sound output
  // is selected and both tracks open into rings.  A small read buffer makes reads go through
  // the read-ahead ring.
  static ZuvoVideo *Open(const MovieCase &m, bool sinks) {
    static const uint32_t ids[2] = {1, 2};
    if (sinks) {
      EXPECT_EQ(ZuvoSelectSoundOutput(RingOutput, nullptr), 1);
    }
    ZuvoSelectSoundTracks(sinks && m.sound ? 2 : 0, ids);
    ZuvoSetReadBufferSize(16384);
    ZuvoVideo *v = ZuvoOpen(Path(m).c_str(), ZUVO_OPEN_NO_IO_THREAD | ZUVO_OPEN_SELECT_TRACKS | ZUVO_OPEN_BUFFER_SIZE);
    EXPECT_NE(v, nullptr) << ZuvoGetLastError();
    return v;
  }

  // Every frame's planes, decoding from the start.
  static std::vector<std::vector<uint8_t>> DecodeAll(const MovieCase &m) {
    std::vector<std::vector<uint8_t>> planes(1);
    ZuvoVideo *v = Open(m, false);
    if (!v) return planes;
    for (uint32_t k = 1; k <= v->frame_count; k++) {
      EXPECT_EQ(v->current_frame, k);
      EXPECT_EQ(ZuvoDecodeFrame(v), 0);
      planes.push_back(Planes(v));
      ZuvoAdvanceFrame(v);
    }
    ZuvoClose(v);
    return planes;
  }

  static std::string *dir_;
};
std::string *CompressedMovies::dir_ = nullptr;

TEST_F(CompressedMovies, SeekingToEveryFrameInRandomOrderGivesTheSequentialPlanes) {
  for (const MovieCase &m : kMovies) {
    std::vector<std::vector<uint8_t>> want = DecodeAll(m);
    ASSERT_EQ(want.size(), 71u) << m.name;
    // Without and with sound tracks open (one second of sound pre-roll), and without pre-roll.
    struct Run {
      bool sinks;
      uint32_t flags;
    } runs[] = {{false, 0}, {true, 0}, {true, ZUVO_GOTO_NO_PREROLL}};
    for (const Run &run : runs) {
      ZuvoVideo *v = Open(m, run.sinks);
      ASSERT_NE(v, nullptr);
      EXPECT_EQ(v->open_track_count, run.sinks && m.sound ? 2u : 0u);
      std::vector<uint32_t> order(70);
      for (uint32_t i = 0; i < 70; i++) order[i] = i + 1;
      std::mt19937 rng(uint32_t(m.key_interval * 7 + run.flags + run.sinks));
      std::shuffle(order.begin(), order.end(), rng);
      // then forward in short steps, each of which decodes on from the frame before
      for (uint32_t k = 1; k <= 70; k += 3) order.push_back(k);
      for (uint32_t k : order) {
        ZuvoGotoFrame(v, k, run.flags);
        ASSERT_EQ(v->current_frame, k) << m.name;
        ASSERT_EQ(ZuvoDecodeFrame(v), 0);
        ASSERT_EQ(Planes(v), want[k]) << m.name << " frame " << k << " sinks " << run.sinks << " flags "
                                      << run.flags;
        EXPECT_EQ(v->decode_pictures, 1u);
        EXPECT_EQ(v->seeking, 0u);
      }
      // A key frame reached with flag 1 decodes nothing before it and still gives its planes.
      for (uint32_t k : {70u, 47u, 24u, 1u}) {
        uint32_t key = ZuvoFindKeyFrame(v, k, ZUVO_KEY_AT_OR_BEFORE);
        ZuvoGotoFrame(v, key, run.flags | ZUVO_GOTO_KEY);
        ASSERT_EQ(v->current_frame, key);
        ASSERT_EQ(ZuvoDecodeFrame(v), 0);
        ASSERT_EQ(Planes(v), want[key]) << m.name << " key " << key;
      }
      ZuvoClose(v);
      ZuvoSoundOutputReset();
    }
  }
}

TEST_F(CompressedMovies, GotoClampsTheFrameAndKeyFlagsDecodeNothingBeforeIt) {
  const MovieCase &m = kMovies[2];  // only frame 1 is a key frame
  ZuvoVideo *v = Open(m, false);
  ASSERT_NE(v, nullptr);
  ZuvoGotoFrame(v, 1000, 0);
  EXPECT_EQ(v->current_frame, 70u);
  EXPECT_EQ(v->frames_decoded, 69u);  // frames 1 to 69, from the key frame on
  ZuvoGotoFrame(v, 0, 0);
  EXPECT_EQ(v->current_frame, 1u);
  EXPECT_EQ(v->frames_decoded, 69u);
  struct Case {
    uint32_t from, to, flags;
  } cases[] = {
      {10, 40, ZUVO_GOTO_KEY},  // ahead: the target is fetched, nothing decoded on the way
      {40, 10, ZUVO_GOTO_KEY},  // behind
      {10, 40, ZUVO_GOTO_KEY | ZUVO_GOTO_NO_PREROLL},
      {40, 10, ZUVO_GOTO_KEY | ZUVO_GOTO_NO_PREROLL},
  };
  for (const Case &c : cases) {
    ZuvoGotoFrame(v, c.from, ZUVO_GOTO_KEY);
    uint32_t decoded = v->frames_decoded;
    ZuvoGotoFrame(v, c.to, c.flags);
    EXPECT_EQ(v->current_frame, c.to);
    EXPECT_EQ(v->frames_decoded, decoded) << c.from << " to " << c.to << " flags " << c.flags;
  }
  ZuvoClose(v);
}

TEST_F(CompressedMovies, WithTracksOpenGotoDecodesOneSecondOfSoundBeforeTheFrame) {
  const MovieCase &m = kMovies[3];  // all key frames, 10 frames a second
  ZuvoVideo *x = Open(m, false);
  ASSERT_NE(x, nullptr);
  ZuvoExtractTrack *t = ZuvoExtractOpen(x, 0);
  ASSERT_NE(t, nullptr);
  uint32_t second = 0;  // the sound of frames 30 to 39
  std::vector<uint8_t> buf(t->buffer_size);
  for (uint32_t k = 30; k < 40; k++) {
    ZuvoGotoFrame(x, k, ZUVO_GOTO_KEY | ZUVO_GOTO_NO_PREROLL);
    second += ZuvoExtractFrameSound(t, buf.data(), uint32_t(buf.size()));
  }
  ZuvoExtractClose(t);
  ZuvoClose(x);
  ASSERT_GT(second, 40000u);

  struct Case {
    uint32_t flags, ring_bytes;
  } cases[] = {{0, second}, {ZUVO_GOTO_NO_PREROLL, 0}};
  for (const Case &c : cases) {
    ZuvoVideo *v = Open(m, true);
    ASSERT_NE(v, nullptr);
    ZuvoSinkEmpty(&v->sinks[0]);
    uint32_t decoded = v->frames_decoded;
    ZuvoGotoFrame(v, 40, c.flags);
    EXPECT_EQ(v->current_frame, 40u);
    EXPECT_EQ(v->sinks[0].ring_bytes, c.ring_bytes) << c.flags;
    EXPECT_EQ(v->frames_decoded - decoded, c.ring_bytes ? 10u : 0u);
    ZuvoClose(v);
    ZuvoSoundOutputReset();
  }
}

TEST_F(CompressedMovies, ExtractedSoundIsWhatPlaybackPutsIntoItsRings) {
  for (const MovieCase &m : kMovies) {
    if (!m.sound) continue;
    // What playback decodes, frame by frame, per track.
    ZuvoVideo *p = Open(m, true);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->open_track_count, 2u);
    std::vector<std::vector<uint8_t>> ring[2];
    for (uint32_t k = 1; k <= p->frame_count; k++) {
      ASSERT_EQ(ZuvoDecodeFrame(p), 0);
      for (int t = 0; t < 2; t++) ring[t].push_back(TakeRing(&p->sinks[t]));
      ZuvoAdvanceFrame(p);
    }
    ZuvoClose(p);
    ZuvoSoundOutputReset();

    // The same frames through extraction, with picture decoding off as a sound source does.
    ZuvoVideo *v = Open(m, false);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(ZuvoSetVideoDecoding(v, 0), 0u);
    ZuvoExtractTrack *tr[2] = {ZuvoExtractOpen(v, 0), ZuvoExtractOpen(v, 1)};
    ASSERT_TRUE(tr[0] && tr[1]);
    EXPECT_EQ(ZuvoTrackId(v, 0), 1u);
    EXPECT_EQ(ZuvoTrackId(v, 1), 2u);
    EXPECT_EQ(tr[0]->rate, 11025u);
    EXPECT_EQ(tr[0]->bits, 16u);
    EXPECT_EQ(tr[0]->channels, 2u);
    EXPECT_EQ(tr[1]->rate, 8000u);
    EXPECT_EQ(tr[1]->bits, 8u);
    EXPECT_EQ(tr[1]->channels, 1u);
    uint64_t total[2] = {0, 0};
    for (uint32_t k = 1; k <= v->frame_count; k++) {
      for (int t = 0; t < 2; t++) {
        std::vector<uint8_t> buf(tr[t]->buffer_size);
        uint32_t n = ZuvoExtractFrameSound(tr[t], buf.data(), uint32_t(buf.size()));
        buf.resize(n);
        std::vector<uint8_t> want = ring[t][k - 1];
        if (tr[t]->bits == 8) {  // the output narrows 16-bit samples to their high byte + 128
          std::vector<uint8_t> narrow;
          for (size_t i = 1; i < want.size(); i += 2) narrow.push_back(uint8_t(want[i] + 128));
          want = narrow;
        }
        ASSERT_EQ(buf, want) << m.name << " track " << t << " frame " << k;
        total[t] += n;
      }
      ZuvoAdvanceFrame(v);
    }
    // 7 seconds of sound at 11025 Hz stereo 16-bit, 8000 Hz mono 8-bit
    EXPECT_EQ(total[0], 7u * 11025 * 4);
    EXPECT_EQ(total[1], 7u * 8000);
    ZuvoExtractClose(tr[0]);
    ZuvoExtractClose(tr[1]);
    ZuvoClose(v);
  }
}

// Damaged sound packets in frame 1 of a movie made by the compressor: the extraction never
// writes past the buffer it is given.
TEST_F(CompressedMovies, DamagedPacketsStayInsideTheCallersBuffer) {
  std::vector<uint8_t> image = ReadAll(Path(kMovies[5]));
  ASSERT_GT(image.size(), 1000u);
  const uint32_t index_at = 44 + 12 * 2;
  const uint32_t first = ZuvoLoad32(&image[index_at]) & ~1u;
  const uint32_t next = ZuvoLoad32(&image[index_at + 4]) & ~1u;
  const uint32_t p0 = ZuvoLoad32(&image[first]);
  ASSERT_GT(p0, 8u);
  struct Case {
    const char *name;
    uint32_t at, value;       // word patched
    uint32_t track, capacity;
    uint32_t most;            // bytes the call may write
  } cases[] = {
      {"decoded count far beyond the frames", first + 4, 0x40000000u, 0, 256, 256},
      {"decoded count beyond the buffer", first + 4, 0x00100000u, 0, 1000, 1000},
      {"packet runs past the record", first, next - first, 0, 1 << 16, 0},
      {"next packet runs past the record", first + 4 + p0, 0x7FFFFFF0u, 1, 1 << 16, 0},
      {"decoded count 0", first + 4, 0, 0, 1 << 16, 0},
      {"no packet", first, 0, 0, 1 << 16, 0},
  };
  for (const Case &c : cases) {
    std::vector<uint8_t> bad = image;
    ZuvoStore32(&bad[c.at], c.value);
    ZuvoVideo *v = ZuvoOpenMemory(bad.data(), bad.size(), ZUVO_OPEN_NO_IO_THREAD);
    ASSERT_NE(v, nullptr) << c.name;
    ZuvoExtractTrack *t = ZuvoExtractOpen(v, c.track);
    ASSERT_NE(t, nullptr);
    std::vector<uint8_t> buf(c.capacity + 64, 0xA5);
    uint32_t n = ZuvoExtractFrameSound(t, buf.data(), c.capacity);
    EXPECT_LE(n, c.most) << c.name;
    for (size_t i = c.capacity; i < buf.size(); i++) ASSERT_EQ(buf[i], 0xA5) << c.name;
    if (c.most == 0) {
      for (size_t i = 0; i < c.capacity; i++) ASSERT_EQ(buf[i], 0xA5) << c.name;
    }
    ZuvoExtractClose(t);
    ZuvoClose(v);
  }
}

TEST(ZuvoExtractOpen, RefusesTracksItCannotDecode) {
  ZuvoFixture fx;
  fx.tracks = {{0x40000000u | 22050, 5}, {0x20000000u | 0x10000000u | 22050, 6}};  // no codec bit; DCT
  ZuvoFixtureFrame f;
  f.y.assign(4, 0);
  fx.frames.push_back(f);
  std::vector<uint8_t> image = ZuvoWriteContainer(fx);
  ZuvoVideo *v = ZuvoOpenMemory(image.data(), image.size(), ZUVO_OPEN_NO_IO_THREAD);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(ZuvoExtractOpen(v, 0), nullptr);
  EXPECT_EQ(ZuvoExtractOpen(v, 2), nullptr);
  EXPECT_EQ(ZuvoExtractOpen(nullptr, 0), nullptr);
  EXPECT_EQ(ZuvoTrackFormat(v, 0), 0x40000000u | 22050);
  EXPECT_EQ(ZuvoTrackFormat(v, 2), 0u);
  EXPECT_EQ(ZuvoTrackFormat(nullptr, 0), 0u);
  EXPECT_EQ(ZuvoTrackId(nullptr, 0), 0u);
  uint32_t memory = v->memory_total;
  ZuvoExtractTrack *t = ZuvoExtractOpen(v, 1);
  ASSERT_NE(t, nullptr);
  EXPECT_GT(v->memory_total, memory);
  uint8_t buf[16];
  memset(buf, 0xA5, sizeof buf);
  EXPECT_EQ(ZuvoExtractFrameSound(t, buf, sizeof buf), 0u);  // the frame has no packet for it
  EXPECT_EQ(buf[0], 0xA5);
  ZuvoExtractClose(t);
  ZuvoExtractClose(nullptr);
  EXPECT_EQ(ZuvoSetVideoDecoding(nullptr, 0), 0u);
  ZuvoClose(v);
}

}  // namespace
