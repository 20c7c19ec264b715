// Every writer's file read back by an independent decoder (and by our own loader) gives the
// pixels written; JPEG within its quality.  PNG files also pass pngcheck.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/imagekit/imagekit.h"
#include "tests/imagekit/fixture.h"

namespace {

using imagekit_test::Pnm;
using imagekit_test::TempDir;

enum Kind { COLOUR, PALETTE, GREY };

// A test picture in an image whose active rectangle leaves a border of 2 pixels unwritten.
struct Picture {
  // The image has a border of 2 pixels on every side; left and top are 2, while right and bottom
  // are w+1 and h+1. The active rectangle therefore covers w columns and h rows (29 wide gives
  // columns 2 to 30), and the border pixels are written with a colour that the active pixels are
  // checked not to need.
  imagedesc image;
  int32_t width, height;
  Picture(Kind kind, int32_t w, int32_t h) : width(w), height(h) {
    allocimage(&image, w + 4, h + 4, kind == COLOUR ? 24 : 8);
    image.left = image.top = 2;
    image.right = uint32_t(w + 1);
    image.bottom = uint32_t(h + 1);
    for (int i = 0; i < 256; ++i) {
      uint8_t v = uint8_t(i);
      // Non-grey palettes give each channel a different function of the index, so a reader that
      // swaps or drops channels is caught. Grey palettes map index i to level i in all three
      // channels.
      image.palette[i] = kind == GREY ? RGBQUAD{v, v, v, 0} : RGBQUAD{uint8_t(i), uint8_t(255 - i), uint8_t(i / 2 + 50), 0};
    }
    // Only 200 entries are declared for PALETTE pictures. The border index 199 is the last of
    // them, and the active indices stay below it: with 29 by 13, x*3+y*5 reaches at most 30*3+14*5
    // = 160.
    image.colours = kind == PALETTE ? 200 : 256;
    for (int32_t y = 0; y < h + 4; ++y) {
      // Rows are stored bottom-up, so picture row y lives at stored row h+3-y, and row 0 is the
      // last one in memory.
      uint8_t *row = image.pixels + size_t(h + 3 - y) * image.rowbytes;
      for (int32_t x = 0; x < w + 4; ++x) {
        bool border = x < 2 || y < 2 || x >= w + 2 || y >= h + 2;
        if (kind == COLOUR) {
          // Colour pixels are stored blue, green, red, matching the reversal in rgb(). The uint8_t
          // casts let the gradients wrap rather than overflow.
          row[3 * x] = border ? 255 : uint8_t(x * 5 + y);
          row[3 * x + 1] = border ? 0 : uint8_t(y * 9);
          row[3 * x + 2] = border ? 255 : uint8_t(128 + x * 2 - y);
        } else {
          row[x] = border ? 199 : uint8_t(x * 3 + y * 5);
        }
      }
    }
  }
  ~Picture() { freeimage(&image); }
  // Written pixel (x, y) of the rectangle as red, green, blue.
  void rgb(int32_t x, int32_t y, uint8_t out[3]) const {
    // Rectangle coordinates are shifted by the border of 2 and flipped through biHeight, because
    // the image is stored bottom-up.
    const uint8_t *row = image.pixels + size_t(image.header->biHeight - 1 - (y + 2)) * image.rowbytes;
    if (image.header->biBitCount == 24) {
      const uint8_t *p = row + 3 * size_t(x + 2);
      out[0] = p[2], out[1] = p[1], out[2] = p[0];
    } else {
      const RGBQUAD &p = image.palette[row[x + 2]];
      out[0] = p.rgbRed, out[1] = p.rgbGreen, out[2] = p.rgbBlue;
    }
  }
};

// A size mismatch returns 1000, above every tolerance, so the expectation fails. A grey reference
// (depth below 3) has one sample per pixel, which is compared with each of red, green and blue.
int largest_difference(const Picture &pic, const Pnm &ref) {
  if (ref.width != pic.width || ref.height != pic.height) return 1000;
  int worst = 0;
  for (int32_t y = 0; y < pic.height; ++y)
    for (int32_t x = 0; x < pic.width; ++x) {
      uint8_t rgb[3];
      pic.rgb(x, y, rgb);
      for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(int(rgb[k]) - int(ref.at(x, y)[ref.depth < 3 ? 0 : k])));
    }
  return worst;
}

// One writer under test. The tolerance is the largest allowed sample difference against the
// independent decoder, and 0 demands an exact match.
struct WriteCase {
  const char *name;
  Kind kind;
  const char *ext;
  int (*write)(const char *, const imagedesc *);
  const char *reader;  // independent decoder, %s the file
  int tolerance;
  int (*load)(const char *, imagedesc *);
};

// Replaces the first %s with the file path in single quotes, so that the shell reads it as one
// word.
std::string with_file(std::string text, const std::string &file) {
  size_t at = text.find("%s");
  return text.replace(at, 2, "'" + file + "'");
}

class Writers : public ::testing::TestWithParam<WriteCase> {};

// Writes the picture, then decodes it with the external tool and compares the result with the
// written rectangle. Finally our own loader must match the external decoder's pixels exactly, even
// for JPEG.
TEST_P(Writers, FilesReadBackToThePixelsWritten) {
  const WriteCase &c = GetParam();
  Picture pic(c.kind, 29, 13);
  TempDir tmp;
  std::string file = tmp.path(std::string("out.") + c.ext);
  ASSERT_EQ(c.write(file.c_str(), &pic.image), IMAGEKIT_OK);
  Pnm ref;
  ASSERT_TRUE(imagekit_test::decode_with(with_file(c.reader, file), tmp.path("ref.pnm"), &ref));
  EXPECT_LE(largest_difference(pic, ref), c.tolerance);
  if (std::string(c.ext) == "png") {
    EXPECT_TRUE(imagekit_test::run("pngcheck -q '" + file + "' >/dev/null"));
  }
  // Our own loader reads the file back to the independent decoder's pixels.
  imagedesc back;
  // The image is 24-bit for colour pictures and for any lossy case (nonzero tolerance), so grey
  // and palette JPEGs load as colour. Lossless palette and grey files load into 8-bit images.
  ASSERT_EQ(allocimage(&back, pic.width, pic.height, c.kind == COLOUR || c.tolerance ? 24 : 8), IMAGEKIT_OK);
  ASSERT_EQ(c.load(file.c_str(), &back), IMAGEKIT_OK);
  int wrong = 0;
  for (int32_t y = 0; y < pic.height; ++y)
    for (int32_t x = 0; x < pic.width; ++x) {
      const uint8_t *row = back.pixels + size_t(pic.height - 1 - y) * back.rowbytes;
      uint8_t rgb[3];
      // The pixel is read through the palette or as reversed BGR bytes, whichever depth the loader
      // produced.
      if (back.header->biBitCount == 8) {
        const RGBQUAD &p = back.palette[row[x]];
        rgb[0] = p.rgbRed, rgb[1] = p.rgbGreen, rgb[2] = p.rgbBlue;
      } else {
        rgb[0] = row[3 * x + 2], rgb[1] = row[3 * x + 1], rgb[2] = row[3 * x];
      }
      for (int k = 0; k < 3; ++k) wrong += rgb[k] != ref.at(x, y)[ref.depth < 3 ? 0 : k];
    }
  EXPECT_EQ(wrong, 0);
  freeimage(&back);
}

// Adapters that fix the third argument, so that each writer fits the two-argument signature of
// WriteCase; savejpg gets 90.
int bmp(const char *n, const imagedesc *i) { return savebmp(n, i, 0); }
int jpg(const char *n, const imagedesc *i) { return savejpg(n, i, 90); }
int tga(const char *n, const imagedesc *i) { return savetga(n, i, 0); }
int tga_rle(const char *n, const imagedesc *i) { return savetga(n, i, 1); }
int tif(const char *n, const imagedesc *i) { return savetif(n, i, 0); }
int tif_lzw(const char *n, const imagedesc *i) { return savetif(n, i, 1); }
int png(const char *n, const imagedesc *i) { return savepng(n, i, 0); }

// Each case's name field becomes the suffix of its test name.
INSTANTIATE_TEST_SUITE_P(
    Files, Writers,
    ::testing::Values(WriteCase{"bmp_24bit", COLOUR, "bmp", bmp, "bmptopnm %s", 0, loadbmp},
                      WriteCase{"bmp_8bit", PALETTE, "bmp", bmp, "bmptopnm %s", 0, loadbmp},
                      WriteCase{"jpeg_colour", COLOUR, "jpg", jpg, "djpeg -pnm %s", 12, loadjpg},
                      WriteCase{"jpeg_grey", GREY, "jpg", jpg, "djpeg -pnm %s", 8, loadjpg},
                      WriteCase{"jpeg_palette", PALETTE, "jpg", jpg, "djpeg -pnm %s", 40, loadjpg},
                      WriteCase{"tga_24bit", COLOUR, "tga", tga, "tgatoppm %s", 0, loadtga},
                      WriteCase{"tga_24bit_rle", COLOUR, "tga", tga_rle, "tgatoppm %s", 0, loadtga},
                      WriteCase{"tga_8bit_rle", PALETTE, "tga", tga_rle, "tgatoppm %s", 0, loadtga},
                      WriteCase{"tga_grey_rle", GREY, "tga", tga_rle, "tgatoppm %s", 0, loadtga},
                      WriteCase{"tiff_24bit", COLOUR, "tif", tif, "tifftopnm %s", 0, loadtif},
                      WriteCase{"tiff_24bit_lzw", COLOUR, "tif", tif_lzw, "tifftopnm %s", 0, loadtif},
                      WriteCase{"tiff_8bit_lzw", PALETTE, "tif", tif_lzw, "tifftopnm %s", 0, loadtif},
                      WriteCase{"tiff_grey_lzw", GREY, "tif", tif_lzw, "tifftopnm %s", 0, loadtif},
                      WriteCase{"pcx_24bit", COLOUR, "pcx", savepcx, "pcxtoppm %s", 0, loadpcx},
                      WriteCase{"pcx_8bit", PALETTE, "pcx", savepcx, "pcxtoppm %s", 0, loadpcx},
                      WriteCase{"gif_8bit", PALETTE, "gif", savegif, "giftopnm %s", 0, loadgif},
                      WriteCase{"png_24bit", COLOUR, "png", png, "pngtopam %s", 0, loadpng},
                      WriteCase{"png_8bit", PALETTE, "png", png, "pngtopam %s", 0, loadpng},
                      WriteCase{"png_grey", GREY, "png", png, "pngtopam %s", 0, loadpng}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Writers, RefuseWhatTheFormatCannotHold) {
  Picture colour(COLOUR, 8, 8);
  TempDir tmp;
  // GIF refuses a 24-bit image, savetga refuses 2 as its third argument, and savebmp refuses a
  // null image. Writing into a directory that does not exist reports an open failure from both the
  // BMP and the TIFF writer.
  EXPECT_EQ(savegif(tmp.path("a.gif").c_str(), &colour.image), IMAGEKIT_BAD_BPP);
  EXPECT_EQ(savetga(tmp.path("a.tga").c_str(), &colour.image, 2), IMAGEKIT_BAD_ARGUMENT);
  EXPECT_EQ(savebmp(tmp.path("a.bmp").c_str(), nullptr, 0), IMAGEKIT_BAD_ARGUMENT);
  EXPECT_EQ(savebmp(tmp.path("missing/a.bmp").c_str(), &colour.image, 0), IMAGEKIT_BAD_OPEN);
  EXPECT_EQ(savetif(tmp.path("missing/a.tif").c_str(), &colour.image, 1), IMAGEKIT_BAD_OPEN);
}

}  // namespace
