// Sound track mixing: the track plan by id, byte-for-byte copies of the video and of kept
// tracks for every version, movies inside larger files, the delay, the new sound against the
// caller's samples, cancelling and every failure path, on movies made by our compressor and by
// the test writers.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "compressor/zuvomake.h"
#include "decoder/zuvo_format.h"
#include "decoder/zuvo_playback.h"
#include "media/zuvo/zuvo_input.h"
#include "tests/support/watchdog.h"
#include "tests/support/zuvo_container_writer.h"
#include "tests/support/zuvo_movie_maker.h"
#include "tests/support/zuvo_plane_writer.h"
#include "tests/support/zuvo_test_files.h"

namespace {

// The container of a Zuvo file as a reader finds it.
struct Movie {
  ZuvoFileHeader h{};
  std::vector<uint32_t> largest, formats, ids, index;
  std::vector<std::vector<std::vector<uint8_t>>> packets;  // per frame, per track, from P on
  std::vector<std::vector<uint8_t>> video;                 // per frame: the record after the packets
};
Movie Parse(const std::vector<uint8_t> &f) {
  Movie m;
  EXPECT_GE(f.size(), 44u);
  if (f.size() < 44) return m;
  ZuvoHeaderLoad(&m.h, f.data());
  uint32_t T = m.h.track_count;
  size_t at = 44;
  auto word = [&](size_t p) { return p + 4 <= f.size() ? ZuvoLoad32(&f[p]) : 0u; };
  for (uint32_t t = 0; t < T; t++) m.largest.push_back(word(at + 4 * t));
  for (uint32_t t = 0; t < T; t++) m.formats.push_back(word(at + 4 * (T + t)));
  for (uint32_t t = 0; t < T; t++) m.ids.push_back(word(at + 4 * (2 * T + t)));
  at += 12 * T;
  for (uint32_t i = 0; i <= m.h.index_size; i++) m.index.push_back(word(at + 4 * i));
  for (uint32_t k = 0; k < m.h.frames_written; k++) {
    uint32_t a = ZUVO_INDEX_OFFSET(m.index[k]), b = ZUVO_INDEX_OFFSET(m.index[k + 1]);
    EXPECT_LE(a, b);
    EXPECT_LE(b, f.size());
    if (a > b || b > f.size()) break;
    std::vector<std::vector<uint8_t>> ps;
    uint32_t pos = a;
    for (uint32_t t = 0; t < T; t++) {
      uint32_t p = word(pos);
      ps.emplace_back(f.begin() + pos, f.begin() + std::min<size_t>(b, pos + 4 + size_t(p)));
      pos += 4 + p;
    }
    m.packets.push_back(ps);
    m.video.emplace_back(f.begin() + std::min(pos, b), f.begin() + b);
  }
  return m;
}

// A tone the caller hands in, from sample 0 on.
struct ToneSource {
  uint32_t id, rate, channels;
  uint64_t next = 0;
};
uint32_t ReadTone(void *, void *user, void *buffer, uint32_t bytes) {
  ToneSource *s = static_cast<ToneSource *>(user);
  uint32_t n = bytes / (2 * s->channels);
  std::vector<int16_t> pcm = ZuvoTestTone(s->id, s->rate, s->channels, s->next, n);
  memcpy(buffer, pcm.data(), pcm.size() * 2);
  s->next += n;
  return uint32_t(pcm.size() * 2);
}

// Every message of the status callback, and an answer for progress calls.
struct Calls {
  std::vector<std::string> errors;
  uint32_t progress = 0;
  int answer = 0;
  std::function<void(const ZuvoMixProgress *)> on_progress;
};
Calls *calls = nullptr;
int Status(uint32_t type, ZuvoMakeState *who, const char *text) {
  if (!calls) return 0;
  const ZuvoMixProgress *p = reinterpret_cast<const ZuvoMixProgress *>(who);
  if (type == ZUVO_STATUS_ERROR) {
    calls->errors.push_back(text);
    return 0;
  }
  calls->progress++;
  EXPECT_STREQ(text, "");
  if (calls->on_progress) calls->on_progress(p);
  return calls->answer;
}

// The sound of track t of a movie file, decoded frame by frame (16-bit samples).
std::vector<int16_t> DecodedSound(const std::string &path, uint32_t t) {
  std::vector<int16_t> pcm;
  ZuvoVideo *v = ZuvoOpen(path.c_str(), ZUVO_OPEN_NO_IO_THREAD);
  EXPECT_NE(v, nullptr) << ZuvoGetLastError();
  if (!v) return pcm;
  ZuvoExtractTrack *x = ZuvoExtractOpen(v, t);
  EXPECT_NE(x, nullptr);
  for (uint32_t k = 1; x && k <= v->frame_count; k++) {
    std::vector<uint8_t> buf(x->buffer_size * 2 + 4);
    uint32_t n = ZuvoExtractFrameSound(x, buf.data(), uint32_t(buf.size()));
    if (x->bits == 16) {
      for (uint32_t i = 0; i + 1 < n; i += 2) pcm.push_back(int16_t(buf[i] | buf[i + 1] << 8));
    } else {
      for (uint32_t i = 0; i < n; i++) pcm.push_back(int16_t((int(buf[i]) - 128) << 8));
    }
    ZuvoAdvanceFrame(v);
  }
  ZuvoExtractClose(x);
  ZuvoClose(v);
  return pcm;
}

class ZuvoMixTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zuvomix_testXXXXXX";
    dir = mkdtemp(tmpl);
    in = dir + "/in.zuv";
    out = dir + "/out.zuv";
    tmp = out + ".tmp";
    calls = &log;
    ZuvoMakeSetMaxCPUs(1);
  }
  void TearDown() override {
    calls = nullptr;
    std::string cmd = "chmod -R u+w '" + dir + "'; rm -rf '" + dir + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
  }
  // A movie made by our compressor, with the given track ids (16-bit stereo and 8-bit mono
  // alternately).
  void MakeInput(const std::vector<uint32_t> &ids, uint32_t frames = 20, uint32_t key_interval = 5) {
    ZuvoTestMovie m;
    m.frames = frames;
    m.key_interval = key_interval;
    for (size_t i = 0; i < ids.size(); i++)
      m.tracks.push_back(i % 2 ? ZuvoTestTrack{ids[i], 8000, 8, 1, 130} : ZuvoTestTrack{ids[i], 11025, 16, 2, 40});
    std::string error;
    ASSERT_TRUE(ZuvoMakeTestMovie(in, m, &error)) << error;
  }
  uint32_t Mix(std::vector<ZuvoTrackDesc> &desc, uint32_t num = 0, uint32_t den = 0, int32_t delay = 0,
               const std::string &from = "", uint64_t offset = 0) {
    return ZuvoMix((from.empty() ? in : from).c_str(), out.c_str(), offset, num, den, delay, uint32_t(desc.size()),
                   desc.data(), Status);
  }
  Calls log;
  std::string dir, in, out, tmp;
};

TEST_F(ZuvoMixTest, TracksAreKeptReplacedRemovedAndAddedById) {
  ToneSource tone{7, 22050, 1};
  struct Want {
    uint32_t id;
    int copied_from;  // input track, or -1 for a new track
  };
  struct Desc {
    uint32_t id;
    bool read;
  };
  struct Case {
    const char *name;
    std::vector<uint32_t> input;
    std::vector<Desc> desc;
    std::vector<Want> want;
  } cases[] = {
      {"remove 2, add 7", {1, 2}, {{2, false}, {7, true}}, {{1, 0}, {7, -1}}},
      {"replace 1", {1, 2}, {{1, true}}, {{1, -1}, {2, 1}}},
      {"remove both", {1, 2}, {{2, false}, {1, false}}, {}},
      {"add two to a silent movie", {}, {{5, true}, {6, true}}, {{5, -1}, {6, -1}}},
      {"one description for one of two equal ids", {3, 3}, {{3, true}}, {{3, -1}, {3, 1}}},
      {"two descriptions for two equal ids", {3, 3}, {{3, false}, {3, true}}, {{3, -1}}},
      {"a removal of nothing is ignored", {1}, {{9, false}}, {{1, 0}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    MakeInput(c.input);
    std::vector<ZuvoTrackDesc> desc;
    for (const Desc &d : c.desc)
      desc.push_back({d.id, 22050, 16, 1, 50, &tone, d.read ? ReadTone : nullptr});
    tone.next = 0;
    uint32_t size = Mix(desc);
    EXPECT_TRUE(log.errors.empty()) << log.errors[0];
    std::vector<uint8_t> bytes = ReadAll(out);
    EXPECT_EQ(size, bytes.size());
    EXPECT_FALSE(Exists(tmp));
    for (const ZuvoTrackDesc &d : desc) EXPECT_EQ(d.rate, 0u);  // used or passed over
    Movie a = Parse(ReadAll(in)), b = Parse(bytes);
    ASSERT_EQ(b.h.track_count, c.want.size());
    ASSERT_EQ(b.ids.size(), c.want.size());
    ASSERT_EQ(b.packets.size(), a.packets.size());
    for (size_t j = 0; j < c.want.size(); j++) {
      EXPECT_EQ(b.ids[j], c.want[j].id);
      int from = c.want[j].copied_from;
      if (from >= 0) {
        EXPECT_EQ(b.formats[j], a.formats[from]);
        EXPECT_EQ(b.largest[j], a.largest[from]);
        for (size_t k = 0; k < a.packets.size(); k++) ASSERT_EQ(b.packets[k][j], a.packets[k][from]) << k;
      } else {
        EXPECT_EQ(b.formats[j], 22050u | ZUVO_TRACK_16BIT | ZUVO_TRACK_DCT);
        EXPECT_GT(b.largest[j], 0u);
      }
    }
    for (size_t k = 0; k < a.packets.size(); k++) EXPECT_EQ(b.video[k], a.video[k]) << k;
    log.errors.clear();
  }
}

TEST_F(ZuvoMixTest, ADescriptionThatMatchesNothingCopiesTheInputByteForByte) {
  MakeInput({1, 2});
  std::vector<uint8_t> input = ReadAll(in);
  struct Case {
    uint32_t num, den;
  } cases[] = {{0, 0}, {25, 2}, {30, 0}, {0, 7}};
  for (const Case &c : cases) {
    std::vector<ZuvoTrackDesc> desc = {{9, 11025, 16, 1, 40, nullptr, nullptr}};
    EXPECT_EQ(Mix(desc, c.num, c.den), input.size());
    std::vector<uint8_t> output = ReadAll(out);
    std::vector<uint8_t> want = input;
    if (c.num && c.den) {  // only a rate with both parts replaces the movie's, unreduced
      ZuvoStore32(&want[28], c.num);
      ZuvoStore32(&want[32], c.den);
    }
    EXPECT_EQ(output, want) << c.num << "/" << c.den;
  }
  EXPECT_TRUE(log.errors.empty());
}

// Frames of every version made by the test writers, with scaled blocks of sub-types that take
// no data in the Y plane and the first chroma plane; the planes decode to the fills around them.
TEST_F(ZuvoMixTest, VideoBytesKeyBitsAndVersionStayForEveryVersion) {
  const int subs[] = {0, 2, 4, 7, 10, 11, 15};
  struct Case {
    char version;
    uint32_t flags;
  } cases[] = {{'f', 0}, {'g', ZUVO_HDR_ALPHA}, {'h', 0}, {'i', ZUVO_HDR_ALPHA}, {'i', ZUVO_HDR_GREY}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(1, c.version) + " flags " + std::to_string(c.flags));
    bool old = c.version != 'i';
    ZuvoFixture fx;
    fx.version = c.version;
    fx.width = fx.height = 32;
    fx.flags = c.flags;
    fx.tracks = {{ZuvoSoundFormatWord(8000, 1, 16, 1), 1}};
    std::vector<uint8_t> alpha;
    for (size_t k = 0; k < std::size(subs); k++) {
      // the namesake block's data, which a scaled block of that sub-type does not take
      zuvotest::Block inner = subs[k] == 2   ? zuvotest::Motion(1, 1)
                              : subs[k] == 4 ? zuvotest::Residue(1, 0, {})
                              : subs[k] == 7 ? zuvotest::ResidueDct(0, 1, 5, 2)
                                             : zuvotest::Skip();
      inner.type = subs[k];
      int a = 20 + int(k), b = 60 + int(k), v = 150 + int(k);
      zuvotest::PlaneSpec y = zuvotest::UniformPlane(32, 32, zuvotest::Fill(b), !old);
      y.rows[0] = {zuvotest::Scaled(inner), zuvotest::Fill(a), zuvotest::Fill(a)};
      y.rows[1] = {zuvotest::ScaledOdd(), zuvotest::Fill(a), zuvotest::Fill(a)};
      zuvotest::PlaneSpec u = zuvotest::UniformPlane(16, 16, zuvotest::Skip(), !old);
      u.rows[0] = {zuvotest::Scaled(inner)};
      u.rows[1] = {zuvotest::ScaledOdd()};
      zuvotest::PlaneSpec w = zuvotest::UniformPlane(16, 16, zuvotest::Fill(v), !old);
      ZuvoFixtureFrame f;
      f.key = k % 3 == 0;
      f.y = zuvotest::WritePlane(y);
      f.chroma = zuvotest::WritePlane(u);
      std::vector<uint8_t> second = zuvotest::WritePlane(w);
      f.chroma.insert(f.chroma.end(), second.begin(), second.end());
      if (c.flags & ZUVO_HDR_ALPHA) f.alpha = zuvotest::WritePlane(zuvotest::UniformPlane(32, 32, zuvotest::Fill(a), !old));
      ZuvoFixturePacket p;
      p.decoded = 100 + uint32_t(k);
      p.frames.assign(8 + k * 4, uint8_t(k));
      f.packets.push_back(p);
      fx.frames.push_back(f);
    }
    WriteAll(in, ZuvoWriteContainer(fx));
    ToneSource tone{2, 8000, 1};
    std::vector<ZuvoTrackDesc> desc = {{1, 8000, 16, 1, 40, &tone, ReadTone}, {9, 8000, 8, 1, 140, &tone, ReadTone}};
    ASSERT_GT(Mix(desc, 10, 1), 0u);
    ASSERT_TRUE(log.errors.empty()) << log.errors[0];
    std::vector<uint8_t> bytes = ReadAll(out);
    Movie a = Parse(ReadAll(in)), b = Parse(bytes);
    EXPECT_EQ(b.h.signature, a.h.signature);
    EXPECT_EQ(b.h.flags, a.h.flags);
    EXPECT_EQ(b.h.track_count, 2u);
    ASSERT_EQ(b.video.size(), a.video.size());
    for (size_t k = 0; k < a.video.size(); k++) {
      EXPECT_EQ(b.video[k], a.video[k]) << k;
      EXPECT_EQ(b.index[k] & 1, a.index[k] & 1) << k;
      EXPECT_GE(b.packets[k][0].size(), 4u);
    }
    // The copies decode to the fills around the scaled blocks, in the Y plane and in the
    // chroma plane behind the one that holds them.
    ZuvoVideo *v = ZuvoOpen(out.c_str(), ZUVO_OPEN_NO_IO_THREAD | ZUVO_OPEN_ALPHA);
    ASSERT_NE(v, nullptr) << ZuvoGetLastError();
    for (uint32_t k = 0; k < v->frame_count; k++) {
      ASSERT_EQ(ZuvoDecodeFrame(v), 0);
      const uint8_t *planes = v->planes[v->plane_set];
      EXPECT_EQ(planes[20], 20 + k) << "Y beside the scaled block, frame " << k;
      EXPECT_EQ(planes[31 * v->luma_pitch + 5], 60 + k) << "Y below it";
      if (!(c.flags & ZUVO_HDR_GREY)) {
        const uint8_t *chroma = planes + size_t(v->luma_pitch) * v->luma_height;
        size_t cbytes = size_t(v->chroma_width) * v->chroma_height;
        int filled = 0;
        for (int plane = 0; plane < 2; plane++)
          filled += std::all_of(chroma + plane * cbytes, chroma + (plane + 1) * cbytes,
                                [&](uint8_t x) { return x == 150 + k; });
        EXPECT_EQ(filled, 1) << "second chroma plane, frame " << k;
      }
      if (c.flags & ZUVO_HDR_ALPHA) {
        EXPECT_EQ(v->alpha[v->plane_set][100], 20 + k);
      }
      ZuvoAdvanceFrame(v);
    }
    ZuvoClose(v);
  }
}

TEST_F(ZuvoMixTest, AMovieAtAnOffsetInsideALargerFileIsCopiedToTheStart) {
  MakeInput({4});
  std::vector<uint8_t> movie = ReadAll(in);
  std::vector<uint8_t> larger(1000, 0x5A);
  larger.insert(larger.end(), movie.begin(), movie.end());
  larger.resize(larger.size() + 777, 0xC3);
  std::string big = dir + "/big.bin";
  WriteAll(big, larger);
  std::vector<ZuvoTrackDesc> desc = {{8, 11025, 16, 1, 40, nullptr, nullptr}};
  EXPECT_EQ(Mix(desc, 0, 0, 0, big, 1000), movie.size());
  EXPECT_EQ(ReadAll(out), movie);
  // with a new track the result equals the mix of the plain movie
  ToneSource tone{1, 8000, 1};
  desc = {{4, 8000, 16, 1, 40, &tone, ReadTone}};
  ASSERT_GT(Mix(desc, 0, 0, 0, big, 1000), 0u);
  std::vector<uint8_t> from_big = ReadAll(out);
  tone.next = 0;
  desc = {{4, 8000, 16, 1, 40, &tone, ReadTone}};
  ASSERT_GT(Mix(desc), 0u);
  EXPECT_EQ(from_big, ReadAll(out));
  EXPECT_TRUE(log.errors.empty());
  // an offset beyond the movie's start finds no Zuvo header
  desc = {{8, 11025, 16, 1, 40, nullptr, nullptr}};
  EXPECT_EQ(Mix(desc, 0, 0, 0, big, 1004), 0u);
  EXPECT_EQ(log.errors, std::vector<std::string>{"Input file isn't a Zuvo file."});
}

// Signal to noise ratio in dB of n interleaved samples of got from got_at on against want from
// 0 on.
double SnrDb(const std::vector<int16_t> &want, const std::vector<int16_t> &got, size_t got_at, size_t n) {
  double s = 0, e = 0;
  for (size_t i = 0; i < n; i++) {
    double w = want[i], g = got[got_at + i];
    s += w * w;
    e += (w - g) * (w - g);
  }
  return 10 * std::log10(s / (e + 1));
}

TEST_F(ZuvoMixTest, TheDelayPutsSilenceInFrontOfTheNewSound) {
  MakeInput({}, 30);  // 3 s at 10 frames a second
  struct Case {
    int32_t delay;
    uint32_t silent;  // samples per channel
  } cases[] = {{0, 0}, {1, 0}, {5, 4 * 11025 / 10}, {-500, 11025 / 2}};
  for (const Case &c : cases) {
    ToneSource tone{3, 11025, 2};
    std::vector<ZuvoTrackDesc> desc = {{3, 11025, 16, 2, 100, &tone, ReadTone}};
    ASSERT_GT(Mix(desc, 0, 0, c.delay), 0u);
    std::vector<int16_t> pcm = DecodedSound(out, 0);
    ASSERT_GE(pcm.size(), 2u * (c.silent + 11025));
    // Silence up to a codec frame (512 samples) before the tone, which starts at the delay.
    for (size_t i = 0; i + 2 * 512 < 2 * c.silent; i++) ASSERT_LE(std::abs(pcm[i]), 64) << c.delay << " at " << i;
    std::vector<int16_t> want = ZuvoTestTone(3, 11025, 2, 0, 11025);
    EXPECT_GT(SnrDb(want, pcm, 2 * c.silent, want.size()), 25.0) << c.delay;
  }
}

TEST_F(ZuvoMixTest, TheNewSoundDecodesBackToTheCallersSamples) {
  MakeInput({1, 2}, 30);
  // both codec variants at their finest level, 16- and 8-bit tracks; 3 s of sound each, as
  // close to the samples as the codec comes (the encoder tests hold it above 12 dB)
  struct Case {
    uint32_t rate, bits, channels, quality;
    double snr;
  } cases[] = {{22050, 16, 2, 0, 15.0}, {11025, 8, 1, 100, 15.0}, {44100, 16, 1, 100, 15.0}};
  for (const Case &c : cases) {
    ToneSource tone{6, c.rate, c.channels};
    std::vector<ZuvoTrackDesc> desc = {{2, c.rate, c.bits, c.channels, c.quality, &tone, ReadTone}};
    ASSERT_GT(Mix(desc), 0u);
    std::vector<int16_t> got = DecodedSound(out, 1);
    std::vector<int16_t> want = ZuvoTestTone(6, c.rate, c.channels, 0, 3 * c.rate);
    ASSERT_GE(got.size(), want.size()) << c.rate;  // the track's length, rounded up to 4 bytes
    EXPECT_GT(SnrDb(want, got, 0, want.size()), c.snr) << c.rate << " Hz, " << c.bits << " bits";
  }
}

TEST_F(ZuvoMixTest, ACancelAtFrameZeroDeletesTheTemporaryFileAndKeepsTheOutput) {
  MakeInput({1});
  WriteAll(out, {1, 2, 3});
  ToneSource tone{1, 8000, 1};
  std::vector<ZuvoTrackDesc> desc = {{1, 8000, 16, 1, 40, &tone, ReadTone}};
  log.answer = 1;
  bool temp_seen = false;
  log.on_progress = [&](const ZuvoMixProgress *p) {
    EXPECT_EQ(p->frame, 0u);
    EXPECT_EQ(p->frames, 20u);
    EXPECT_EQ(p->width, 48u);
    EXPECT_EQ(p->height, 32u);
    EXPECT_NE(p->first_track, nullptr);
    temp_seen = Exists(tmp);
  };
  EXPECT_GT(Mix(desc), 0u);
  EXPECT_EQ(log.progress, 1u);
  EXPECT_TRUE(temp_seen);
  EXPECT_FALSE(Exists(tmp));
  EXPECT_EQ(ReadAll(out), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_TRUE(log.errors.empty());
}

TEST_F(ZuvoMixTest, ProgressCountsEveryFrameAndTheBytesBeforeIt) {
  MakeInput({1, 2});
  std::vector<uint32_t> positions;
  log.on_progress = [&](const ZuvoMixProgress *p) {
    EXPECT_EQ(p->frame, positions.size());
    EXPECT_EQ(p->rate_numerator, 25u);
    EXPECT_EQ(p->rate_denominator, 2u);
    EXPECT_EQ(p->first_track, nullptr);
    EXPECT_EQ(p->input_size, ReadAll(in).size());
    positions.push_back(p->bytes_written);
  };
  std::vector<ZuvoTrackDesc> desc = {{1, 8000, 16, 1, 40, nullptr, nullptr}};
  ASSERT_GT(Mix(desc, 25, 2), 0u);
  Movie b = Parse(ReadAll(out));
  ASSERT_EQ(positions.size(), 20u);
  for (size_t k = 0; k < positions.size(); k++) EXPECT_EQ(positions[k], ZUVO_INDEX_OFFSET(b.index[k]));
}

// A record longer than the header's largest-frame value is still copied whole, and the new
// file states its real largest frame.
TEST_F(ZuvoMixTest, ARecordBeyondTheLargestFrameValueIsCopiedWhole) {
  MakeInput({1});
  std::vector<uint8_t> input = ReadAll(in);
  uint32_t largest = ZuvoLoad32(&input[12]);
  ZuvoStore32(&input[12], 16);
  WriteAll(in, input);
  std::vector<ZuvoTrackDesc> desc = {{5, 8000, 16, 1, 40, nullptr, nullptr}};
  EXPECT_EQ(Mix(desc), input.size());
  std::vector<uint8_t> output = ReadAll(out);
  ZuvoStore32(&input[12], largest);
  EXPECT_EQ(output, input);
}

TEST_F(ZuvoMixTest, FailuresLeaveNoTemporaryFileAndTheOutputUntouched) {
  MakeInput({1});
  ToneSource tone{1, 8000, 1};
  std::string long_out = dir + "/" + std::string(251 - dir.size(), 'o');  // 252 characters with ".tmp" too many
  std::string long_in = dir + "/" + std::string(255 - dir.size(), 'i');
  ZuvoFixture zero_rate;
  zero_rate.rate_num = 0;
  zero_rate.frames.push_back({});
  zero_rate.frames[0].y.assign(4, 0);
  WriteAll(dir + "/zero_rate.zuv", ZuvoWriteContainer(zero_rate));
  WriteAll(dir + "/junk.zuv", std::vector<uint8_t>(100, 'Z'));
  struct Case {
    const char *name;
    std::string input, output;
    ZuvoTrackDesc desc;
    uint32_t num, den;
    std::string message;
  } cases[] = {
      {"missing input", dir + "/none.zuv", out, {1, 8000, 16, 1, 40, &tone, ReadTone}, 0, 0,
       "Couldn't open input Zuvo file."},
      {"not a movie", dir + "/junk.zuv", out, {1, 8000, 16, 1, 40, &tone, ReadTone}, 0, 0,
       "Input file isn't a Zuvo file."},
      {"output name too long", in, long_out, {1, 8000, 16, 1, 40, &tone, ReadTone}, 0, 0,
       "The output file name is not valid or too long."},
      {"input name too long", long_in, out, {1, 8000, 16, 1, 40, &tone, ReadTone}, 0, 0,
       "The input file name is not valid or too long."},
      {"zero rate for an added track", dir + "/zero_rate.zuv", out, {1, 8000, 16, 1, 40, &tone, ReadTone}, 0, 0,
       "The frame rate is not valid."},
      {"half an override", dir + "/zero_rate.zuv", out, {1, 8000, 16, 1, 40, &tone, ReadTone}, 5, 0,
       "The frame rate is not valid."},
      {"three channels", in, out, {1, 8000, 16, 3, 40, &tone, ReadTone}, 0, 0,
       "A sound track description is not valid."},
      {"no temporary file in a missing folder", in, dir + "/missing/out.zuv", {1, 8000, 16, 1, 40, &tone, ReadTone},
       0, 0, std::string(1, 'C')},
  };
  WriteAll(out, {9, 9});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    log.errors.clear();
    ZuvoTrackDesc d = c.desc;
    EXPECT_EQ(ZuvoMix(c.input.c_str(), c.output.c_str(), 0, c.num, c.den, 0, 1, &d, Status), 0u);
    ASSERT_EQ(log.errors.size(), 1u);
    if (c.message.size() == 1)
      EXPECT_EQ(log.errors[0].rfind("Couldn't create temporary file.\n\n", 0), 0u) << log.errors[0];
    else
      EXPECT_EQ(log.errors[0], c.message);
    EXPECT_FALSE(Exists(c.output + ".tmp"));
    EXPECT_EQ(d.rate, 8000u);  // nothing was used
  }
  EXPECT_EQ(ReadAll(out), (std::vector<uint8_t>{9, 9}));
  // A removal needs no rate, nor does a track added under a whole override.
  ZuvoTrackDesc removal = {1, 8000, 16, 1, 40, nullptr, nullptr};
  log.errors.clear();
  EXPECT_GT(ZuvoMix((dir + "/zero_rate.zuv").c_str(), out.c_str(), 0, 0, 0, 0, 1, &removal, Status), 0u);
  ZuvoTrackDesc added = {1, 8000, 16, 1, 40, &tone, ReadTone};
  EXPECT_GT(ZuvoMix((dir + "/zero_rate.zuv").c_str(), out.c_str(), 0, 5, 1, 0, 1, &added, Status), 0u);
  EXPECT_TRUE(log.errors.empty());
  // No description: nothing is opened.
  EXPECT_EQ(ZuvoMix((dir + "/none.zuv").c_str(), out.c_str(), 0, 0, 0, 0, 0, nullptr, Status), 0u);
  EXPECT_TRUE(log.errors.empty());
}

// A FIFO without a writer would block the input's open for ever; it and a folder are refused at
// once (the mix runs in a child that is killed when it has not returned in time).
TEST_F(ZuvoMixTest, AnInputThatIsNotARegularFileIsRefusedAtOnce) {
  const std::string fifo = dir + "/fifo.zuv", folder = dir + "/folder.zuv";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  ToneSource tone{1, 8000, 1};
  for (const std::string &name : {fifo, folder}) {
    EXPECT_TRUE(zuvotest::ReturnsWithin(std::chrono::milliseconds(5000), [&] {
      ZuvoTrackDesc d = {1, 8000, 16, 1, 40, &tone, ReadTone};
      return ZuvoMix(name.c_str(), out.c_str(), 0, 0, 0, 0, 1, &d, Status) == 0 &&
             log.errors == std::vector<std::string>{"Couldn't open input Zuvo file."} && !Exists(tmp);
    })) << name;
  }
}

// A damaged rate denominator makes each frame last hours or years: the new sound of one frame
// would be more than a packet may carry, so such a sound track is refused at once (in a child
// killed when it has not returned in time), from the header's rate as from an override; a mix
// that encodes no sound copies the movie whatever its rate.
TEST_F(ZuvoMixTest, NewSoundForAFrameRateTooSlowToCarryItIsRefusedAtOnce) {
  MakeInput({1}, 3);
  std::vector<uint8_t> movie = ReadAll(in);
  ToneSource tone{1, 8000, 1};
  const std::string refusal = "The frame rate is too slow for the new sound (a frame may carry at most 64 MB of it).";
  struct Case {
    const char *name;
    uint32_t header_den, num, den;
    ZuvoTrackDesc desc;
    bool mixes;
  } cases[] = {
      {"replaced, header rate", 0x7FFFFFFF, 0, 0, {1, 8000, 16, 1, 40, &tone, ReadTone}, false},
      {"added, header rate", 65281, 0, 0, {7, 8000, 8, 1, 130, &tone, ReadTone}, false},
      {"replaced, override", 1, 10, 0x7FFFFFFF, {1, 8000, 16, 1, 40, &tone, ReadTone}, false},
      {"added, override", 1, 10, 65281, {7, 8000, 16, 1, 40, &tone, ReadTone}, false},
      {"removed", 0x7FFFFFFF, 0, 0, {1, 8000, 16, 1, 40, nullptr, nullptr}, true},
      {"copied", 65281, 0, 0, {7, 8000, 16, 1, 40, nullptr, nullptr}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ZuvoStore32(&movie[32], c.header_den);
    WriteAll(in, movie);
    EXPECT_TRUE(zuvotest::ReturnsWithin(std::chrono::milliseconds(2000), [&] {
      ZuvoTrackDesc d = c.desc;
      uint32_t size = ZuvoMix(in.c_str(), out.c_str(), 0, c.num, c.den, 0, 1, &d, Status);
      if (c.mixes) return size > 0 && log.errors.empty();
      return size == 0 && log.errors == std::vector<std::string>{refusal} && !Exists(tmp) && !Exists(out);
    }));
  }
}

TEST_F(ZuvoMixTest, AFailedWriteRemovesTheTemporaryFileAndKeepsTheOutput) {
  MakeInput({1}, 40);
  WriteAll(out, {7});
  ToneSource tone{1, 22050, 2};
  std::vector<ZuvoTrackDesc> desc = {{1, 22050, 16, 2, 40, &tone, ReadTone}};
  struct rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = saved;
  limit.rlim_cur = 20000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  uint32_t size = Mix(desc);
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_EQ(size, 0u);
  ASSERT_EQ(log.errors.size(), 1u);
  EXPECT_EQ(log.errors[0], "Zuvo couldn't write the temporary file (the disk may be full).");
  EXPECT_FALSE(Exists(tmp));
  EXPECT_EQ(ReadAll(out), std::vector<uint8_t>{7});
}

// While another writer (here a compressor) holds the output's temporary file, the mix is
// refused and leaves that file alone; the other writer's movie then lands whole.
TEST_F(ZuvoMixTest, AnOutputBeingWrittenElsewhereIsRefused) {
  MakeInput({1});
  ZuvoMakeState *other = ZuvoMake(out.c_str(), 32, 8, 8, 2, 0, 0, 10, 1, 0, nullptr, 2, nullptr);
  ASSERT_NE(other, nullptr);
  std::vector<ZuvoTrackDesc> desc = {{1, 8000, 16, 1, 40, nullptr, nullptr}};
  EXPECT_EQ(Mix(desc), 0u);
  ASSERT_EQ(log.errors.size(), 1u);
  EXPECT_EQ(log.errors[0].rfind("Another program is writing this Zuvo output file", 0), 0u) << log.errors[0];
  EXPECT_TRUE(Exists(tmp));
  std::vector<uint32_t> px(64, 0xFF808080u);
  ZuvoMakePutVideo(other, 500, 2000, 1, px.data());
  ZuvoMakePutVideo(other, 500, 2000, 0, px.data());
  ZuvoMakeClose(other, 0);
  EXPECT_FALSE(Exists(tmp));
  ZuvoVideo *v = ZuvoOpen(out.c_str(), ZUVO_OPEN_NO_IO_THREAD);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->frame_count, 2u);
  ZuvoClose(v);
}

TEST_F(ZuvoMixTest, AFailedMoveIntoPlaceIsReported) {
  MakeInput({1});
  std::vector<ZuvoTrackDesc> desc = {{1, 8000, 16, 1, 40, nullptr, nullptr}};
  // The temporary file disappears while it is written: the move finds nothing to move.
  log.on_progress = [&](const ZuvoMixProgress *p) {
    if (p->frame == 0) unlink(tmp.c_str());
  };
  EXPECT_GT(Mix(desc), 0u);
  EXPECT_EQ(log.errors, std::vector<std::string>{"Zuvo couldn't rename the temporary file."});
  EXPECT_FALSE(Exists(out));
  // An output that cannot be deleted (a folder that holds a file) keeps the new file under
  // the temporary name.
  log.errors.clear();
  log.on_progress = nullptr;
  ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
  WriteAll(out + "/keep", {1});
  EXPECT_GT(Mix(desc), 0u);
  ASSERT_EQ(log.errors.size(), 1u);
  EXPECT_EQ(log.errors[0], "Zuvo couldn't overwrite, '" + out + "', so the new Zuvo file is called: '" + tmp + "'.");
  EXPECT_TRUE(Exists(tmp));
  EXPECT_TRUE(Exists(out + "/keep"));
}

}  // namespace
