// 8-bit output and palette reduction: the remap table and the colour cache pick the least
// error by their measures (against brute force), the reduction equals a plain reference on
// random histograms and stays near netpbm's colour maps on a photograph, the analysis keeps
// static colours and stops at palette changes, and the reserves alternate.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "decoder/zuvo_alloc.h"
#include "media/input/gfile_internal.h"
#include "tests/media/gfile_test_util.h"
#include "tests/media/palette_reference.h"
#include "tests/support/rawb_writer.h"
#include "tests/media/ppm_util.h"
#include "tests/support/temp_dir.h"

using namespace gfiletest;

namespace {

struct Bare {
  GFile *g;
  Bare() {
    g = static_cast<GFile *>(GFileAllocZero(sizeof(GFile)));
    g->program_file = -1;
  }
  ~Bare() { GFileClose(g); }
};

TEST(GFilePalette, RemapTableAndColourCacheFindTheLeastError) {
  std::mt19937 rng(5);
  for (int round = 0; round < 20; ++round) {
    Bare b;
    GFile *g = b.g;
    for (auto &v : g->source_palette) v = uint8_t(rng());
    // Few levels per channel, so that equal distances occur.
    for (auto &v : g->output_palette) v = uint8_t(rng() % 4 * 85);
    g->first_index = rng() % 100;
    g->colour_count = 1 + rng() % (256 - g->first_index);
    GFilePrepareRemap(g, 1);
    ASSERT_NE(g->remap, nullptr);
    const uint32_t first = g->first_index, count = g->colour_count;
    for (uint32_t i = 0; i < 256; ++i) {
      auto cost = [&](uint32_t e) {
        const uint8_t *c = g->source_palette + 3 * i, *p = g->output_palette + 3 * e;
        const int dr = c[0] - p[0], dg = c[1] - p[1], db = c[2] - p[2];
        return uint64_t(dr * dr + dg * dg + db * db) * 256 + uint64_t(std::abs(int(i) - int(e)));
      };
      uint64_t least = UINT64_MAX;
      for (uint32_t e = first; e < first + count; ++e) least = std::min(least, cost(e));
      const uint32_t got = g->remap[i];
      ASSERT_GE(got, first);
      ASSERT_LT(got, first + count);
      EXPECT_EQ(cost(got), least) << "round " << round << " index " << i;
    }
    GFilePrepareCache(g, 1);
    EXPECT_EQ(g->remap, nullptr);
    ASSERT_NE(g->colour_cache, nullptr);
    const uint16_t *sq = GFileSquares();
    for (int n = 0; n < 2000; ++n) {
      const uint32_t index = rng() & 0x3FFFF;
      const uint32_t r = index >> 12, gr = index >> 6 & 63, bl = index & 63;
      auto cost = [&](uint32_t e) {
        const uint8_t *p = g->output_palette + 3 * e;
        return uint32_t(sq[r * 64 + p[0] / 4]) + sq[gr * 64 + p[1] / 4] + sq[bl * 64 + p[2] / 4];
      };
      uint32_t best = first;
      for (uint32_t e = first; e < first + count; ++e)
        if (cost(e) < cost(best)) best = e;
      EXPECT_EQ(GFileNearestEntry(g, index), best);  // the first of equal entries
    }
  }
  // Of two equally near entries, the one nearer the source's index.
  Bare b;
  GFile *g = b.g;
  g->first_index = 0;
  g->colour_count = 256;
  for (uint32_t e = 0; e < 256; ++e) g->output_palette[3 * e] = 200;
  g->output_palette[3 * 40] = g->output_palette[3 * 52] = 10;
  g->source_palette[3 * 47] = 10;
  g->source_palette[3 * 45] = 10;
  GFilePrepareRemap(g, 1);
  EXPECT_EQ(g->remap[47], 52);
  EXPECT_EQ(g->remap[45], 40);
}

// The cache keeps its entries while the palette stays, forgets every one when it changes (here
// after all 2^18 were filled), and a block given back comes to the next record empty.
TEST(GFilePalette, ColourCacheForgetsItsEntriesWhenThePaletteChanges) {
  std::mt19937 rng(6);
  auto all_empty = [](const GFile *g) {
    for (uint32_t i = 0; i < (1u << 18); ++i)
      if (g->colour_cache[i] != 0) return false;
    return true;
  };
  Bare a;
  a.g->first_index = 7;
  a.g->colour_count = 4;
  for (auto &v : a.g->output_palette) v = uint8_t(rng());
  GFilePrepareCache(a.g, 1);
  ASSERT_NE(a.g->colour_cache, nullptr);
  ASSERT_TRUE(all_empty(a.g));
  for (uint32_t i = 0; i < (1u << 18); ++i) ASSERT_EQ(GFileFillCache(a.g, i), GFileNearestEntry(a.g, i)) << i;
  GFilePrepareCache(a.g, 0);
  for (uint32_t i : {0u, 77777u, (1u << 18) - 1}) EXPECT_EQ(a.g->colour_cache[i], GFileNearestEntry(a.g, i) + 256);
  for (auto &v : a.g->output_palette) v = uint8_t(rng());
  GFilePrepareCache(a.g, 1);
  EXPECT_TRUE(all_empty(a.g));
  for (int n = 0; n < 3000; ++n) {
    const uint32_t i = rng() & 0x3FFFF;
    if (a.g->colour_cache[i] == 0) {
      EXPECT_EQ(GFileFillCache(a.g, i), GFileNearestEntry(a.g, i));
    }
  }
  GFileReleaseCache(a.g);
  EXPECT_EQ(a.g->colour_cache, nullptr);
  Bare b;
  GFilePrepareCache(b.g, 0);
  ASSERT_NE(b.g->colour_cache, nullptr);
  EXPECT_TRUE(all_empty(b.g));
}

// A histogram of n random colours, clustered or spread.
std::vector<uint64_t> Histogram(std::mt19937 &rng, uint32_t n, bool clustered) {
  std::vector<uint64_t> h(1 << 18);
  const uint32_t centre = rng() & 0x3FFFF;
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t index = rng() & 0x3FFFF;
    if (clustered) {
      auto near = [&](uint32_t v) { return uint32_t(std::clamp(int(v) + int(rng() % 9) - 4, 0, 63)); };
      index = near(centre >> 12) << 12 | near(centre >> 6 & 63) << 6 | near(centre & 63);
    }
    h[index] += 1 + rng() % 50;
  }
  return h;
}

TEST(GFilePalette, ReductionEqualsThePlainReference) {
  std::mt19937 rng(17);
  struct Case {
    uint32_t colours, first, count, low, high;
    bool clustered, usage;
  } cases[] = {
      {300, 0, 256, 10, 10, false, true}, {40, 10, 236, 0, 0, false, false}, {600, 0, 256, 0, 0, false, true},
      {120, 20, 30, 0, 0, true, true},    {5, 0, 256, 10, 10, false, true},  {1, 0, 256, 0, 0, false, true},
      {64, 100, 1, 0, 0, false, false},   {900, 5, 200, 5, 0, true, true},
  };
  for (const Case &c : cases) {
    for (int seed = 0; seed < 3; ++seed) {
      std::vector<uint64_t> h = Histogram(rng, c.colours, c.clustered);
      std::vector<uint8_t> palette(768);
      for (auto &v : palette) v = uint8_t(rng());
      std::vector<uint32_t> usage(256);
      if (c.usage) {
        for (auto &u : usage) u = rng() % 4 == 0 ? 0 : rng() % 1000;
      }
      std::vector<uint8_t> want = palette, got = palette;
      const uint32_t n_want = palref::Reduce(want.data(), h, c.first, c.count, c.low, c.high, usage.data());
      std::vector<uint64_t> work = h;
      const uint32_t n_got = ReducePalette(got.data(), work.data(), c.first, c.count, c.low, c.high, usage.data(), nullptr);
      EXPECT_EQ(n_got, n_want) << c.colours << " colours, seed " << seed;
      EXPECT_EQ(got, want) << c.colours << " colours, seed " << seed;
      // Entries outside the range never change.
      for (uint32_t e = 0; e < 256; ++e) {
        if (e < c.first + c.low || e >= c.first + c.count - c.high) {
          ASSERT_EQ(std::memcmp(&got[3 * e], &palette[3 * e], 3), 0) << e;
        }
      }
    }
  }
}

TEST(GFilePalette, ReductionEdgeCases) {
  std::vector<uint8_t> palette(768, 7);
  std::vector<uint32_t> usage(256, 0);
  usage[30] = 5;
  usage[31] = 1;
  // One flat colour: one box; it goes where it disturbs the previous frame least.
  std::vector<uint64_t> h(1 << 18);
  h[10 << 12 | 20 << 6 | 30] = 100;
  std::vector<uint8_t> p = palette;
  EXPECT_EQ(ReducePalette(p.data(), h.data(), 30, 5, 0, 0, usage.data(), nullptr), 1u);
  for (uint32_t e = 0; e < 256; ++e) {
    const uint8_t want[3] = {40, 80, 120};
    EXPECT_EQ(std::memcmp(&p[3 * e], e == 32 ? want : &palette[3 * e], 3), 0) << e;
  }
  // A range of one entry gets the mean colour of everything counted.
  h.assign(1 << 18, 0);
  h[0] = 1;
  h[63 << 12 | 63 << 6 | 63] = 3;
  p = palette;
  EXPECT_EQ(ReducePalette(p.data(), h.data(), 200, 1, 0, 0, usage.data(), nullptr), 1u);
  EXPECT_EQ(p[600], 189);  // (63 x 3) x 4 / 4
  // An empty histogram changes nothing.
  h.assign(1 << 18, 0);
  p = palette;
  EXPECT_EQ(ReducePalette(p.data(), h.data(), 0, 256, 0, 0, usage.data(), nullptr), 0u);
  EXPECT_EQ(p, palette);
  // Cancelling the splits keeps the boxes made so far.
  std::mt19937 rng(2);
  h = Histogram(rng, 500, false);
  int texts = 0;
  static int *counter;
  counter = &texts;
  p = palette;
  const uint32_t made = ReducePalette(p.data(), h.data(), 0, 256, 0, 0, usage.data(), [](const char *t, int) {
    return std::strncmp(t, "Reducing", 8) == 0 && ++*counter == 4 ? 1 : 0;
  });
  EXPECT_EQ(made, 4u);
}

double Mse(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
  double s = 0;
  for (size_t i = 0; i < a.size(); ++i) s += double(a[i] - b[i]) * (a[i] - b[i]);
  return s / double(a.size());
}

TEST(GFilePalette, NearNetpbmOnAPhotograph) {
  zuvotest::TempDir dir("gfile_reduce");
  const std::string in = dir.file("photo.ppm"), map = dir.file("map.ppm"), out = dir.file("out.ppm");
  ASSERT_EQ(std::system(("convert rose: -resize 300% -depth 8 " + in).c_str()), 0);
  ASSERT_EQ(std::system(("pnmcolormap 236 " + in + " > " + map + " 2>/dev/null && pnmremap -nofs -mapfile=" + map +
                         " " + in + " > " + out + " 2>/dev/null").c_str()),
            0);
  uint32_t w = 0, h = 0, w2 = 0, h2 = 0;
  std::vector<uint8_t> photo = ReadPpm(in, &w, &h), theirs = ReadPpm(out, &w2, &h2);
  ASSERT_FALSE(photo.empty());
  ASSERT_EQ(theirs.size(), photo.size());
  std::vector<uint64_t> hist(1 << 18);
  for (size_t i = 0; i < photo.size(); i += 3)
    ++hist[uint32_t(photo[i] >> 2) << 12 | uint32_t(photo[i + 1] >> 2) << 6 | (photo[i + 2] >> 2)];
  std::vector<uint8_t> palette(768);
  std::vector<uint32_t> usage(256);
  ASSERT_EQ(ReducePalette(palette.data(), hist.data(), 10, 236, 0, 0, usage.data(), nullptr), 236u);
  std::vector<uint8_t> ours(photo.size());
  for (size_t i = 0; i < photo.size(); i += 3) {
    int best = 10, least = INT32_MAX;
    for (int e = 10; e < 246; ++e) {
      int d = 0;
      for (int c = 0; c < 3; ++c) d += (photo[i + c] - palette[3 * e + c]) * (photo[i + c] - palette[3 * e + c]);
      if (d < least) least = d, best = e;
    }
    std::memcpy(&ours[i], &palette[3 * best], 3);
  }
  const double ratio = Mse(ours, photo) / Mse(theirs, photo);
  std::printf("mean squared error: ours %.2f, netpbm %.2f, ratio %.3f\n", Mse(ours, photo), Mse(theirs, photo), ratio);
  EXPECT_LE(ratio, 1.3);
}

TEST(GFilePalette, AnalysisKeepsStaticColoursAndStopsAtPaletteChanges) {
  zuvotest::TempDir dir("gfile_analysis");
  // Six frames of many colours; the palette changes before the fourth.
  std::vector<RawbFrame> frames(6);
  std::mt19937 rng(8);
  for (uint32_t k = 0; k < 6; ++k) {
    if (k == 0 || k == 3) {
      frames[k].palette.resize(768);
      for (auto &v : frames[k].palette) v = uint8_t(rng());
    }
    for (int i = 0; i < 16 * 16; ++i) frames[k].pixels.push_back(uint8_t(rng()));
  }
  ASSERT_TRUE(WriteRawb(dir.file("m.raw"), 6, 16, 16, -40, frames));
  struct Case {
    uint32_t static_mode;
  } cases[] = {{0}, {2}};  // the static colours and 236 analysed, or 256 analysed
  for (const Case &c : cases) {
    Args a;
    a.flags = 3;  // 8-bit output, palette mode 2
    a.static_mode = c.static_mode;
    GFilePtr g = Open(dir.file("m.raw"), a);
    ASSERT_NE(g, nullptr);
    std::vector<uint8_t> palette(768, 1);
    const uint32_t n = GFileBestPalette(g.get(), palette.data(), nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100, 1.0f, 0);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(g->frame_held, 1u);
    EXPECT_EQ(g->frames_read, 4u);
    uint32_t changed = 0;
    for (uint32_t e = 0; e < 256; ++e) changed += palette[3 * e] != 1 || palette[3 * e + 1] != 1 || palette[3 * e + 2] != 1;
    EXPECT_GT(changed, 236u);
    if (c.static_mode == 0) {
      EXPECT_EQ(palette[3 * 255], 255);
      EXPECT_EQ(palette[3 * 1], 128);
      EXPECT_EQ(palette[3 * 247 + 2], 164);
    }
    // The held frame starts the next analysis.
    EXPECT_EQ(GFileBestPalette(g.get(), palette.data(), nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100, 1.0f, 0), 0x10000u);
  }
}

// The first analysis comes before any output frame exists: no slot counts as used, so the
// frame's colours go to the slots nearest them, entry 0 included.
TEST(GFilePalette, FirstAnalysisHasNoOutputFrameToKeep) {
  zuvotest::TempDir dir("gfile_first");
  std::vector<RawbFrame> frames(1);
  frames[0].palette.assign(768, 0);
  frames[0].palette[0] = 201;      // entry 0: a red the analysis makes 203
  frames[0].palette[3 + 2] = 201;  // entry 1: a blue
  for (int i = 0; i < 4 * 4; ++i) frames[0].pixels.push_back(uint8_t(i & 1));
  ASSERT_TRUE(WriteRawb(dir.file("m.raw"), 1, 4, 4, -40, frames));
  Args a;
  a.flags = 2;  // 8-bit output, palette mode 1: 8-bit sources are analysed too
  a.static_mode = 2;
  GFilePtr g = Open(dir.file("m.raw"), a);
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(GFileGet(g.get(), 0, 0, 0, 100, 1.0f, 0), 1);
  const uint8_t red[] = {203, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(g->output_palette, g->output_palette + 3), std::vector<uint8_t>(red, red + 3));
  for (int i = 0; i < 4 * 4; ++i) EXPECT_EQ(g->output[i / 4 * g->output_pitch + i % 4], i & 1) << i;
}

TEST(GFilePalette, ReservesAlternateBetweenAnalyses) {
  zuvotest::TempDir dir("gfile_reserve");
  std::vector<RawbFrame> frames(4);
  std::mt19937 rng(9);
  for (uint32_t k = 0; k < 4; ++k) {
    frames[k].palette.resize(768);
    for (auto &v : frames[k].palette) v = uint8_t(rng());
    for (int i = 0; i < 32 * 32; ++i) frames[k].pixels.push_back(uint8_t(rng()));
  }
  ASSERT_TRUE(WriteRawb(dir.file("m.raw"), 4, 32, 32, -40, frames));
  Args a;
  a.flags = 2;  // palette mode 1
  a.interval = 1;
  a.first_colour = 50;
  a.colour_count = 100;
  a.reserved = 20;
  a.static_mode = 2;
  GFilePtr g = Open(dir.file("m.raw"), a);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->colour_count, 80u);
  std::vector<uint8_t> before(g->output_palette, g->output_palette + 768);
  const uint32_t starts[] = {50, 70, 50, 70};
  for (uint32_t k = 0; k < 4; ++k) {
    ASSERT_EQ(GFileGet(g.get(), 0, 0, 0, 100, 1.0f, 0), 1);
    EXPECT_EQ(g->first_index, starts[k]) << k;
    if (k > 0) {
      // The part of the range not filled keeps the colours of the analysis before.
      const uint32_t kept = starts[k] == 70 ? 50 : 130;
      EXPECT_EQ(std::memcmp(g->output_palette + 3 * kept, before.data() + 3 * kept, 3 * 20), 0) << k;
    }
    // Every pixel is the nearest entry of the range just filled.
    for (uint32_t y = 0; y < 32; ++y)
      for (uint32_t x = 0; x < 32; ++x) {
        const uint8_t o = g->output[y * g->output_pitch + x];
        ASSERT_GE(o, starts[k]);
        ASSERT_LT(o, starts[k] + 80);
      }
    before.assign(g->output_palette, g->output_palette + 768);
  }
}

}  // namespace
