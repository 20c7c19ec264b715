// QTFile and QTSFile on movies that tests/quicktime/make_qt_fixtures.py writes from the atom
// layout, against the frames and PCM that the script says must come out.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/quicktime/qt_movie.h"
#include "platform/quicktime/quicktime.h"
#include "tests/avi/avi_test_util.h"
#include "tests/quicktime/qt_fixtures.h"

namespace {

using avi_test::slurp;
using avi_test::spit;

using qt_test::dir;

class QuickTime : public qt_test::Fixtures {};

// NAME.info: one "key values..." line per reported value.
std::map<std::string, std::vector<uint64_t>> info_of(const std::string &name) {
  // Each line's first word is the key and every number after it is appended in order, so "rate
  // 30000 1001" gives {30000, 1001}, and a key repeated on later lines keeps gathering values.
  std::map<std::string, std::vector<uint64_t>> out;
  std::ifstream in(dir->file(name + ".info"));
  std::string line, key;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    words >> key;
    for (uint64_t v; words >> v;) out[key].push_back(v);
  }
  return out;
}

std::string movie(const std::string &name) { return dir->file(name + ".mov"); }

struct QTFileCloser {
  // Lets unique_ptr close the movie on every exit path, including an ASSERT that leaves the test
  // early.
  void operator()(QTFile *q) const { QTFileClose(q); }
};
struct QTSFileCloser {
  void operator()(QTSFile *q) const { QTSFileClose(q); }
};
using Frames = std::unique_ptr<QTFile, QTFileCloser>;
using Sound = std::unique_ptr<QTSFile, QTSFileCloser>;

// Every frame's pixels, top row first.
std::vector<uint8_t> all_frames(QTFile *q) {
  std::vector<uint8_t> out;
  // Each QTFileGet must return 0 and leaves the next frame in pixels. Only 4 * width bytes of each
  // row are copied, so any padding out to row_bytes is dropped and the result is frame_count *
  // height * width * 4 bytes.
  for (uint32_t f = 0; f < q->frame_count; f++) {
    EXPECT_EQ(QTFileGet(q), 0);
    for (uint32_t y = 0; y < q->height; y++) {
      const uint8_t *row = q->pixels + size_t(q->row_bytes) * y;
      out.insert(out.end(), row, row + 4 * q->width);
    }
  }
  return out;
}

// All the sound, asked for in pieces of the given size.
std::vector<uint8_t> all_sound(QTSFile *s, uint32_t piece) {
  std::vector<uint8_t> out, buf(piece);
  // Stops at the first call that returns 0 and appends only the n bytes it returned, so a short
  // last piece is kept whole; the result must not depend on the piece size.
  for (uint32_t n; (n = QTSFileGet(s, buf.data(), piece)) != 0;) out.insert(out.end(), buf.begin(), buf.begin() + n);
  return out;
}

TEST_F(QuickTime, FramesAndRecordsMatchTheScript) {
  // JPEG frames are decoded by Pillow's and by our libjpeg build: allow a rounding step.
  const struct {
    const char *name;
    int tolerance;
  } cases[] = {{"raw24", 0}, {"jpeg", 2}, {"packed", 0}, {"argb", 0}, {"rgb555", 0}, {"png", 0}, {"still", 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto info = info_of(c.name);
    // Both rate arguments are 0, so the movie's own rate is reported, except for "still", where 0
    // selects the 15/1 default that SingleImageIsSteppedAtTheCallersRate checks.
    Frames q(QTFileOpen(movie(c.name).c_str(), 0, 0));
    ASSERT_TRUE(q);
    EXPECT_EQ(q->width, info["width"][0]);
    EXPECT_EQ(q->height, info["height"][0]);
    EXPECT_EQ(q->bits, 32u);
    // A row_bytes of exactly 4 * width means the decoded frames carry no row padding.
    EXPECT_EQ(q->row_bytes, 4 * q->width);
    EXPECT_EQ(q->frame_count, info["frames"][0]);
    EXPECT_EQ(q->rate_numerator, info["rate"][0]);
    EXPECT_EQ(q->rate_denominator, info["rate"][1]);
    EXPECT_EQ(q->has_alpha, info["alpha"][0]);
    EXPECT_EQ(q->has_sound, info["sound"][0]);
    std::vector<uint8_t> want = slurp(dir->file(std::string(c.name) + ".frames"));
    std::vector<uint8_t> got = all_frames(q.get());
    ASSERT_EQ(got.size(), want.size());
    size_t off = 0;
    // Counts bytes that differ by more than the case's tolerance, so an exact format allows no
    // difference at all.
    for (size_t i = 0; i < got.size(); i++)
      if (std::abs(int(got[i]) - int(want[i])) > c.tolerance) off++;
    EXPECT_EQ(off, 0u) << "bytes off";
  }
}

TEST_F(QuickTime, GotoReplaysFromAFrame) {
  Frames q(QTFileOpen(movie("raw24").c_str(), 0, 0));
  ASSERT_TRUE(q);
  std::vector<uint8_t> frames = all_frames(q.get());
  size_t frame_bytes = size_t(4) * q->width * q->height;
  QTFileGoto(q.get(), 3);
  EXPECT_EQ(q->current_time, 0u);
  ASSERT_EQ(QTFileGet(q.get()), 0);
  // After the goto, the next get must give the frame at byte offset 3 * frame_bytes of the full
  // decode.
  EXPECT_EQ(0, std::memcmp(q->pixels, frames.data() + 3 * frame_bytes, frame_bytes));
  EXPECT_GT(q->frame_data_size, 0u);
  // Going backwards must work too: frame 1 follows right after frame 3.
  QTFileGoto(q.get(), 1);
  ASSERT_EQ(QTFileGet(q.get()), 0);
  EXPECT_EQ(0, std::memcmp(q->pixels, frames.data() + frame_bytes, frame_bytes));
}

TEST_F(QuickTime, SingleImageIsSteppedAtTheCallersRate) {
  // 4 seconds of one picture outside a video track: 15/1 when the rate is left 0, else the
  // rate given.
  const struct {
    uint32_t num, den, frames;
  } cases[] = {{0, 0, 60}, {0, 1, 60}, {25, 1, 100}, {30000, 1001, 119}};
  for (const auto &c : cases) {
    Frames q(QTFileOpen(movie("still").c_str(), c.num, c.den));
    ASSERT_TRUE(q);
    EXPECT_EQ(q->frame_count, c.frames) << c.num << "/" << c.den;
  }
}

TEST_F(QuickTime, SoundMatchesTheScript) {
  for (const char *name : {"raw24", "jpeg", "packed", "in24", "fl32", "long"}) {
    SCOPED_TRACE(name);
    auto info = info_of(name);
    std::vector<uint8_t> want = slurp(dir->file(std::string(name) + ".pcm"));
    // A small piece size and a large one, so that piece boundaries fall at different places in the
    // sound.
    for (uint32_t piece : {1000u, 65536u}) {
      Sound s(QTSFileOpen(movie(name).c_str(), 0));
      ASSERT_TRUE(s);
      EXPECT_EQ(s->sample_rate, info["sound_rate"][0]);
      EXPECT_EQ(s->sample_bits, info["bits"][0]);
      EXPECT_EQ(s->channels, info["channels"][0]);
      EXPECT_EQ(s->total_bytes, info["total"][0]);
      EXPECT_EQ(s->bytes_per_frame, s->channels * s->sample_bits / 8);
      EXPECT_EQ(s->rate_numerator, info["video_rate"][0]);
      // The video denominator is compared only when the numerator is nonzero.
      if (s->rate_numerator) {
        EXPECT_EQ(s->rate_denominator, info["video_rate"][1]);
      }
      EXPECT_EQ(all_sound(s.get(), piece), want) << "pieces of " << piece;
    }
  }
}

TEST_F(QuickTime, SoundEndsWithSilenceAndGoesBack) {
  Sound s(QTSFileOpen(movie("long").c_str(), 1));
  ASSERT_TRUE(s);
  std::vector<uint8_t> want = slurp(dir->file("long.pcm"));
  ASSERT_EQ(s->time_scale, 22050u);
  // 1500 at a time scale of 22050 per second gives sample 1.5 * 22050 = 33075, leaving 44100 -
  // 33075 = 11025 samples.
  QTSFileGoto(s.get(), 1500);
  EXPECT_EQ(s->next_sample, 33075u);
  EXPECT_EQ(s->remaining, 44100u - 33075u);
  // More than remains: what remains; then nothing, with 16 bytes of silence.
  std::vector<uint8_t> buf(100000, 0x55);
  uint32_t n = QTSFileGet(s.get(), buf.data(), uint32_t(buf.size()));
  // At 2 bytes a sample, a request for 100000 bytes returns only the 22050 bytes that remain.
  ASSERT_EQ(n, want.size() - 33075 * 2);
  EXPECT_EQ(0, std::memcmp(buf.data(), want.data() + 33075 * 2, n));
  std::fill(buf.begin(), buf.end(), 0x55);
  // Past the end, the get returns 0 but still writes 16 bytes of silence, and nothing beyond them.
  EXPECT_EQ(QTSFileGet(s.get(), buf.data(), 100), 0u);
  EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + 16), std::vector<uint8_t>(16, 0));
  EXPECT_EQ(buf[16], 0x55);
  // Fewer than 16 bytes asked: no more are written.
  std::fill(buf.begin(), buf.end(), 0x55);
  // When fewer than 16 bytes are asked for, only the bytes asked for are written: buf[4] is
  // silence and buf[5] is untouched.
  EXPECT_EQ(QTSFileGet(s.get(), buf.data(), 5), 0u);
  EXPECT_EQ(buf[4], 0);
  EXPECT_EQ(buf[5], 0x55);
  // Back to the start: the whole sound again.
  QTSFileGoto(s.get(), 0);
  EXPECT_EQ(all_sound(s.get(), 7777), want);

  // 8-bit sound is silent at 0x80.
  Sound b(QTSFileOpen(movie("packed").c_str(), 0));
  ASSERT_TRUE(b);
  // Going to 60000 puts the position past the end of this movie's sound; its 8-bit silence is
  // 0x80, not 0.
  QTSFileGoto(b.get(), 60000);
  std::fill(buf.begin(), buf.end(), 0x55);
  EXPECT_EQ(QTSFileGet(b.get(), buf.data(), 100), 0u);
  EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + 16), std::vector<uint8_t>(16, 0x80));
}

TEST_F(QuickTime, OpensOnlyWhatTheMovieHolds) {
  EXPECT_FALSE(QTFileOpen(movie("in24").c_str(), 0, 0)) << "sound only";
  EXPECT_FALSE(QTSFileOpen(movie("argb").c_str(), 0)) << "frames only";
  // This movie has one sound track, so asking for track 2 fails.
  EXPECT_FALSE(QTSFileOpen(movie("raw24").c_str(), 2)) << "one sound track";
  EXPECT_FALSE(QTFileOpen(dir->file("missing.mov").c_str(), 0, 0));
  EXPECT_FALSE(QTSFileOpen(nullptr, 0));
  EXPECT_FALSE(QTFileOpen(dir->file("raw24.pcm").c_str(), 0, 0)) << "not a movie";
  // After the shutdown, a get on a null handle must still return 0.
  OLMQTShutdown();
  EXPECT_EQ(QTFileGet(nullptr), 0);
  EXPECT_EQ(QTSFileGet(nullptr, nullptr, 10), 0u);
}

// The atom tree as AtomicParsley lists it: type, offset and size per line, indented by depth.
TEST_F(QuickTime, AtomTreeMatchesAtomicParsley) {
  // The test is skipped rather than failed when the tool is absent.
  if (!avi_test::run("command -v AtomicParsley > /dev/null")) GTEST_SKIP() << "AtomicParsley not installed";
  std::string listing = dir->file("tree.txt");
  ASSERT_TRUE(avi_test::run("AtomicParsley " + movie("tree") + " -T > " + listing));
  std::vector<std::string> want;
  std::ifstream in(listing);
  for (std::string line; std::getline(in, line);) {
    size_t at = line.find("Atom ");
    // Only lines with "Atom " followed by a four-character type are kept.
    if (at == std::string::npos || line.size() < at + 9) continue;
    // Depth is the column of the first character that is not a space or one of the bytes EF, BB or
    // BF, divided by 4.
    size_t indent = line.find_first_not_of(" \xEF\xBB\xBF");
    std::string type = line.substr(at + 5, 4);
    unsigned long long offset = 0, size = 0;
    // Lines that lack the " @ offset of size: size" form are skipped.
    if (std::sscanf(line.c_str() + at + 9, " @ %llu of size: %llu", &offset, &size) != 2) continue;
    want.push_back(type + " " + std::to_string(offset) + " " + std::to_string(size) + " " +
                   std::to_string(indent / 4));
  }
  std::vector<zuvo_qt::AtomEntry> atoms;
  std::string why;
  ASSERT_TRUE(zuvo_qt::list_atoms(movie("tree").c_str(), &atoms, &why)) << why;
  std::vector<std::string> got;
  for (const auto &a : atoms) {
    // The type holds its four characters big-endian, so the first character is the top byte.
    char type[5] = {char(a.type >> 24), char(a.type >> 16), char(a.type >> 8), char(a.type), 0};
    got.push_back(std::string(type) + " " + std::to_string(a.offset) + " " + std::to_string(a.size) + " " +
                  std::to_string(a.depth));
  }
  // More than 20 atoms must be listed, so two empty lists cannot pass as a match.
  EXPECT_GT(want.size(), 20u);
  EXPECT_EQ(got, want);
}

}  // namespace
