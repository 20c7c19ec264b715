// The smooth dither: which pixels are dithered, the threshold pattern's phase, and the four
// source forms.
#include "media/image/smooth_dither.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A grey frame of width x height: the interior rows hold `value`, the top and bottom rows
// `border`, each pixel blue = green = red.
std::vector<uint8_t> frame(int w, int h, int value, int border) {
  std::vector<uint8_t> f(size_t(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int i = 0; i < w * 3; ++i) f[size_t(y) * w * 3 + i] = uint8_t(y == 0 || y == h - 1 ? border : value);
  return f;
}

std::vector<uint8_t> dither24(const std::vector<uint8_t> &src, int w, int h) {
  std::vector<uint8_t> out(src.size(), 0xEE);
  SmoothDither24(out.data(), src.data(), w, h, w * 3);
  return out;
}

// The first interior row of a 10-pixel frame uses the thresholds 13, 7, 14, 5, 13, 7, 15, 5
// (table rows 6, 5, ..., 7 of column 7).
struct RowCase {
  const char *name;
  int value, border;
  std::vector<int> want;  // the row's eight interior pixels
};

TEST(SmoothDither, InteriorPixelsFollowTheThresholdsOrStay) {
  const RowCase cases[] = {
      {"low bits 7 round up below threshold 7", 71, 68, {64, 64, 64, 80, 64, 64, 64, 80}},
      {"248 with a threshold below 8 gives 255", 248, 245, {240, 255, 240, 255, 240, 255, 240, 255}},
      {"low bits 0 never round up", 64, 61, {64, 64, 64, 64, 64, 64, 64, 64}},
      {"flat area", 71, 71, {71, 71, 71, 71, 71, 71, 71, 71}},
      {"spread 3 x 1 = 3 is flat", 71, 70, {71, 71, 71, 71, 71, 71, 71, 71}},
      {"spread 3 x 5 = 15 is smooth", 71, 76, {64, 64, 64, 80, 64, 64, 64, 80}},
      {"spread 3 x 6 = 18 is an edge", 71, 77, {71, 71, 71, 71, 71, 71, 71, 71}},
      {"dark area", 23, 20, {23, 23, 23, 23, 23, 23, 23, 23}},
      {"a neighbourhood reaching 32 is not dark", 29, 32, {16, 32, 16, 32, 16, 32, 16, 32}},
  };
  for (const RowCase &c : cases) {
    std::vector<uint8_t> out = dither24(frame(10, 3, c.value, c.border), 10, 3);
    for (int x = 1; x <= 8; ++x)
      for (int k = 0; k < 3; ++k) EXPECT_EQ(out[30 + 3 * x + k], c.want[size_t(x - 1)]) << c.name << " pixel " << x;
    EXPECT_EQ(out[30], c.value) << c.name;  // the row's first and last pixels are border
    EXPECT_EQ(out[57], c.value) << c.name;
    EXPECT_EQ(out[0], c.border) << c.name;
  }
}

TEST(SmoothDither, SpreadCountsAllThreeChannels) {
  // Blue varies by 4 and green by 2 around the pixel: spread 6, dithered; blue alone: 4, kept.
  for (int green_step : {0, 2}) {
    std::vector<uint8_t> f = frame(3, 3, 71, 71);
    for (int x = 0; x < 3; ++x) f[3 * x] = 75, f[3 * x + 1] = uint8_t(71 + green_step);
    std::vector<uint8_t> out = dither24(f, 3, 3);
    EXPECT_EQ(out[12 + 2], green_step ? 64 : 71);  // red of the one interior pixel, threshold 13
  }
}

TEST(SmoothDither, PhaseRunsOnAcrossRows) {
  // 11 pixels wide: 9 interior pixels a row, so the second interior row starts at table row
  // (7 - 10) mod 8 = 5, column 6: threshold 11, and 71 stays 64 (a reset phase would give 80).
  std::vector<uint8_t> f = frame(11, 4, 71, 68);
  std::vector<uint8_t> out = dither24(f, 11, 4);
  EXPECT_EQ(out[size_t(2) * 33 + 3], 64);
  EXPECT_EQ(out[size_t(2) * 33 + 6], 80);  // table row 4, column 6: threshold 3
}

TEST(SmoothDither, SmallFramesAreCopied) {
  for (auto size : {std::pair<int, int>{2, 5}, {5, 2}, {1, 1}}) {
    std::vector<uint8_t> f = frame(size.first, size.second, 71, 68);
    EXPECT_EQ(dither24(f, size.first, size.second), f) << size.first << "x" << size.second;
  }
}

TEST(SmoothDither, AllSourceFormsExpandAlike) {
  const int w = 12, h = 5;
  std::vector<uint8_t> rgb24(size_t(w) * h * 3), rgb32(size_t(w) * h * 4), rgb555(size_t(w) * h * 2),
      indices(size_t(w) * h), palette(768);
  for (int i = 0; i < 256; ++i) palette[3 * i] = uint8_t(i), palette[3 * i + 1] = uint8_t(i / 2 + 40), palette[3 * i + 2] = uint8_t(255 - i);
  for (int p = 0; p < w * h; ++p) {
    int r = 64 + (p % 7) * 8, g = 96 + (p % 3) * 8, b = 40 + (p % 5) * 8;  // multiples of 8 survive 5 bits
    rgb24[3 * p] = uint8_t(b), rgb24[3 * p + 1] = uint8_t(g), rgb24[3 * p + 2] = uint8_t(r);
    rgb32[4 * p] = uint8_t(b), rgb32[4 * p + 1] = uint8_t(g), rgb32[4 * p + 2] = uint8_t(r), rgb32[4 * p + 3] = 0x99;
    unsigned v = unsigned(b >> 3) | unsigned(g >> 3) << 5 | unsigned(r >> 3) << 10;
    rgb555[2 * p] = uint8_t(v), rgb555[2 * p + 1] = uint8_t(v >> 8);
    indices[p] = uint8_t(p * 37);
  }
  std::vector<uint8_t> want = dither24(rgb24, w, h), out(want.size());
  SmoothDither32(out.data(), rgb32.data(), w, h, w * 4);
  EXPECT_EQ(out, want);
  SmoothDither555(out.data(), rgb555.data(), w, h, w * 2);
  EXPECT_EQ(out, want);
  // Palette entries are red, green, blue; the output is blue, green, red.
  std::vector<uint8_t> expanded(want.size());
  for (int p = 0; p < w * h; ++p)
    for (int k = 0; k < 3; ++k) expanded[3 * p + k] = palette[3 * indices[p] + 2 - k];
  SmoothDither8(out.data(), indices.data(), w, h, w, palette.data());
  EXPECT_EQ(out, dither24(expanded, w, h));
  EXPECT_EQ(out[0], palette[2]);
  // A bottom-up source read through a negative pitch.
  std::vector<uint8_t> flipped(rgb24.size());
  for (int y = 0; y < h; ++y) std::copy_n(&rgb24[size_t(y) * w * 3], w * 3, &flipped[size_t(h - 1 - y) * w * 3]);
  SmoothDither24(out.data(), flipped.data() + size_t(h - 1) * w * 3, w, h, -w * 3);
  EXPECT_EQ(out, want);
}

}  // namespace
