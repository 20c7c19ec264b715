// Sound sources over QuickTime movies of tests/quicktime/make_qt_fixtures.py: the track's PCM
// as the script wrote it, cut by time and by frames, rewound, and movies without sound.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/avi/avi_test_util.h"
#include "tests/media/sfile_test_util.h"

using namespace sfiletest;

namespace {

std::vector<std::string> errors;
int Record(const char *text, int kind) {
  if (kind == 2) errors.push_back(text);
  return 0;
}

avi_test::TempDir *dir = nullptr;

class SFileQuickTime : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new avi_test::TempDir;
    ASSERT_TRUE(Shell("/usr/bin/python3 " + avi_test::source_dir() + "/tests/quicktime/make_qt_fixtures.py " +
                      dir->path()));
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
  void SetUp() override { errors.clear(); }
};

std::vector<uint8_t> pcm(const std::string &name, size_t from = 0) {
  std::vector<uint8_t> all = avi_test::slurp(dir->file(name + ".pcm"));
  return std::vector<uint8_t>(all.begin() + long(from), all.end());
}

TEST_F(SFileQuickTime, DeliversTheTrackAndCutsIt) {
  // Two seconds at 22,050 Hz, 16-bit mono; the name without its extension finds the movie.
  SFile *s = Open(dir->file("long"));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->kind, uint32_t(SFILE_KIND_QUICKTIME));
  EXPECT_STREQ(s->type_name, "QuickTime");
  EXPECT_EQ(s->source_rate, 22050u);
  EXPECT_EQ(s->source_bits, 16u);
  EXPECT_EQ(s->source_channels, 1u);
  EXPECT_EQ(ReadAll(s, 3000), pcm("long"));
  SFileReset(s);
  EXPECT_EQ(ReadAll(s), pcm("long"));
  SFileClose(s);

  // From 1500 ms on: sample 33,075; rewinding goes back there.
  s = Open(dir->file("long.mov"), 0, 0, 0, 1500);
  ASSERT_TRUE(s);
  EXPECT_EQ(ReadAll(s), pcm("long", 33075 * 2));
  SFileReset(s);
  EXPECT_EQ(ReadAll(s), pcm("long", 33075 * 2));
  SFileClose(s);

  // raw24.mov: 15 frames a second and 8,000 Hz stereo; from frame 2 to frame 3 is
  // 66 to 199 ms (the frame period is 6,666 hundred-thousandths of a second).
  s = Open(dir->file("raw24.mov"), 0, 0, 0, -2, -3);
  ASSERT_TRUE(s);
  std::vector<uint8_t> want = pcm("raw24", 528 * 4);
  want.resize(1064 * 4);
  EXPECT_EQ(ReadAll(s), want);
  SFileClose(s);

  // 8-bit unsigned with a lead-in of silence, as the script wrote it.
  s = Open(dir->file("packed.mov"));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->source_bits, 8u);
  EXPECT_EQ(ReadAll(s), pcm("packed"));
  SFileClose(s);
}

TEST_F(SFileQuickTime, MoviesWithoutThatSoundDoNotOpen) {
  for (const auto &[name, track] : std::vector<std::pair<std::string, uint32_t>>{{"argb.mov", 0}, {"raw24.mov", 2}}) {
    errors.clear();
    EXPECT_FALSE(Open(dir->file(name), 0, 0, 0, 0, 0, track, 0, Record)) << name;
    EXPECT_EQ(errors, std::vector<std::string>{"Error opening the audio input file."}) << name;
  }
}

}  // namespace
