// The kit's descriptors, its own decoders on hand-made and damaged files, and colour
// reduction.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>

#include "platform/imagekit/imagekit.h"
#include "platform/imagekit/kit.h"
#include "tests/imagekit/fixture.h"

namespace {

using imagekit_test::TempDir;

uint8_t *row_of(const imagedesc &image, int32_t y) {
  return image.pixels + size_t(image.header->biHeight - 1 - y) * image.rowbytes;
}

TEST(Descriptor, AllocImageLaysOutABottomUpDib) {
  struct Case {
    int32_t width, height, bits;
    int result;
    uint32_t rowbytes;
  } cases[] = {{5, 3, 24, IMAGEKIT_OK, 16}, {5, 3, 8, IMAGEKIT_OK, 8}, {4, 1, 24, IMAGEKIT_OK, 12},
               {0, 3, 8, IMAGEKIT_BAD_ARGUMENT, 0}, {3, 3, 16, IMAGEKIT_BAD_BPP, 0},
               {40000, 2, 8, IMAGEKIT_BAD_SIZE, 0}};
  for (const Case &c : cases) {
    imagedesc image;
    ASSERT_EQ(allocimage(&image, c.width, c.height, c.bits), c.result) << c.width;
    if (c.result != IMAGEKIT_OK) {
      EXPECT_EQ(image.pixels, nullptr);
      continue;
    }
    EXPECT_EQ(image.rowbytes, c.rowbytes);
    EXPECT_EQ(image.header->biWidth, c.width);
    EXPECT_EQ(image.header->biHeight, c.height);
    EXPECT_EQ(image.header->biBitCount, c.bits);
    EXPECT_EQ(image.right, uint32_t(c.width - 1));
    EXPECT_EQ(image.bottom, uint32_t(c.height - 1));
    EXPECT_EQ(reinterpret_cast<uint8_t *>(image.palette), reinterpret_cast<uint8_t *>(image.header) + 40);
    EXPECT_EQ(image.pixels, reinterpret_cast<uint8_t *>(image.palette) + 1024);
    freeimage(&image);
    EXPECT_EQ(image.pixels, nullptr);
  }
}

// A fill puts its one pixel over the whole span, a span longer than one put's block of 256
// included, from a start left of the picture and up to its right edge.
TEST(Target, FillSpreadsOnePixelOverItsSpan) {
  struct Case {
    int32_t x, count, first, last;
  } cases[] = {{0, 1, 0, 0},     {3, 255, 3, 257},   {0, 256, 0, 255},
               {0, 257, 0, 256}, {-5, 600, 0, 594}, {590, 40, 590, 599}};
  const RGBQUAD palette[2] = {{0, 0, 0, 0}, {9, 8, 7, 0}};
  const uint8_t pixel[3] = {1, 2, 3};  // indexed: entry 1
  for (int bits : {8, 24})
    for (const Case &c : cases) {
      imagedesc image, alpha;
      ASSERT_EQ(allocimage(&image, 600, 2, bits), IMAGEKIT_OK);
      ASSERT_EQ(allocimage(&alpha, 600, 2, 8), IMAGEKIT_OK);
      imagekit::ImageTarget target(&image, &alpha);
      ASSERT_EQ(bits == 24 ? target.begin_colour(600, 2) : target.begin_indexed(600, 2, palette, 2, false),
                IMAGEKIT_OK);
      target.fill(1, c.x, pixel, c.count, 77);
      for (int32_t y = 0; y < 2; y++)
        for (int32_t x = 0; x < 600; x++) {
          const bool inside = y == 1 && x >= c.first && x <= c.last;
          const uint8_t *p = row_of(image, y) + x * (bits / 8);
          SCOPED_TRACE(testing::Message() << bits << " bits, fill at " << c.x << " of " << c.count << ", pixel "
                                          << x << " of row " << y);
          ASSERT_EQ(p[0], inside ? 1 : 0);
          if (bits == 24) {
            ASSERT_EQ(p[1], inside ? 2 : 0);
            ASSERT_EQ(p[2], inside ? 3 : 0);
          }
          ASSERT_EQ(row_of(alpha, y)[x], inside ? 77 : 0);
        }
      freeimage(&image);
      freeimage(&alpha);
    }
}

// A 4-bit RLE bitmap: 6 x 4 pixels with a run, an absolute run, an end of line, a delta and
// an early end of bitmap.  Passed-over pixels are index 0.
TEST(Bmp, Rle4RunsDeltasAndEndsGiveTheirPixels) {
  std::vector<uint8_t> f = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // offset patched below
                            40, 0, 0, 0, 6, 0, 0, 0, 4, 0, 0, 0, 1, 0, 4, 0, 2, 0, 0, 0,
                            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 16; ++i) f.insert(f.end(), {uint8_t(i * 16), uint8_t(i), uint8_t(255 - i * 16), 0});
  f[10] = uint8_t(f.size());
  std::vector<uint8_t> rle = {
      5, 0x12,              // bottom row: 1 2 1 2 1
      0, 0,                 // end of line
      0, 4, 0x34, 0x56,     // second row: absolute 3 4 5 6
      0, 2, 1, 1,           // delta: right 1, up 1 -> third row... one row up, column 5
      1, 0x70,              // 7 at column 5 of the third row
      0, 1};                // end of bitmap: the top row stays 0
  f.insert(f.end(), rle.begin(), rle.end());
  TempDir tmp;
  std::string name = tmp.path("rle4.bmp");
  ASSERT_TRUE(imagekit_test::write_file(name, f));
  imagedesc image;
  ASSERT_EQ(allocimage(&image, 6, 4, 8), IMAGEKIT_OK);
  std::memset(image.pixels, 9, image.rowbytes * 4);
  ASSERT_EQ(loadbmp(name.c_str(), &image), IMAGEKIT_OK);
  const uint8_t want[4][6] = {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 7}, {3, 4, 5, 6, 0, 0}, {1, 2, 1, 2, 1, 0}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(row_of(image, y)[x], want[y][x]) << x << "," << y;
  EXPECT_EQ(image.colours, 16);
  EXPECT_EQ(image.palette[3].rgbBlue, 48);
  freeimage(&image);
}

// Damaged copies of files of each format load to an error or to a picture, never past the
// image's bounds (AddressSanitizer watches) and never with the process ended.
TEST(Loaders, DamagedFilesFailWithAnErrorResult) {
  TempDir tmp;
  struct Source {
    const char *ext, *kind, *args;
    int (*load)(const char *, imagedesc *);
  } sources[] = {{"bmp", "pil", "mode=P", loadbmp},
                 {"bmp", "magick", "magick=-colors\\ 100\\ -compress\\ RLE prefix=BMP3:", loadbmp},
                 {"tga", "pil", "save=compression:tga_rle", loadtga},
                 {"pcx", "pil", "", loadpcx},
                 {"png", "pil", "", loadpng},
                 {"jpg", "jpeg", "", loadjpg},
                 {"tif", "pil", "save=compression:tiff_lzw", loadtif},
                 {"gif", "pil", "mode=P", loadgif}};
  for (const Source &s : sources) {
    std::string name = tmp.path(std::string("src.") + s.ext);
    ASSERT_TRUE(imagekit_test::make_fixture(s.kind, name, s.args));
    std::vector<uint8_t> good = imagekit_test::read_file(name);
    imagedesc image;
    ASSERT_EQ(allocimage(&image, 12, 7, 24), IMAGEKIT_OK);
    // Cut short: an error, the part that was read stays.
    for (size_t keep : {size_t(0), size_t(10), good.size() / 2}) {
      std::vector<uint8_t> cut(good.begin(), good.begin() + keep);
      ASSERT_TRUE(imagekit_test::write_file(name, cut));
      EXPECT_LT(s.load(name.c_str(), &image), 0) << s.ext << " cut to " << keep;
    }
    // Flipped bytes: any result, no crash.
    std::vector<uint8_t> flipped = good;
    for (size_t i = 8; i < flipped.size(); i += 13) flipped[i] ^= 0xA5;
    ASSERT_TRUE(imagekit_test::write_file(name, flipped));
    s.load(name.c_str(), &image);
    EXPECT_EQ(s.load(tmp.path("missing.x").c_str(), &image), IMAGEKIT_BAD_OPEN);
    freeimage(&image);
  }
}

TEST(Loaders, TrueColourFilesRefuseAnEightBitImage) {
  TempDir tmp;
  std::string name = tmp.path("c.png");
  ASSERT_TRUE(imagekit_test::make_fixture("pil", name));
  imagedesc image;
  ASSERT_EQ(allocimage(&image, 37, 23, 8), IMAGEKIT_OK);
  EXPECT_EQ(loadpng(name.c_str(), &image), IMAGEKIT_BAD_BPP);
  freeimage(&image);
}

TEST(Loaders, FilesLargerThanTheImageAreCutAtTheActiveRectangle) {
  TempDir tmp;
  std::string name = tmp.path("c.bmp");
  ASSERT_TRUE(imagekit_test::make_fixture("pil", name));
  imagedesc full, part;
  ASSERT_EQ(allocimage(&full, 37, 23, 24), IMAGEKIT_OK);
  ASSERT_EQ(allocimage(&part, 12, 9, 24), IMAGEKIT_OK);
  std::memset(part.pixels, 0x77, part.rowbytes * 9);
  part.left = 2, part.top = 3, part.right = 9, part.bottom = 7;  // 8 x 5 inside a 12 x 9 image
  ASSERT_EQ(loadbmp(name.c_str(), &full), IMAGEKIT_OK);
  ASSERT_EQ(loadbmp(name.c_str(), &part), IMAGEKIT_OK);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 12; ++x) {
      bool inside = x >= 2 && x <= 9 && y >= 3 && y <= 7;
      for (int c = 0; c < 3; ++c)
        EXPECT_EQ(row_of(part, y)[3 * x + c], inside ? row_of(full, y - 3)[3 * (x - 2) + c] : 0x77) << x << "," << y;
    }
  freeimage(&full);
  freeimage(&part);
}

// An uncompressed little-endian grey TIFF of one strip: `samples` samples a pixel of `bits`
// each (written as bytes), the first the grey level x * 40 + y, the rest extra samples of no
// stated kind.
std::vector<uint8_t> grey_tiff(uint32_t width, uint32_t height, uint16_t samples, uint16_t bits = 8) {
  std::vector<uint8_t> f = {'I', 'I', 42, 0, 8, 0, 0, 0};
  auto put16 = [&](uint32_t v) { f.insert(f.end(), {uint8_t(v), uint8_t(v >> 8)}); };
  auto put32 = [&](uint32_t v) { put16(v & 0xFFFF), put16(v >> 16); };
  const uint32_t entries = 10, data_at = 8 + 2 + entries * 12 + 4;
  const uint32_t bytes = width * height * samples;
  put16(entries);
  auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
    put16(tag), put16(type), put32(1);
    type == 3 ? (put16(value), put16(0)) : put32(value);
  };
  entry(256, 4, width);
  entry(257, 4, height);
  entry(258, 3, bits);     // bits per sample, the same for every sample
  entry(259, 3, 1);        // no compression
  entry(262, 3, 1);        // black is zero
  entry(273, 4, data_at);  // the strip
  entry(277, 3, samples);
  entry(278, 4, height);
  entry(279, 4, bytes);
  entry(284, 3, 1);  // contiguous samples
  put32(0);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      for (uint16_t s = 0; s < samples; ++s) f.push_back(s == 0 ? uint8_t(x * 40 + y) : uint8_t(200 + s));
  return f;
}

// Extra samples beyond the colour are passed over; a header with more samples a pixel than
// any colour kind holds is refused before its rows are read (such rows could ask for a
// gigabyte on a picture of a few thousand pixels).
TEST(Loaders, TiffExtraSamplesArePassedOverAndAbsurdCountsRefused) {
  TempDir tmp;
  std::string name = tmp.path("extra.tif");
  struct Case {
    uint16_t samples;
    int result;
  } cases[] = {{1, IMAGEKIT_OK}, {5, IMAGEKIT_OK}, {16, IMAGEKIT_OK}, {17, IMAGEKIT_BAD_FORMAT},
               {4096, IMAGEKIT_BAD_FORMAT}};
  for (const Case &c : cases) {
    ASSERT_TRUE(imagekit_test::write_file(name, grey_tiff(4, 3, c.samples)));
    tiffinfodata info;
    ASSERT_EQ(tiffinfo(name.c_str(), &info), IMAGEKIT_OK) << c.samples;
    EXPECT_EQ(info.samplesperpixel, c.samples);
    imagedesc image;
    ASSERT_EQ(allocimage(&image, 4, 3, 24), IMAGEKIT_OK);
    ASSERT_EQ(loadtif(name.c_str(), &image), c.result) << c.samples;
    for (int y = 0; c.result == IMAGEKIT_OK && y < 3; ++y)
      for (int x = 0; x < 4; ++x)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(row_of(image, y)[3 * x + k], x * 40 + y) << c.samples << " " << x << "," << y;
    freeimage(&image);
  }
  // A header whose bits a pixel pass what the field holds gives the field's largest, and is
  // refused as a kind that is not read.
  ASSERT_TRUE(imagekit_test::write_file(name, grey_tiff(1, 1, 65535, 65535)));
  tiffinfodata info;
  ASSERT_EQ(tiffinfo(name.c_str(), &info), IMAGEKIT_BAD_FORMAT);
  EXPECT_EQ(info.bitspersample, 65535);
  EXPECT_EQ(info.samplesperpixel, 65535);
  EXPECT_EQ(info.bitsperpixel, INT32_MAX);
  imagedesc image;
  ASSERT_EQ(allocimage(&image, 1, 1, 24), IMAGEKIT_OK);
  EXPECT_EQ(loadtif(name.c_str(), &image), IMAGEKIT_BAD_FORMAT);
  freeimage(&image);
}

// A 24-bit picture with at most as many colours as asked keeps them exactly; with more, the
// median cut gives that many entries and every pixel maps to an entry near its colour.
TEST(Palette, MedianCutAndBack) {
  imagedesc rgb, pal, back;
  ASSERT_EQ(allocimage(&rgb, 64, 48, 24), IMAGEKIT_OK);
  ASSERT_EQ(allocimage(&pal, 64, 48, 8), IMAGEKIT_OK);
  ASSERT_EQ(allocimage(&back, 64, 48, 24), IMAGEKIT_OK);
  auto paint = [&](int colours) {
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) {
        uint8_t *p = row_of(rgb, y) + 3 * x;
        int k = colours ? (x / 4 + y / 6 * 16) % colours : 0;
        p[0] = colours ? uint8_t(k * 37) : uint8_t(x * 4);
        p[1] = colours ? uint8_t(k * 11) : uint8_t(y * 5);
        p[2] = colours ? uint8_t(255 - k) : uint8_t((x + y) * 2);
      }
  };
  paint(50);
  ASSERT_EQ(convertrgbtopal(64, &rgb, &pal), IMAGEKIT_OK);
  EXPECT_EQ(pal.colours, 50);
  ASSERT_EQ(convertpaltorgb(&pal, &back), IMAGEKIT_OK);
  EXPECT_EQ(0, std::memcmp(rgb.pixels, back.pixels, rgb.rowbytes * 48));

  paint(0);  // a smooth field of thousands of colours
  ASSERT_EQ(convertrgbtopal(32, &rgb, &pal), IMAGEKIT_OK);
  EXPECT_EQ(pal.colours, 32);
  ASSERT_EQ(convertpaltorgb(&pal, &back), IMAGEKIT_OK);
  std::set<int> used;
  int worst = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      used.insert(row_of(pal, y)[x]);
      for (int c = 0; c < 3; ++c)
        worst = std::max(worst, std::abs(int(row_of(rgb, y)[3 * x + c]) - int(row_of(back, y)[3 * x + c])));
    }
  EXPECT_GT(used.size(), 24u);
  EXPECT_LE(worst, 48);
  EXPECT_EQ(convertrgbtopal(1, &rgb, &pal), IMAGEKIT_BAD_ARGUMENT);
  EXPECT_EQ(convertrgbtopal(16, &pal, &rgb), IMAGEKIT_BAD_BPP);
  freeimage(&rgb);
  freeimage(&pal);
  freeimage(&back);
}

}  // namespace
