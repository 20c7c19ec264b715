// QuickTime movies and RLA stills through GFileOpen and GFileGet, from the files that
// tests/quicktime/make_qt_fixtures.py and tests/readers/make_rla_fixtures.py write: the record's
// fields, the frames of a range, a rewind, and where the movie probes sit among the stills.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "media/input/gfile.h"
#include "tests/avi/avi_test_util.h"
#include "tests/media/gfile_test_util.h"
#include "tests/support/temp_dir.h"

using namespace gfiletest;

namespace {

zuvotest::TempDir *dir = nullptr;

class GFileMovies : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new zuvotest::TempDir("gfile_movies");
    const std::string py = "/usr/bin/python3 " + avi_test::source_dir();
    ASSERT_TRUE(avi_test::run(py + "/tests/quicktime/make_qt_fixtures.py " + dir->path()));
    ASSERT_TRUE(avi_test::run(py + "/tests/readers/make_rla_fixtures.py " + dir->path()));
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
};

// NAME.info: one "key values..." line per value the script reports.
std::map<std::string, std::vector<uint32_t>> InfoOf(const std::string &name) {
  std::map<std::string, std::vector<uint32_t>> out;
  std::ifstream in(dir->file(name + ".info"));
  std::string line, key;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    words >> key;
    for (uint32_t v; words >> v;) out[key].push_back(v);
  }
  return out;
}

// The output frame's pixels, rows packed; alpha cleared unless it was wanted.
std::vector<uint8_t> OutputFrame(const GFile *g) {
  std::vector<uint8_t> out;
  for (uint32_t y = 0; y < g->window_height; ++y) {
    const uint8_t *row = g->output + size_t(y) * g->output_pitch;
    out.insert(out.end(), row, row + 4 * size_t(g->window_width));
  }
  return out;
}

// Frame k (0-based) of the script's frames, alpha cleared unless wanted.
std::vector<uint8_t> ScriptFrame(const std::vector<uint8_t> &all, size_t bytes, uint32_t k, bool alpha) {
  std::vector<uint8_t> f(all.begin() + std::ptrdiff_t(bytes * k), all.begin() + std::ptrdiff_t(bytes * (k + 1)));
  if (!alpha)
    for (size_t i = 3; i < f.size(); i += 4) f[i] = 0;
  return f;
}

TEST_F(GFileMovies, QuickTimeMoviesGiveTheReadersFieldsAndFrames) {
  struct Case {
    const char *movie, *given;
    uint32_t flags;
    int32_t first, last;
    std::vector<uint32_t> shown;  // source frames of the output frames
    uint32_t frame_bytes;         // of each frame's sample; 0: not looked at
  } cases[] = {
      // 24-bit rows with sound, named without the extension; the range starts the movie later.
      {"raw24", "raw24", 0, 0, 0, {0, 1, 2, 3, 4}, 46 * 8},
      {"raw24", "raw24.mov", 0, 3, 4, {2, 3}, 46 * 8},
      // A compressed movie atom, 64-bit offsets and a lead-in before palette video.
      {"packed", "packed.mov", 0, 2, 0, {1, 2}, 0},
      // ARGB keeps its alpha when it is wanted.
      {"argb", "argb", GFILE_ALPHA, 0, 0, {0, 1}, 6 * 4 * 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.given);
    auto info = InfoOf(c.movie);
    Args a;
    a.flags = c.flags;
    a.first = c.first;
    a.last = c.last;
    GFilePtr g = Open(dir->file(c.given), a);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->name, dir->file(std::string(c.movie) + ".mov"));
    EXPECT_EQ(g->type, uint32_t(GFILE_TYPE_QUICKTIME));
    EXPECT_STREQ(g->type_name, "QuickTime");
    EXPECT_EQ(g->source_width, info["width"][0]);
    EXPECT_EQ(g->source_height, info["height"][0]);
    EXPECT_EQ(g->frames_in_file, info["frames"][0]);
    EXPECT_EQ(g->frame_count, c.shown.size());
    EXPECT_EQ(g->source_rate_num, info["rate"][0]);
    EXPECT_EQ(g->source_rate_den, info["rate"][1]);
    EXPECT_EQ(g->bits_per_pixel, 32u);
    EXPECT_EQ(g->has_sound, info["sound"][0]);
    EXPECT_EQ(g->has_alpha, info["alpha"][0]);
    EXPECT_EQ(g->file_size, avi_test::slurp_size(g->name));

    const std::vector<uint8_t> frames = avi_test::slurp(dir->file(std::string(c.movie) + ".frames"));
    const size_t bytes = size_t(4) * info["width"][0] * info["height"][0];
    const bool alpha = c.flags & GFILE_ALPHA;
    for (int pass = 0; pass < 2; ++pass) {  // the second pass after a rewind
      for (size_t k = 0; k < c.shown.size(); ++k) {
        ASSERT_EQ(GFileGet(g.get(), 0, 0, 0, 100, 1.0f, 0), 1);
        EXPECT_EQ(OutputFrame(g.get()), ScriptFrame(frames, bytes, c.shown[k], alpha)) << "output frame " << k;
        if (c.frame_bytes) {
          EXPECT_EQ(g->frame_bytes, c.frame_bytes);
        }
      }
      EXPECT_TRUE(g->finished);
      GFileReset(g.get());
    }
  }
}

TEST_F(GFileMovies, QuickTimeAmongTheStillProbes) {
  // A picture that is not in a video track runs at the playback rate: 4 seconds.
  for (int32_t rate : {0, 30}) {
    Args a;
    a.playback_num = rate;
    a.playback_den = 1;
    GFilePtr g = Open(dir->file("still"), a);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->frame_count, rate ? 120u : 60u);
    EXPECT_EQ(g->source_rate_num, rate ? 30u : 15u);
  }
  // A movie is taken whatever its extension, and with alpha wanted ahead of a PNG of its name.
  std::vector<uint8_t> movie = avi_test::slurp(dir->file("argb.mov"));
  avi_test::spit(dir->file("clip.dat"), movie);
  avi_test::spit(dir->file("both.mov"), movie);
  ASSERT_TRUE(avi_test::run("/usr/bin/python3 -c \"from PIL import Image; Image.new('RGB', (3, 2)).save('" +
                            dir->file("both.png") + "')\""));
  struct Case {
    const char *given;
    uint32_t flags;
    const char *opened;
    uint32_t type;
  } cases[] = {
      {"clip.dat", 0, "clip.dat", GFILE_TYPE_QUICKTIME},
      {"both", GFILE_ALPHA, "both.mov", GFILE_TYPE_QUICKTIME},
      {"both", 0, "both.png", GFILE_TYPE_PNG},
      {"both.png", GFILE_ALPHA, "both.png", GFILE_TYPE_PNG},
  };
  for (const Case &c : cases) {
    Args a;
    a.flags = c.flags;
    GFilePtr g = Open(dir->file(c.given), a);
    ASSERT_NE(g, nullptr) << c.given;
    EXPECT_EQ(g->name, dir->file(c.opened)) << c.given;
    EXPECT_EQ(g->type, c.type) << c.given;
  }
  // A movie with sound and no picture is a sound-only input.
  GFilePtr g = Open(dir->file("long.mov"));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->type, uint32_t(GFILE_TYPE_SOUND));
}

TEST_F(GFileMovies, RlaStillsGiveTheirImagesBesideThePicture) {
  // plain: no matte and no extra images; zun: a matte and the Z, U and N images.
  for (const char *name : {"plain", "zun"}) {
    SCOPED_TRACE(name);
    std::map<std::string, uint32_t> info;
    for (auto &[key, values] : InfoOf(name)) info[key] = values[0];
    Args a;
    a.flags = GFILE_ALPHA;
    GFilePtr g = Open(dir->file(name), a);  // the probe adds the extension
    ASSERT_NE(g, nullptr);
    const std::string path = dir->file(std::string(name) + ".rla");
    EXPECT_EQ(g->name, path);
    EXPECT_EQ(g->type, uint32_t(GFILE_TYPE_RLA));
    EXPECT_STREQ(g->type_name, "RLA still image");
    EXPECT_EQ(g->source_width, info["width"] * info["images"]);
    EXPECT_EQ(g->source_height, info["height"]);
    EXPECT_EQ(g->frame_count, 1u);
    EXPECT_EQ(g->source_rate_num, 15u);
    EXPECT_EQ(g->source_rate_den, 1u);
    EXPECT_EQ(g->bits_per_pixel, 32u);
    EXPECT_EQ(g->has_alpha, 1u);
    EXPECT_EQ(g->has_sound, 0u);
    for (int pass = 0; pass < 2; ++pass) {
      ASSERT_EQ(GFileGet(g.get(), 0, 0, 0, 100, 1.0f, 0), 1);
      EXPECT_EQ(OutputFrame(g.get()), avi_test::slurp(dir->file(std::string(name) + ".out")));
      EXPECT_EQ(g->frame_bytes, avi_test::slurp_size(path));
      GFileReset(g.get());
    }
  }
  // A damaged header is no RLA still, and nothing else takes it.
  GFilePtr g = Open(dir->file("bad_bits.rla"));
  EXPECT_EQ(g, nullptr);
  EXPECT_EQ(Texts(OLM_MESSAGE_ERROR), std::vector<std::string>{"Error opening: " + dir->file("bad_bits.rla")});
}

}  // namespace
