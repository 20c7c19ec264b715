// The filter chain on records holding a frame of our own: the worked values of each stage, the
// fields, the softening rules, and the median against ImageMagick's and against its rule.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "media/input/gfile_internal.h"
#include "tests/media/ppm_util.h"
#include "tests/support/temp_dir.h"

using gfiletest::ReadPpm;

namespace {

uint32_t Px(uint32_t b, uint32_t g, uint32_t r, uint32_t a = 0) { return b | g << 8 | r << 16 | a << 24; }

// A record whose current source frame is a 32-bit picture of w x h, scaled to out_w x out_h.
class Record {
 public:
  Record(uint32_t w, uint32_t h, std::vector<uint32_t> pixels, uint32_t out_w = 0, uint32_t out_h = 0)
      : w_(w), h_(h), out_w_(out_w ? out_w : w), out_h_(out_h ? out_h : h), pixels_(std::move(pixels)) {
    g_ = static_cast<GFile *>(GFileAllocZero(sizeof(GFile)));
    g_->program_file = -1;
    g_->true_colour = 1;
    g_->dither_mode = 2;
    g_->source_width = w;
    g_->source_height = h;
    g_->scaled_width = out_w_;
    g_->scaled_height = out_h_;
  }
  ~Record() { GFileClose(g_); }
  GFile *operator->() { return g_; }

  // The chain's result, row by row.
  std::vector<uint32_t> Run(const GFileFilters &f) {
    GFileSetFrame(g_, reinterpret_cast<uint8_t *>(pixels_.data()), int32_t(w_ * 4), 32);
    GFileFilterChain(g_, &f, w_, h_, out_w_, out_h_);
    std::vector<uint32_t> out;
    for (uint32_t y = 0; y < out_h_; ++y)
      for (uint32_t x = 0; x < out_w_; ++x) {
        uint32_t p;
        std::memcpy(&p, g_->frame_base + int64_t(y) * g_->source_pitch + 4 * x, 4);
        out.push_back(p);
      }
    return out;
  }

 private:
  uint32_t w_, h_, out_w_, out_h_;
  std::vector<uint32_t> pixels_;
  GFile *g_;
};

GFileFilters Neutral() { return GFileNeutralFilters; }

TEST(GFileFilters, ToneStagesOnARamp) {
  std::vector<uint32_t> ramp;
  for (uint32_t v = 0; v < 256; ++v) ramp.push_back(Px(v, v, v, 0x80));
  struct Case {
    const char *name;
    GFileFilters f;
    std::vector<std::pair<uint32_t, uint32_t>> values;  // input -> output on every channel
  } cases[] = {
      {"gamma 2", {0, 0, 0, 100, 2.0f, 0}, {{128, 64}, {0, 0}, {255, 255}, {64, 16}}},
      {"gamma 1.00005 is not applied", {0, 0, 0, 100, 1.00005f, 0}, {{128, 128}, {1, 1}, {254, 254}}},
      {"gamma 0.5", {0, 0, 0, 100, 0.5f, 0}, {{64, 128}, {0, 0}, {255, 255}}},
      {"level 128", {0, 0, 128, 100, 1.0f, 0}, {{126, 0}, {127, 255}, {255, 255}, {0, 0}}},
      {"level 20", {0, 0, 20, 100, 1.0f, 0}, {{20, 0}, {21, 1}, {128, 128}, {234, 253}, {235, 255}}},
      {"brightness 200", {0, 0, 0, 200, 1.0f, 0}, {{200, 255}, {100, 200}, {127, 254}}},
      {"brightness 50", {0, 0, 0, 50, 1.0f, 0}, {{200, 100}, {255, 127}, {1, 0}}},
      {"black 40", {0, 0, 0, 100, 1.0f, 40}, {{40, 0}, {41, 41}, {0, 0}}},
  };
  for (const Case &c : cases) {
    Record r(256, 1, ramp);
    std::vector<uint32_t> out = r.Run(c.f);
    for (auto [in, want] : c.values) EXPECT_EQ(out[in], Px(want, want, want, 0x80)) << c.name << " at " << in;
  }
  // Black looks at all three channels at once, after gamma; alpha is kept.
  Record r(3, 1, {Px(10, 10, 10, 7), Px(10, 50, 10, 7), Px(200, 200, 200, 7)});
  EXPECT_EQ(r.Run({0, 0, 0, 100, 2.0f, 30}), (std::vector<uint32_t>{Px(0, 0, 0, 7), Px(0, 0, 0, 7), Px(157, 157, 157, 7)}));
}

TEST(GFileFilters, FieldsKeepOneFieldAndAverageBetween) {
  // One column, rows valued 10 x row.
  auto column = [](uint32_t h) {
    std::vector<uint32_t> px;
    for (uint32_t y = 0; y < h; ++y) px.push_back(Px(10 * y, 10 * y, 10 * y, 10 * y));
    return px;
  };
  auto values = [](const std::vector<uint32_t> &px) {
    std::vector<uint32_t> v;
    for (uint32_t p : px) v.push_back(p & 0xFF);
    return v;
  };
  struct Case {
    uint32_t mode, h;
    std::vector<uint32_t> want;
  } cases[] = {
      {1, 6, {0, 10, 20, 30, 40, 40}},
      {1, 5, {0, 10, 20, 30, 40}},
      {2, 6, {10, 20, 30, 40, 50, 50}},
      {2, 5, {10, 20, 30, 30, 30}},
      // Blended: each kept row is (3 kept + the other field's row next to it) / 4.
      {1 | 8, 6, {2, 12, 22, 32, 42, 42}},   // 0 -> (0+10)/4, 20 -> (60+30)/4, 40 -> (120+50)/4
      {1 | 8, 5, {2, 12, 22, 29, 37}},       // the last row of an odd height mixes with the row above
      {2 | 8, 6, {7, 17, 27, 37, 47, 47}},   // 10 -> (30+0)/4, 30 -> (90+20)/4, 50 -> (150+40)/4
  };
  for (const Case &c : cases) {
    Record r(1, c.h, column(c.h));
    r->field_mode = c.mode;
    std::vector<uint32_t> out = r.Run(Neutral());
    EXPECT_EQ(values(out), c.want) << "mode " << c.mode << " height " << c.h;
    EXPECT_EQ(out[0] >> 24, out[0] & 0xFF) << "alpha is filtered too";
  }
}

TEST(GFileFilters, SofteningRules) {
  std::mt19937 rng(3);
  std::vector<uint32_t> noise(40 * 20);
  for (uint32_t &p : noise) p = rng() & 0xFFFFFF;
  auto run = [&](uint32_t out_w, uint32_t out_h, uint32_t soften, uint32_t field_mode) {
    Record r(40, 20, noise, out_w, out_h);
    r->field_mode = field_mode;
    GFileFilters f = Neutral();
    f.soften = soften;
    return r.Run(f);
  };
  // 12.5 % horizontal softening on a frame shrunk by 20 % horizontally adds nothing.
  EXPECT_EQ(run(32, 20, 3200, 0), run(32, 20, 0, 0));
  // 30 % does.
  EXPECT_NE(run(32, 20, 7680, 0), run(32, 20, 0, 0));
  // Blend alone softens vertically by half: as shrinking to half height and back.
  std::vector<uint32_t> blended = run(40, 20, 0, 8);
  EXPECT_EQ(blended, run(40, 20, 0x3200u << 16, 0));
  EXPECT_NE(blended, noise);
  // No filter at all leaves the source frame in place.
  Record r(40, 20, noise);
  r.Run(Neutral());
  EXPECT_EQ(r->line_depth, 32u);
  EXPECT_EQ(r->work[0], nullptr);
}

TEST(GFileFilters, MedianAgreesWithImageMagickWhereTheMedianIsAtMost250) {
  const uint32_t w = 23, h = 17;
  std::mt19937 rng(11);
  std::vector<uint32_t> px(w * h);
  std::vector<uint8_t> ppm;
  for (uint32_t &p : px) {
    // Values up to 255, so that some medians lie above 250.
    const uint32_t r = 240 + rng() % 16, g = rng() % 256, b = rng() % 256;
    p = Px(b, g, r);
    ppm.insert(ppm.end(), {uint8_t(r), uint8_t(g), uint8_t(b)});
  }
  zuvotest::TempDir dir("gfile_median");
  FILE *f = fopen(dir.file("in.ppm").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fprintf(f, "P6\n%u %u\n255\n", w, h);
  fwrite(ppm.data(), 1, ppm.size(), f);
  fclose(f);
  ASSERT_EQ(std::system(("convert " + dir.file("in.ppm") + " -statistic Median 3x3 " + dir.file("out.ppm")).c_str()), 0);
  uint32_t ow = 0, oh = 0;
  std::vector<uint8_t> want = ReadPpm(dir.file("out.ppm"), &ow, &oh);
  ASSERT_EQ(want.size(), size_t(w) * h * 3);
  Record r(w, h, px);
  GFileFilters flt = Neutral();
  flt.median = 1;
  std::vector<uint32_t> out = r.Run(flt);
  uint32_t compared = 0, above = 0;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) {
        const uint32_t got = out[y * w + x] >> (16 - 8 * c) & 0xFF;
        if (x == 0 || y == 0 || x + 1 == w || y + 1 == h) {
          EXPECT_EQ(got, ppm[3 * (y * w + x) + c]) << "edges are copied";
        } else if (want[3 * (y * w + x) + c] <= 250) {
          EXPECT_EQ(got, want[3 * (y * w + x) + c]) << x << "," << y << " channel " << c;
          ++compared;
        } else {
          EXPECT_LE(got, want[3 * (y * w + x) + c]);
          EXPECT_GE(got, 251u);
          ++above;
        }
      }
  EXPECT_GT(compared, 500u);
  EXPECT_GT(above, 5u);
  // One or two rows are copied.
  for (uint32_t rows : {1u, 2u}) {
    std::vector<uint32_t> strip(px.begin(), px.begin() + w * rows);
    Record s(w, rows, strip);
    EXPECT_EQ(s.Run(flt), strip);
  }
}

// The median's rule for one channel of one pixel: the fifth smallest of the nine neighbours
// and 251, 252, 253, 254, 255 (the plain median whenever that is at most 250).
uint32_t MedianRule(const std::vector<uint32_t> &px, uint32_t w, uint32_t x, uint32_t y, int shift) {
  std::vector<uint32_t> v = {251, 252, 253, 254, 255};
  for (uint32_t dy = 0; dy < 3; ++dy)
    for (uint32_t dx = 0; dx < 3; ++dx) v.push_back(px[(y + dy - 1) * w + x + dx - 1] >> shift & 0xFF);
  std::sort(v.begin(), v.end());
  return v[4];
}

TEST(GFileFilters, MedianFollowsItsRuleInEveryChannelAndWidth) {
  std::mt19937 rng(5);
  // Channel values: anything; crowded near the limit; mostly white with some dark.
  const auto value = [&rng](int kind) {
    return kind == 0 ? rng() % 256 : kind == 1 ? 244 + rng() % 12 : rng() % 4 ? 255 : rng() % 256;
  };
  GFileFilters flt = Neutral();
  flt.median = 1;
  for (uint32_t w = 3; w <= 13; ++w)
    for (uint32_t h : {3u, 4u, 6u})
      for (int kind = 0; kind < 3; ++kind) {
        std::vector<uint32_t> px(w * h);
        for (uint32_t &p : px) p = Px(value(kind), value(kind), value(kind), value(kind));
        Record r(w, h, px);
        const std::vector<uint32_t> out = r.Run(flt);
        for (uint32_t y = 0; y < h; ++y)
          for (uint32_t x = 0; x < w; ++x) {
            uint32_t want = px[y * w + x];
            if (x > 0 && y > 0 && x + 1 < w && y + 1 < h) {
              want = 0;
              for (int s = 0; s < 32; s += 8) want |= MedianRule(px, w, x, y, s) << s;
            }
            ASSERT_EQ(out[y * w + x], want) << w << " x " << h << " kind " << kind << " at " << x << "," << y;
          }
      }
}

}  // namespace
