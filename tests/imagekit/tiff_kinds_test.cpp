// TIFF files as other programs write them: every orientation, and sample kinds beyond the
// common ones, read as the picture they hold (or are refused by the information call).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/imagekit/imagekit.h"
#include "tests/imagekit/fixture.h"

namespace {

using imagekit_test::Pnm;
using imagekit_test::TempDir;

// A TIFF loaded as the generic input loads it: the information call's size, an image one
// column wider, and the alpha image when asked; the pixels top row first.
struct Loaded {
  int result = IMAGEKIT_BAD_ARGUMENT;
  int32_t width = 0, height = 0;
  std::vector<uint8_t> rgb, alpha;
};

Loaded load(const std::string &file, bool with_alpha) {
  Loaded out;
  tiffinfodata info;
  out.result = tiffinfo(file.c_str(), &info);
  if (out.result != IMAGEKIT_OK) return out;
  out.width = info.width, out.height = info.height;
  const int32_t depth = info.bitsperpixel <= 8 ? 8 : 24;
  imagedesc image, alpha;
  if (allocimage(&image, info.width + 1, info.height, depth) != IMAGEKIT_OK ||
      allocimage(&alpha, info.width, info.height, 8) != IMAGEKIT_OK) {
    out.result = IMAGEKIT_BAD_MEMORY;
    return out;
  }
  out.result = with_alpha ? loadtifwithalpha(file.c_str(), &image, &alpha) : loadtif(file.c_str(), &image);
  for (int32_t y = 0; y < info.height; ++y) {
    const uint8_t *row = image.pixels + size_t(info.height - 1 - y) * image.rowbytes;
    const uint8_t *a = alpha.pixels + size_t(info.height - 1 - y) * alpha.rowbytes;
    for (int32_t x = 0; x < info.width; ++x) {
      if (depth == 8) {
        const RGBQUAD &p = image.palette[row[x]];
        out.rgb.insert(out.rgb.end(), {p.rgbRed, p.rgbGreen, p.rgbBlue});
      } else {
        out.rgb.insert(out.rgb.end(), {row[3 * x + 2], row[3 * x + 1], row[3 * x]});
      }
      if (with_alpha) out.alpha.push_back(a[x]);
    }
  }
  freeimage(&image);
  freeimage(&alpha);
  return out;
}

// Samples that differ between two pictures.
size_t differing(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
  if (a.size() != b.size()) return std::max(a.size(), b.size());
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

// A picture stored in each of the eight orientations shows as the picture of the first, at its
// shown size, through the sample-by-sample path (RGB, grey, alpha, tiles) and through libtiff's
// RGBA reader (CMYK); ImageMagick's own turning of the RGB files agrees.
TEST(TiffOrientation, EveryOrientationShowsOnePicture) {
  TempDir tmp;
  struct Kind {
    const char *name, *maker, *args;
    bool alpha;
  } kinds[] = {{"rgb", "pil", "", false},
               {"grey", "pil", "mode=L", false},
               {"rgba", "pil", "mode=RGBA", true},
               {"tiles", "magick", "magick=-define\\ tiff:tile-geometry=16x16", false},
               {"cmyk", "pil", "mode=CMYK", false}};
  for (const Kind &k : kinds) {
    Loaded first;
    for (int o = 1; o <= 8; ++o) {
      std::string file = tmp.path(std::string(k.name) + std::to_string(o) + ".tif");
      ASSERT_TRUE(imagekit_test::make_fixture(k.maker, file, std::string(k.args) + " orientation=" + std::to_string(o)));
      Loaded got = load(file, k.alpha);
      ASSERT_EQ(got.result, IMAGEKIT_OK) << k.name << " " << o;
      EXPECT_EQ(got.width, 37) << k.name << " " << o;
      EXPECT_EQ(got.height, 23) << k.name << " " << o;
      if (o == 1) {
        first = got;
        continue;
      }
      EXPECT_EQ(differing(got.rgb, first.rgb), 0u) << k.name << " " << o;
      EXPECT_EQ(differing(got.alpha, first.alpha), 0u) << k.name << " " << o;
      if (std::string(k.name) != "rgb") continue;
      Pnm turned;
      ASSERT_TRUE(imagekit_test::decode_with("/usr/bin/convert '" + file + "' -auto-orient ppm:-", tmp.path("ref.ppm"), &turned));
      EXPECT_EQ(differing(turned.samples, got.rgb), 0u) << o;
    }
  }
}

}  // namespace
