// TIFF files as other programs write them: every orientation, and sample kinds beyond the
// common ones, read as the picture they hold (or are refused by the information call).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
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

// The mean and the largest difference of two pictures' samples.
struct Difference {
  double mean = 0;
  int most = 0;
};
Difference difference(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
  Difference d;
  if (a.size() != b.size() || a.empty()) return {255, 255};
  for (size_t i = 0; i < a.size(); ++i) {
    int e = std::abs(int(a[i]) - int(b[i]));
    d.mean += e, d.most = std::max(d.most, e);
  }
  d.mean /= double(a.size());
  return d;
}

// CIE L*a*b* pictures written by Pillow through Little CMS (D50) read back as the sRGB picture
// they were made from, within the rounding of their 8-bit samples: white stays white, ICCLab
// (a and b offset by 128) and 16-bit samples read as the 8-bit CIELab file.
TEST(TiffLab, ReadsAsTheSrgbPictureItWasMadeFrom) {
  TempDir tmp;
  std::string photo = tmp.path("photo.tif"), icc = tmp.path("icc.tif"), deep = tmp.path("deep.tif"),
              white = tmp.path("white.tif");
  ASSERT_TRUE(imagekit_test::make_fixture("lab", photo, "w=64 h=48"));
  ASSERT_TRUE(imagekit_test::make_fixture("lab", icc, "w=64 h=48 icc=1"));
  ASSERT_TRUE(imagekit_test::make_fixture("lab", deep, "w=64 h=48 bits=16"));
  ASSERT_TRUE(imagekit_test::make_fixture("lab", white, "fill=255/255/255"));
  Pnm source;
  ASSERT_TRUE(imagekit_test::read_pnm(photo + ".src.ppm", &source));
  Loaded lab = load(photo, false);
  ASSERT_EQ(lab.result, IMAGEKIT_OK);
  Difference d = difference(lab.rgb, source.samples);
  EXPECT_LE(d.mean, 2.0);
  EXPECT_LE(d.most, 24);
  EXPECT_EQ(differing(load(icc, false).rgb, lab.rgb), 0u);
  EXPECT_LE(difference(load(deep, false).rgb, lab.rgb).most, 1);
  Loaded w = load(white, false);
  ASSERT_EQ(w.result, IMAGEKIT_OK);
  EXPECT_EQ(w.rgb, std::vector<uint8_t>(w.rgb.size(), 255));
}

// CMYK deeper than 8 bits reads as libtiff reads the 8-bit CMYK file of the same picture, within
// the rounding of the deeper samples to 8 bits.
TEST(TiffSampleKinds, SixteenBitCmykReadsAsEightBitCmyk) {
  TempDir tmp;
  std::string deep = tmp.path("deep.tif"), eight = tmp.path("eight.tif");
  ASSERT_TRUE(imagekit_test::make_fixture("magick", deep, "magick=-colorspace\\ CMYK\\ -depth\\ 16"));
  ASSERT_TRUE(imagekit_test::make_fixture("magick", eight, "magick=-colorspace\\ CMYK\\ -depth\\ 8"));
  Loaded a = load(deep, false), b = load(eight, false);
  ASSERT_EQ(a.result, IMAGEKIT_OK);
  ASSERT_EQ(b.result, IMAGEKIT_OK);
  EXPECT_LE(difference(a.rgb, b.rgb).most, 1);
}

// Grey samples of 3, 5, 6 and 7 bits straddle the bytes of a row; they read as ImageMagick
// reads them, within its scaling of the levels to 8 bits (it cuts where the kit rounds).
TEST(TiffSampleKinds, GreySamplesThatStraddleBytes) {
  TempDir tmp;
  for (int bits : {3, 5, 6, 7}) {
    std::string file = tmp.path("grey.tif");
    ASSERT_TRUE(imagekit_test::make_fixture("magick", file, "mode=L magick=-depth\\ " + std::to_string(bits)));
    Loaded got = load(file, false);
    ASSERT_EQ(got.result, IMAGEKIT_OK) << bits;
    Pnm ref;
    ASSERT_TRUE(imagekit_test::decode_with("/usr/bin/convert '" + file + "' -depth 8 ppm:-", tmp.path("ref.ppm"), &ref));
    EXPECT_LE(difference(got.rgb, ref.samples).most, 1) << bits;
  }
}

// Kinds that neither the sample reader nor libtiff's RGBA reader reads are refused when the
// file is looked at, not only when it is loaded: JPEG strips of 16-bit samples (libtiff's
// codec decodes 8-bit ones), floating-point and 12-bit RGB.
TEST(TiffSampleKinds, KindsNotReadAreRefusedByTheInformationCall) {
  TempDir tmp;
  const char *kinds[] = {"magick=-colorspace\\ CMYK\\ -compress\\ JPEG retag=258:16/16/16/16",
                         "magick=-depth\\ 32\\ -define\\ quantum:format=floating-point",
                         "magick=-depth\\ 12"};
  for (const char *args : kinds) {
    std::string file = tmp.path("kind.tif");
    ASSERT_TRUE(imagekit_test::make_fixture("magick", file, args));
    tiffinfodata info;
    EXPECT_EQ(tiffinfo(file.c_str(), &info), IMAGEKIT_BAD_FORMAT) << args;
    imagedesc image;
    ASSERT_EQ(allocimage(&image, 38, 23, 24), IMAGEKIT_OK);
    EXPECT_EQ(loadtif(file.c_str(), &image), IMAGEKIT_BAD_FORMAT) << args;
    freeimage(&image);
  }
}

// A tiled picture whose tiles would take more memory than any picture may (a 16 x 16 picture
// in one tile said to be 65520 pixels a side) is refused when loaded, not read into a tile
// buffer of that size.
TEST(TiffSampleKinds, TilesLargerThanAnyPictureAreRefused) {
  TempDir tmp;
  std::string file = tmp.path("tiles.tif");
  ASSERT_TRUE(imagekit_test::make_fixture(
      "magick", file, "w=16 h=16 magick=-define\\ tiff:tile-geometry=16x16 retag=322:65520,323:65520"));
  imagedesc image;
  ASSERT_EQ(allocimage(&image, 17, 16, 24), IMAGEKIT_OK);
  EXPECT_EQ(loadtif(file.c_str(), &image), IMAGEKIT_BAD_SIZE);
  freeimage(&image);
}

}  // namespace
