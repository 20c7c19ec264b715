// The compressed sound track writer: WAVE files written into Vantor tracks read back with the
// Vantor library, against the sound source reading the same WAVE; the coding chosen per level,
// lead-in, loop, padding, repeat and the command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "compressor/zuvo_soundenc.h"
#include "media/csfile/cs_chunks.h"
#include "media/csfile/csfile.h"
#include "tests/media/olm_out.h"
#include "tests/media/sfile_test_util.h"
#include "tests/support/vant_writer.h"
#include "vantor/vantor.h"

namespace {

using sfiletest::Wave;

struct CsfDeleter {
  void operator()(CSFile *c) const { CSFileClose(c); }
};
using CsfPtr = std::unique_ptr<CSFile, CsfDeleter>;

// A tone with noise: frames x channels samples of the given width.
std::vector<uint8_t> Tone(uint32_t frames, uint32_t bits, uint32_t channels, uint32_t seed = 1) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> pcm;
  for (uint32_t f = 0; f < frames; f++)
    for (uint32_t c = 0; c < channels; c++) {
      const double t = std::sin(f * 0.02 * (c + 1));
      if (bits == 16) {
        const int32_t v = int32_t(t * 25000) + int32_t(rng() % 3001) - 1500;
        pcm.push_back(uint8_t(v));
        pcm.push_back(uint8_t(v >> 8));
      } else {
        pcm.push_back(uint8_t(128 + int32_t(t * 100) + int32_t(rng() % 21) - 10));
      }
    }
  return pcm;
}

// A folder with the WAVE files of a test.
struct Files {
  zuvotest::TempDir dir{"csfile"};
  std::string wave(const std::vector<uint8_t> &pcm, uint32_t rate, uint32_t bits, uint32_t channels,
                   const std::string &leaf = "in.wav") {
    const std::string name = dir.file(leaf);
    zuvotest::WriteFile(name, Wave(pcm, rate, bits, channels));
    return name;
  }
};

// The chunks of a track, one CSFilePut per frame (contents after the length word; empty when
// no chunk was written), with each chunk's decoded bytes.
struct Track {
  std::vector<std::vector<uint8_t>> chunks;
  std::vector<uint32_t> decoded;
};

Track WriteTrack(CSFile *cs, uint32_t per_frame, uint32_t frames) {
  OlmOut out;
  CSFileSetOutput(cs, out.file());
  std::vector<uint64_t> ends;
  std::vector<uint32_t> decoded;
  for (uint32_t f = 0; f < frames; f++) {
    CSFilePut(cs, per_frame);
    ends.push_back(OLMFileGetPos(out.file()));
    decoded.push_back(cs->chunk_decoded_bytes);
  }
  CSFileSetOutput(cs, nullptr);
  const std::vector<uint8_t> bytes = out.bytes();
  Track t;
  t.decoded = decoded;
  uint64_t at = 0;
  for (uint64_t end : ends) {
    t.chunks.push_back(end > at ? std::vector<uint8_t>(bytes.begin() + long(at) + 4, bytes.begin() + long(end))
                                : std::vector<uint8_t>());
    at = end;
  }
  return t;
}

uint32_t TrackFormat(const CSFile *cs, uint32_t rate, uint32_t bits, uint32_t channels) {
  uint32_t f = rate | VANT_FORMAT_SOUND | (channels == 2 ? VANT_FORMAT_STEREO : 0) | (bits == 16 ? VANT_FORMAT_16BIT : 0);
  if (!cs->plain) f |= VANT_FORMAT_COMPRESSED;
  if (cs->encoder) f |= (cs->encoder->variant_flags & 1) ? VANT_FORMAT_CODEC_DCT : 0x08000000u;
  return f;
}

// The track's sound as the Vantor library reads it back, frame by frame.
std::vector<uint8_t> ReadBack(const Track &t, uint32_t format, std::vector<uint32_t> *per_frame = nullptr) {
  vanttest::Movie m;
  m.track_formats[0] = format;
  for (const auto &c : t.chunks) {
    vanttest::Frame fr;
    fr.runs = {vanttest::Solid(63, 0)};
    if (!c.empty()) fr.sound[0] = c;
    m.frames.push_back(fr);
  }
  const vanttest::Written w = vanttest::WriteMovie(m);
  Vant *v = VantOpenMemory(w.file.data(), w.file.size(), 0, 0);
  EXPECT_NE(v, nullptr) << VantLastError();
  std::vector<uint8_t> all;
  if (!v) return all;
  std::vector<uint8_t> buf(1 << 20);
  for (size_t f = 0; f < t.chunks.size(); f++) {
    const uint32_t n = VantReadTrackSound(v, buf.data(), uint32_t(buf.size()), VANT_TRACK_BIT(0));
    if (per_frame) per_frame->push_back(n);
    all.insert(all.end(), buf.begin(), buf.begin() + n);
    VantAdvanceFrame(v);
  }
  VantClose(v);
  return all;
}

int32_t SampleAt(const std::vector<uint8_t> &pcm, size_t i, uint32_t bits) {
  return bits == 16 ? int16_t(uint16_t(pcm[2 * i] | pcm[2 * i + 1] << 8)) : pcm[i];
}

TEST(CSFile, TracksReadBackAsTheSourceReadsTheWave) {
  struct Case {
    uint32_t level, rate, bits, channels;
    uint32_t out_rate; // asked of the writer and the source (0: the file's)
    bool codec;
  } cases[] = {
      {0, 22050, 16, 2, 0, false},    {0, 11025, 8, 1, 0, false},     {0, 11025, 8, 2, 0, false},
      {0, 22050, 16, 1, 0, false},    {57, 22050, 16, 2, 0, false},   {35, 11025, 8, 1, 0, false},
      {94, 11025, 8, 2, 0, false},    {104, 22050, 8, 1, 0, false},   {104, 11025, 16, 1, 0, false},
      {0, 22050, 16, 2, 11025, false}, {104, 22050, 16, 2, 0, true},  {204, 22050, 16, 1, 0, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << ", " << c.rate << " Hz " << c.bits << "-bit x"
                                    << c.channels << " at " << c.out_rate);
    Files files;
    const std::vector<uint8_t> pcm = Tone(c.rate * 7 / 10, c.bits, c.channels);
    const std::string wav = files.wave(pcm, c.rate, c.bits, c.channels);
    CsfPtr cs(CSFileOpen(wav.c_str(), c.level, 0, 0, 0, 0, c.out_rate, 0, 0, 0, 0, 0, 0, 0, nullptr));
    ASSERT_NE(cs, nullptr);
    ASSERT_EQ(cs->encoder != nullptr, c.codec);
    if (c.codec) {
      EXPECT_EQ(cs->encoder->variant_flags & 1, c.level < 200 ? 1u : 0u);
    }
    const uint32_t rate = c.out_rate ? c.out_rate : c.rate, frame = c.bits / 8 * c.channels;
    const uint32_t per_frame = rate / 15 * frame;
    const Track t = WriteTrack(cs.get(), per_frame, 12);
    std::vector<uint32_t> got_per_frame;
    const std::vector<uint8_t> back = ReadBack(t, TrackFormat(cs.get(), rate, c.bits, c.channels), &got_per_frame);

    SFile *s = sfiletest::Open(wav, c.out_rate);
    ASSERT_NE(s, nullptr);
    std::vector<uint8_t> expected = sfiletest::ReadAll(s);
    SFileClose(s);
    // The track is the sound's length converted and rounded down to whole sample frames; the
    // source may deliver the frame it ended on besides.
    if (!c.codec) {
      EXPECT_EQ(cs->total_decoded_bytes, back.size());
      ASSERT_LE(back.size(), expected.size());
      ASSERT_GE(back.size() + frame, expected.size());
      expected.resize(back.size());
    }
    if (c.codec) { // every chunk gives at least the sound it stands for, and the chunks cover the pass
      for (size_t f = 0; f < got_per_frame.size(); f++) EXPECT_GE(got_per_frame[f], t.decoded[f]) << f;
      EXPECT_GE(cs->total_decoded_bytes + frame, expected.size());
      EXPECT_GE(t.decoded[0], per_frame);
      continue;
    }
    const CSLevel l = CSLevelFor(c.level, c.bits);
    if (c.level % 100 / 10 == 0) {
      EXPECT_TRUE(back == expected);
      continue;
    }
    uint32_t worst = 0;
    for (size_t i = 0; i < back.size() / (c.bits / 8); i++)
      worst = std::max<uint32_t>(worst, uint32_t(std::abs(SampleAt(back, i, c.bits) - SampleAt(expected, i, c.bits))));
    EXPECT_LE(worst, l.limit);
    EXPECT_GT(worst, 0u);
  }
}

TEST(CSFile, RawSourcesGivePlainChunks) {
  Files files;
  const std::vector<uint8_t> pcm = Tone(3000, 16, 2);
  const std::string raw = files.dir.file("in.raw");
  zuvotest::WriteFile(raw, pcm);
  const uint32_t raw_type = 22050u << 3 | SFILE_RAW_16BIT | SFILE_RAW_STEREO;
  CsfPtr cs(CSFileOpen(raw.c_str(), 104, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, raw_type, 0, nullptr));
  ASSERT_NE(cs, nullptr);
  EXPECT_EQ(cs->plain, 1u);
  EXPECT_EQ(cs->encoder, nullptr);
  const Track t = WriteTrack(cs.get(), 5000, 3); // 5000 bytes: 1250 frames; 12000 bytes in all
  ASSERT_EQ(t.chunks.size(), 3u);
  EXPECT_EQ(t.chunks[0], std::vector<uint8_t>(pcm.begin(), pcm.begin() + 5000));
  EXPECT_EQ(t.chunks[2].size(), 2000u); // the last 2000 bytes, already a multiple of 4
  EXPECT_EQ(ReadBack(t, TrackFormat(cs.get(), 22050, 16, 2)), pcm);
}

// Decoded sound of a writer over a 16-bit mono 22,050 Hz WAVE, written in chunks of per_frame.
struct PassCase {
  const char *name;
  uint32_t loop, repeat, lead_in_ms, length_ms;
  uint32_t frames;      // CSFilePut calls
  std::vector<uint8_t> (*expected)(const std::vector<uint8_t> &sound);
};

TEST(CSFile, Passes) {
  // 0.3 s of sound; chunks of 1/10 s (4410 bytes).
  static const std::vector<uint8_t> kSilence(22050, 0); // 500 ms at 22,050 Hz 16-bit mono
  const PassCase cases[] = {
      {"sound once, then nothing", 0, 0, 0, 0, 5, [](const std::vector<uint8_t> &s) { return s; }},
      {"lead-in, the pass still ends after the sound's length", 0, 0, 500, 0, 10,
       [](const std::vector<uint8_t> &s) {
         std::vector<uint8_t> e(s.size(), 0); // 500 ms of silence is more than the 300 ms pass
         return e;
       }},
      {"padded to a length", 0, 0, 0, 500, 10,
       [](const std::vector<uint8_t> &s) {
         std::vector<uint8_t> e = s;
         e.resize(22050, 0);
         return e;
       }},
      {"looped to a length", 1, 0, 0, 500, 10,
       [](const std::vector<uint8_t> &s) {
         std::vector<uint8_t> e;
         while (e.size() < 22050) e.insert(e.end(), s.begin(), s.end());
         e.resize(22050);
         return e;
       }},
      {"repeated with a lead-in", 0, 1, 100, 400, 8,
       [](const std::vector<uint8_t> &s) {
         std::vector<uint8_t> pass(4410, 0);
         pass.insert(pass.end(), s.begin(), s.end());
         pass.resize(17640, 0);
         std::vector<uint8_t> e;
         while (e.size() < 8 * 4410) e.insert(e.end(), pass.begin(), pass.end());
         e.resize(8 * 4410);
         return e;
       }},
  };
  for (const PassCase &c : cases) {
    SCOPED_TRACE(c.name);
    Files files;
    const std::vector<uint8_t> sound = Tone(6615, 16, 1);
    const std::string wav = files.wave(sound, 22050, 16, 1);
    CsfPtr cs(CSFileOpen(wav.c_str(), 0, c.loop, c.repeat, c.lead_in_ms, c.length_ms, 0, 0, 0, 0, 0, 0, 0, 0, nullptr));
    ASSERT_NE(cs, nullptr);
    const Track t = WriteTrack(cs.get(), 4410, c.frames);
    EXPECT_TRUE(ReadBack(t, TrackFormat(cs.get(), 22050, 16, 1)) == c.expected(sound));
    // Without repeat, calls after the pass write nothing and leave the results 0.
    if (!c.repeat) {
      EXPECT_TRUE(t.chunks.back().empty());
      CSFilePut(cs.get(), 4410);
      EXPECT_EQ(cs->chunk_bytes, 0u);
      EXPECT_EQ(cs->chunk_decoded_bytes, 0u);
    }
  }
}

TEST(CSFile, EmptySoundsEndQuietly) {
  Files files;
  const std::string wav = files.wave({}, 22050, 16, 1);
  for (uint32_t loop : {0u, 1u}) { // with repeat, and with loop too: nothing comes, nothing hangs
    CsfPtr cs(CSFileOpen(wav.c_str(), 0, loop, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr));
    ASSERT_NE(cs, nullptr);
    const Track t = WriteTrack(cs.get(), 4410, 3);
    for (const auto &c : t.chunks) EXPECT_TRUE(c.empty());
    EXPECT_EQ(cs->total_chunk_bytes, 0u);
  }
  { // looping an empty sound to a length pads it
    CsfPtr cs(CSFileOpen(wav.c_str(), 0, 1, 0, 0, 100, 0, 0, 0, 0, 0, 0, 0, 0, nullptr));
    ASSERT_NE(cs, nullptr);
    const Track t = WriteTrack(cs.get(), 4410, 2);
    EXPECT_EQ(ReadBack(t, TrackFormat(cs.get(), 22050, 16, 1)), std::vector<uint8_t>(4410, 0));
  }
  { // a codec track over an empty repeated pass writes nothing either
    CsfPtr cs(CSFileOpen(wav.c_str(), 104, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr));
    ASSERT_NE(cs, nullptr);
    ASSERT_NE(cs->encoder, nullptr);
    EXPECT_EQ(cs->encoder->bytes_taken, 0u);
    const Track t = WriteTrack(cs.get(), 4410, 2);
    for (const auto &c : t.chunks) EXPECT_TRUE(c.empty());
  }
}

TEST(CSFile, OneSampleFrameChunks) {
  for (uint32_t bits : {8u, 16u})
    for (uint32_t channels : {1u, 2u}) {
      Files files;
      const std::vector<uint8_t> pcm = Tone(5, bits, channels, 9);
      const std::string wav = files.wave(pcm, 11025, bits, channels);
      CsfPtr cs(CSFileOpen(wav.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr));
      ASSERT_NE(cs, nullptr);
      const uint32_t frame = bits / 8 * channels;
      const Track t = WriteTrack(cs.get(), frame, 5);
      EXPECT_EQ(ReadBack(t, TrackFormat(cs.get(), 11025, bits, channels)), pcm) << bits << " " << channels;
    }
}

TEST(CSFile, OpenFailsWithoutASource) {
  Files files;
  EXPECT_EQ(CSFileOpen(files.dir.file("missing.wav").c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr), nullptr);
}

TEST(CSFile, CommandLine) {
  struct Case {
    const char *line;
    uint32_t level, flag, rate;
    const char *left;
  } cases[] = {
      {"in.wav /L57 /P /R22050", 57, 1, 22050, "in.wav"},
      {"in.wav", 104, 0, 0, "in.wav"},
  };
  for (const Case &c : cases) {
    char line[128];
    std::snprintf(line, sizeof line, "%s", c.line);
    uint32_t level = 0, flag = 7, rate = 1;
    CSFileCommandline(line, &level, &flag, &rate, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(level, c.level) << c.line;
    EXPECT_EQ(flag, c.flag) << c.line;
    EXPECT_EQ(rate, c.rate) << c.line;
    std::string rest(line);
    rest.erase(rest.find_last_not_of(' ') + 1);
    EXPECT_EQ(rest, c.left) << c.line;
  }
  char line[] = "/L3";
  CSFileCommandline(line, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace
