// The RLA reader on stills that tests/readers/make_rla_fixtures.py writes from the published
// layout: the picture, the matte and the G-buffer images, damaged headers and data.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "media/readers/rla.h"
#include "tests/avi/avi_test_util.h"

namespace {

using avi_test::slurp;
using avi_test::spit;

avi_test::TempDir *dir = nullptr;

class Rla : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new avi_test::TempDir;
    ASSERT_TRUE(avi_test::run("/usr/bin/python3 " + avi_test::source_dir() + "/tests/readers/make_rla_fixtures.py " +
                              dir->path()));
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
};

std::map<std::string, uint32_t> info_of(const std::string &name) {
  std::map<std::string, uint32_t> out;
  std::ifstream in(dir->file(name + ".info"));
  std::string key;
  for (uint32_t v; in >> key >> v;) out[key] = v;
  return out;
}

// The whole image, rows output_width pixels long and packed.
std::vector<uint8_t> decode(RLAFile *rla) {
  std::vector<uint8_t> out(size_t(rla->output_width) * rla->height * 4, 0xCD);
  RLAGetFrame(rla, out.data(), int32_t(rla->output_width * 4));
  return out;
}

TEST_F(Rla, ImagesMatchTheScript) {
  // plain: no '(' in the program; matte_z: Z (revision -3); u_only: U; zun: Z, U and N;
  // skipped: N, E, Z, U with E passed over and two mattes; large: 640 x 480, "(Z U N)".
  for (const char *name : {"plain", "matte_z", "u_only", "zun", "skipped", "large"}) {
    SCOPED_TRACE(name);
    auto info = info_of(name);
    RLAFile *rla = RLAOpen(dir->file(std::string(name) + ".rla").c_str());
    ASSERT_TRUE(rla);
    EXPECT_EQ(rla->width, info["width"]);
    EXPECT_EQ(rla->height, info["height"]);
    EXPECT_EQ(rla->output_width, info["width"] * info["images"]);
    EXPECT_EQ(rla->has_matte, info["matte"]);
    EXPECT_EQ(decode(rla), slurp(dir->file(std::string(name) + ".out")));
    RLAClose(rla);
  }
}

TEST_F(Rla, FullFrameRowsAndUnitMapping) {
  RLAFile *rla = RLAOpen(dir->file("large.rla").c_str());
  ASSERT_TRUE(rla);
  EXPECT_EQ(rla->output_width, 2560u);
  RLAClose(rla);
  // u_only's first pixels carry U = 0.5, -0.1 and 1.2 (image 2) and V = 0.5, 0.25 and 1.0 (image 1).
  rla = RLAOpen(dir->file("u_only.rla").c_str());
  ASSERT_TRUE(rla);
  std::vector<uint8_t> out = decode(rla);
  const uint32_t w = rla->width;
  auto alpha = [&](uint32_t image, uint32_t x) { return out[4 * (image * w + x) + 3]; };
  EXPECT_EQ(alpha(2, 0), 128);
  EXPECT_EQ(alpha(2, 1), 0);
  EXPECT_EQ(alpha(2, 2), 255);
  EXPECT_EQ(alpha(1, 0), 128);
  EXPECT_EQ(alpha(1, 1), 64);
  EXPECT_EQ(alpha(1, 2), 255);
  RLAClose(rla);
}

TEST_F(Rla, RefusesWhatItDoesNotRead) {
  for (const char *name : {"bad_bits", "bad_channels", "bad_revision", "missing"})
    EXPECT_FALSE(RLAOpen(dir->file(std::string(name) + ".rla").c_str())) << name;
  EXPECT_FALSE(RLAOpen(nullptr));
  const std::vector<uint8_t> good = slurp(dir->file("plain.rla"));
  const struct {
    const char *what;
    size_t at;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"wider than 4096", 8, {0x80, 0x00, 0x7F, 0xFF}},
      {"higher than 4096", 12, {0x00, 0x00, 0x10, 0x00}},
      {"offset table past the end", 12, {0x00, 0x00, 0x0F, 0xFF}},
      {"header cut", good.size(), {}},
  };
  for (const auto &c : cases) {
    std::vector<uint8_t> f = good;
    if (c.bytes.empty()) f.resize(700);
    for (size_t i = 0; i < c.bytes.size(); i++) f[c.at + i] = c.bytes[i];
    spit(dir->file("bad.rla"), f);
    EXPECT_FALSE(RLAOpen(dir->file("bad.rla").c_str())) << c.what;
  }
  RLAGetFrame(nullptr, nullptr, 0);
  RLAClose(nullptr);
}

// Every byte inverted and every length: whatever opens decodes inside its buffer (the
// sanitizer build catches a run past a row or a read past the data).
TEST_F(Rla, DamagedDataStaysInBounds) {
  for (const char *name : {"zun", "skipped"}) {
    const std::vector<uint8_t> good = slurp(dir->file(std::string(name) + ".rla"));
    std::string path = dir->file("damaged.rla");
    auto read = [&](const std::vector<uint8_t> &f) {
      spit(path, f);
      if (RLAFile *rla = RLAOpen(path.c_str())) {
        decode(rla);
        RLAClose(rla);
      }
    };
    for (size_t i = 0; i < good.size(); i++) {
      std::vector<uint8_t> f = good;
      f[i] = uint8_t(~f[i]);
      read(f);
    }
    for (size_t n = 0; n < good.size(); n += 3) read(std::vector<uint8_t>(good.begin(), good.begin() + long(n)));
  }
}

// ImageMagick's reading of the colour and matte channels, where its RLA reader takes the file.
TEST_F(Rla, PictureMatchesImageMagick) {
  std::string raw = dir->file("plain.rgba");
  if (!avi_test::run("/usr/bin/convert " + dir->file("matte_z.rla") + " -depth 8 rgba:" + raw + " 2> /dev/null"))
    GTEST_SKIP() << "this ImageMagick refuses the RLA files";
  for (const char *name : {"plain", "matte_z", "zun", "large"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(avi_test::run("/usr/bin/convert " + dir->file(std::string(name) + ".rla") + " -depth 8 rgba:" + raw));
    std::vector<uint8_t> rgba = slurp(raw);
    RLAFile *rla = RLAOpen(dir->file(std::string(name) + ".rla").c_str());
    ASSERT_TRUE(rla);
    std::vector<uint8_t> out = decode(rla);
    ASSERT_EQ(rgba.size(), size_t(4) * rla->width * rla->height);
    size_t off = 0;
    for (uint32_t y = 0; y < rla->height; y++)
      for (uint32_t x = 0; x < rla->width; x++) {
        const uint8_t *m = &rgba[4 * (size_t(y) * rla->width + x)];
        const uint8_t *o = &out[4 * (size_t(y) * rla->output_width + x)];
        if (o[0] != m[2] || o[1] != m[1] || o[2] != m[0] || o[3] != m[3]) off++;
      }
    EXPECT_EQ(off, 0u);
    RLAClose(rla);
  }
}

}  // namespace
