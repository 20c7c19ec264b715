// Every loader against an independent decoder: files made by Pillow, ImageMagick and netpbm,
// loaded as the generic input loads them (an image one column wider than the picture, 8 bits
// for palette and grey files and 24 otherwise), must give the decoder's pixels exactly.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/imagekit/imagekit.h"
#include "tests/imagekit/fixture.h"

namespace {

using imagekit_test::Pnm;
using imagekit_test::TempDir;

// Width, height and bits a pixel as each format's information call reports them, so the test can
// handle all formats alike.
struct Size {
  int32_t width = 0, height = 0, bits = 0;
};

// One row per format: the extension that selects it, a call that fills Size, the plain loader, and
// the loader that also fills an alpha image (null for formats without one).
struct Format {
  const char *ext;
  int (*size)(const char *, Size *);
  int (*load)(const char *, imagedesc *);
  int (*load_alpha)(const char *, imagedesc *, imagedesc *);
};

// The lambdas capture nothing, so each converts to the plain function pointer that Format::size
// expects; each copies its format's own information struct into Size and passes the call's result
// through unchanged.
const Format kFormats[] = {
    {"bmp", [](const char *n, Size *s) { BITMAPINFOHEADER i; int r = bmpinfo(n, &i); *s = {i.biWidth, i.biHeight, i.biBitCount}; return r; }, loadbmp, nullptr},
    {"tga", [](const char *n, Size *s) { tgainfodata i; int r = tgainfo(n, &i); *s = {i.width, i.height, i.bitsperpixel}; return r; }, loadtga, loadtgawithalpha},
    {"pcx", [](const char *n, Size *s) { pcxinfodata i; int r = pcxinfo(n, &i); *s = {i.width, i.height, i.bitsperpixel}; return r; }, loadpcx, nullptr},
    {"png", [](const char *n, Size *s) { pnginfodata i; int r = pnginfo(n, &i); *s = {i.width, i.height, i.bitsperpixel}; return r; }, loadpng, loadpngwithalpha},
    {"jpg", [](const char *n, Size *s) { jpeginfodata i; int r = jpeginfo(n, &i); *s = {i.width, i.height, i.bitsperpixel}; return r; }, loadjpg, nullptr},
    {"tif", [](const char *n, Size *s) { tiffinfodata i; int r = tiffinfo(n, &i); *s = {i.width, i.height, i.bitsperpixel}; return r; }, loadtif, loadtifwithalpha},
    {"gif", [](const char *n, Size *s) { gifinfodata i; int r = gifinfo(n, &i); *s = {i.width, i.height, i.bitsperpixel}; return r; }, loadgif, nullptr},
};

const Format &format_of(const std::string &ext) {
  for (const Format &f : kFormats)
    if (ext == f.ext) return f;
  // An extension that is not in the table falls back to the first entry, the BMP one.
  return kFormats[0];
}

// One parameterised case; name becomes the test's suffix.
struct LoadCase {
  const char *name;
  const char *ext;
  const char *kind;  // make_fixtures.py kind and arguments
  const char *args;
  // Decoder writing PNM to its standard output, %s the file; "pil" decodes with Pillow.
  const char *reference;
  // Decoder writing the alpha channel as PGM into %o; null when the case loads no alpha.
  const char *alpha_reference = nullptr;
};

// Puts the quoted file in place of every %s and the quoted output in place of every %o; since the
// quote closes right before the text that follows, "%s.src.png" becomes 'dir/in.tif'.src.png,
// which the shell reads as one word naming a file beside the input.
std::string fill(std::string text, const std::string &file, const std::string &out) {
  for (size_t at; (at = text.find("%s")) != std::string::npos;) text.replace(at, 2, "'" + file + "'");
  for (size_t at; (at = text.find("%o")) != std::string::npos;) text.replace(at, 2, "'" + out + "'");
  return text;
}

// Fills colour with the reference picture and, when the case has an alpha reference, fills alpha
// with its alpha channel; gives false when a decoder fails or its output cannot be read.
bool reference_decode(const LoadCase &c, const TempDir &tmp, const std::string &file, Pnm *colour, Pnm *alpha) {
  std::string ppm = tmp.path("ref.pnm"), pgm = tmp.path("alpha.pgm");
  // With "pil", the fixture script's decode kind writes the colour picture and the alpha channel
  // together, to the two paths passed as its arguments; the alpha file is read only when the case
  // asks for alpha.
  if (std::string(c.reference) == "pil") {
    if (!imagekit_test::make_fixture("decode", file, "'" + ppm + "' '" + pgm + "'")) return false;
    return imagekit_test::read_pnm(ppm, colour) && (!c.alpha_reference || imagekit_test::read_pnm(pgm, alpha));
  }
  // The colour command writes to standard output, which decode_with sends to the PNM file; colour
  // commands use no %o, so it is given an empty path.
  if (!imagekit_test::decode_with(fill(c.reference, file, ""), ppm, colour)) return false;
  if (!c.alpha_reference) return true;
  // A decoder that names no output file writes the alpha channel to its standard output.
  bool to_file = std::string(c.alpha_reference).find("%o") != std::string::npos;
  // A decoder given %o writes the alpha file itself, and its standard output, the colour picture
  // again, is thrown away; otherwise its standard output is the alpha channel and goes to the
  // file, so "pngtopam -alpha %s" becomes pngtopam -alpha 'in.png' > 'alpha.pgm'.
  std::string command = fill(c.alpha_reference, file, pgm) + (to_file ? " >/dev/null" : " > '" + pgm + "'");
  // Error messages are discarded; success needs both a succeeding command and a readable PGM.
  return imagekit_test::run(command + " 2>/dev/null") && imagekit_test::read_pnm(pgm, alpha);
}

class Loaders : public ::testing::TestWithParam<LoadCase> {};

TEST_P(Loaders, GiveTheIndependentDecodersPixels) {
  const LoadCase &c = GetParam();
  const Format &f = format_of(c.ext);
  TempDir tmp;
  std::string file = tmp.path(std::string("in.") + c.ext);
  ASSERT_TRUE(imagekit_test::make_fixture(c.kind, file, c.args));
  Size size;
  // The information call must succeed, and must match the reference's width and height, before
  // anything is loaded.
  ASSERT_EQ(f.size(file.c_str(), &size), IMAGEKIT_OK);
  Pnm ref, ref_alpha;
  ASSERT_TRUE(reference_decode(c, tmp, file, &ref, &ref_alpha));
  ASSERT_EQ(size.width, ref.width);
  ASSERT_EQ(size.height, ref.height);

  // Files reported with up to 8 bits a pixel load into an 8-bit image and deeper ones into 24
  // bits, so a file reported with 16 bits a pixel goes to 24 bits.
  int32_t depth = size.bits <= 8 ? 8 : 24;
  imagedesc image, alpha;
  // One column wider than the picture, so a loader that writes past the picture's width shows up
  // in the spare column.
  ASSERT_EQ(allocimage(&image, size.width + 1, size.height, depth), IMAGEKIT_OK);
  // The alpha image has the picture's own width and is used only by the alpha loaders.
  ASSERT_EQ(allocimage(&alpha, size.width, size.height, 8), IMAGEKIT_OK);
  // Cases with an alpha reference go through load_alpha, which is null for BMP, PCX, JPEG and GIF,
  // so such cases must name only TGA, PNG or TIFF.
  int result = c.alpha_reference ? f.load_alpha(file.c_str(), &image, &alpha) : f.load(file.c_str(), &image);
  // A failed load is reported, but the pixels are still compared so the report shows what came
  // out.
  EXPECT_EQ(result, IMAGEKIT_OK);

  int wrong = 0;
  for (int32_t y = 0; y < size.height; ++y) {
    // Images are bottom-up: picture row y is memory row height - 1 - y.
    const uint8_t *row = image.pixels + size_t(size.height - 1 - y) * image.rowbytes;
    for (int32_t x = 0; x <= size.width; ++x) {
      uint8_t rgb[3];
      // An 8-bit pixel is an index, turned into colour through the palette so that indexed and
      // grey files compare as red, green and blue.
      if (depth == 8) {
        const RGBQUAD &p = image.palette[row[x]];
        rgb[0] = p.rgbRed, rgb[1] = p.rgbGreen, rgb[2] = p.rgbBlue;
      } else {
        // 24-bit rows hold blue, green, red.
        rgb[0] = row[3 * x + 2], rgb[1] = row[3 * x + 1], rgb[2] = row[3 * x];
      }
      // The spare pixel is checked only in 24-bit images, where all three bytes must still be 0.
      if (x == size.width) {  // the spare column is left alone
        if (depth == 24 && (rgb[0] || rgb[1] || rgb[2])) ++wrong;
        continue;
      }
      const uint8_t *r = ref.at(x, y);
      for (int k = 0; k < 3; ++k) {
        // A reference of depth 1 or 2 (grey, or grey with alpha) keeps its grey in the first
        // sample, which is compared with all three channels.
        int want = ref.depth < 3 ? r[0] : r[k];
        // wrong counts every mismatch, but only the first five are reported, so a wholly wrong
        // picture gives five messages and one final failure.
        if (rgb[k] != want && wrong++ < 5) ADD_FAILURE() << "pixel " << x << "," << y << " channel " << k << ": " << int(rgb[k]) << " != " << want;
      }
      if (c.alpha_reference) {
        // The alpha image is bottom-up too, with one byte a pixel.
        uint8_t a = alpha.pixels[size_t(size.height - 1 - y) * alpha.rowbytes + size_t(x)];
        if (a != ref_alpha.at(x, y)[0] && wrong++ < 5) ADD_FAILURE() << "alpha " << x << "," << y << ": " << int(a) << " != " << int(ref_alpha.at(x, y)[0]);
      }
    }
  }
  EXPECT_EQ(wrong, 0);
  freeimage(&image);
  freeimage(&alpha);
}

// Each case's name becomes its test's suffix, so names must stay unique and be made of letters,
// digits and underscores, as googletest requires.
INSTANTIATE_TEST_SUITE_P(
    Files, Loaders,
    ::testing::Values(
        LoadCase{"bmp_1bit", "bmp", "pil", "mode=1", "bmptopnm %s"},
        LoadCase{"bmp_4bit", "bmp", "magick", "magick=-colors\\ 12 prefix=BMP3:", "bmptopnm %s"},
        LoadCase{"bmp_8bit", "bmp", "pil", "mode=P", "bmptopnm %s"},
        LoadCase{"bmp_rle8", "bmp", "magick", "magick=-colors\\ 100\\ -compress\\ RLE prefix=BMP3:", "pil"},
        LoadCase{"bmp_16bit_bitfields", "bmp", "magick", "magick=-define\\ bmp:subtype=RGB565", "bmptopnm %s"},
        LoadCase{"bmp_16bit_555", "bmp", "magick", "magick=-define\\ bmp:subtype=RGB555", "bmptopnm %s"},
        LoadCase{"bmp_24bit", "bmp", "pil", "", "bmptopnm %s"},
        LoadCase{"bmp_32bit", "bmp", "pil", "mode=RGBA", "bmptopnm %s"},
        LoadCase{"bmp_32bit_v5_bitfields", "bmp", "magick", "mode=RGBA", "bmptopnm %s"},
        LoadCase{"bmp_core_header", "bmp", "netpbm", "tool=ppmtobmp\\ -os2", "bmptopnm %s"},
        LoadCase{"bmp_top_down", "bmp", "pil", "topdown=1 w=30 h=9", "bmptopnm %s"},
        LoadCase{"tga_colour_mapped", "tga", "magick", "magick=-colors\\ 50\\ -type\\ Palette", "tgatoppm %s"},
        LoadCase{"tga_colour_mapped_rle", "tga", "magick", "magick=-colors\\ 50\\ -type\\ Palette\\ -compress\\ RLE", "tgatoppm %s"},
        LoadCase{"tga_true_colour", "tga", "pil", "", "tgatoppm %s"},
        LoadCase{"tga_true_colour_rle", "tga", "pil", "save=compression:tga_rle", "tgatoppm %s"},
        LoadCase{"tga_grey", "tga", "pil", "mode=L", "tgatoppm %s"},
        LoadCase{"tga_grey_rle", "tga", "pil", "mode=L save=compression:tga_rle", "tgatoppm %s"},
        LoadCase{"tga_grey_alpha", "tga", "pil", "mode=LA", "pil", "pil"},
        LoadCase{"tga_grey_alpha_rle", "tga", "pil", "mode=LA save=compression:tga_rle", "pil", "pil"},
        LoadCase{"tga_top_left_origin", "tga", "pil", "save=orientation:1", "tgatoppm %s"},
        LoadCase{"tga_alpha", "tga", "pil", "mode=RGBA save=compression:tga_rle", "tgatoppm %s", "tgatoppm --alphaout=%o %s"},
        LoadCase{"pcx_8bit", "pcx", "pil", "mode=P", "pcxtoppm %s"},
        LoadCase{"pcx_24bit", "pcx", "pil", "w=33", "pcxtoppm %s"},
        LoadCase{"pcx_1bit", "pcx", "pil", "mode=1", "pcxtoppm %s"},
        LoadCase{"png_grey", "png", "pil", "mode=L", "pngtopam %s"},
        LoadCase{"png_grey_1bit", "png", "pil", "mode=1", "pngtopam %s"},
        LoadCase{"png_grey_16bit", "png", "pil", "mode=I16", "pngtopam %s"},
        LoadCase{"png_palette", "png", "pil", "mode=P", "pngtopam %s"},
        LoadCase{"png_rgb", "png", "pil", "", "pngtopam %s"},
        LoadCase{"png_rgb_16bit", "png", "magick", "magick=-depth\\ 16 prefix=PNG48:", "pngtopam %s"},
        LoadCase{"png_rgba", "png", "pil", "mode=RGBA", "pngtopam %s", "pngtopam -alpha %s"},
        LoadCase{"png_grey_alpha", "png", "pil", "mode=LA", "pngtopam %s", "pngtopam -alpha %s"},
        LoadCase{"png_interlaced", "png", "magick", "magick=-interlace\\ PNG", "pngtopam %s"},
        LoadCase{"jpeg_baseline", "jpg", "jpeg", "", "djpeg -pnm %s"},
        LoadCase{"jpeg_progressive", "jpg", "jpeg", "progressive=1", "djpeg -pnm %s"},
        LoadCase{"jpeg_grey", "jpg", "jpeg", "mode=L", "djpeg -pnm %s"},
        LoadCase{"jpeg_cmyk", "jpg", "magick", "magick=-colorspace\\ CMYK", "djpeg -pnm %s"},
        LoadCase{"tiff_lzw_strips", "tif", "pil", "save=compression:tiff_lzw", "tifftopnm %s"},
        LoadCase{"tiff_packbits", "tif", "pil", "save=compression:packbits", "tifftopnm %s"},
        LoadCase{"tiff_deflate", "tif", "pil", "save=compression:tiff_adobe_deflate", "tifftopnm %s"},
        LoadCase{"tiff_tiles", "tif", "magick", "magick=-define\\ tiff:tile-geometry=16x16\\ -compress\\ LZW", "tifftopnm %s"},
        LoadCase{"tiff_separate_planes", "tif", "magick", "magick=-interlace\\ plane", "tifftopnm %s"},
        LoadCase{"tiff_palette", "tif", "pil", "mode=P", "tifftopnm %s"},
        LoadCase{"tiff_grey", "tif", "pil", "mode=L", "tifftopnm %s"},
        LoadCase{"tiff_grey_16bit", "tif", "pil", "mode=I16", "tifftopnm %s"},
        LoadCase{"tiff_bilevel", "tif", "pil", "mode=1", "tifftopnm %s"},
        // Grey samples deeper than 8 bits, spread to 8 bits and rounded; floats from their sample
        // range (0 to 1).  ImageMagick reads its 10, 12 and 24-bit samples
        // back cut short, so those files are compared with the 8-bit picture they were made from.
        LoadCase{"tiff_grey_10bit", "tif", "magick", "mode=L magick=-depth\\ 10", "/usr/bin/convert %s.src.png pgm:-"},
        LoadCase{"tiff_grey_12bit", "tif", "magick", "mode=L magick=-depth\\ 12", "/usr/bin/convert %s.src.png pgm:-"},
        LoadCase{"tiff_grey_24bit", "tif", "magick", "mode=L magick=-depth\\ 24", "/usr/bin/convert %s.src.png pgm:-"},
        LoadCase{"tiff_grey_32bit", "tif", "magick", "mode=L magick=-depth\\ 32", "/usr/bin/convert %s -depth 8 pgm:-"},
        LoadCase{"tiff_grey_float", "tif", "magick", "mode=L magick=-depth\\ 32\\ -define\\ quantum:format=floating-point", "/usr/bin/convert %s -depth 8 pgm:-"},
        LoadCase{"tiff_grey_alpha_32bit", "tif", "magick", "mode=LA magick=-depth\\ 32", "/usr/bin/convert %s -alpha off -depth 8 pgm:-", "/usr/bin/convert %s -alpha extract -depth 8 pgm:-"},
        // tifftopnm multiplies the colours of unassociated alpha in; Pillow keeps them.
        LoadCase{"tiff_rgba_unassociated", "tif", "pil", "mode=RGBA", "pil", "pil"},
        LoadCase{"tiff_rgba_associated", "tif", "magick", "mode=RGBA magick=-define\\ tiff:alpha=associated", "pil", "pil"},
        LoadCase{"gif", "gif", "pil", "mode=P", "giftopnm %s"},
        LoadCase{"gif_interlaced", "gif", "magick", "magick=-colors\\ 64\\ -interlace\\ GIF", "giftopnm %s"},
        LoadCase{"gif_transparent", "gif", "pil", "mode=P save=transparency:5", "pil"},
        LoadCase{"gif_offsets", "gif", "magick", "magick=-repage\\ 50x30+5+3", "pil"},
        LoadCase{"gif_animated", "gif", "pil", "mode=P frames=2", "pil"}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
