// The text layer: the "sans-serif" font through fontconfig, measuring and drawing lines.
#include "platform/text/text.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Yellow on black lets the render checks sort each pixel into foreground, background or a shade
// between them.
const ZuvoTextColor kYellow{255, 255, 0};
const ZuvoTextColor kBlack{0, 0, 0};

struct FontFixture : ::testing::Test {
  ZuvoFont *font = nullptr;
  void SetUp() override {
    font = zuvo_font_open(ZUVO_FONT_DEFAULT_SIZE);
    ASSERT_NE(font, nullptr) << zuvo_font_error();
  }
  void TearDown() override { zuvo_font_close(font); }
  // Also checks that every measured line is exactly the font's line height, whatever the text;
  // returns the width.
  int Width(const char *text) {
    int w = -1, h = -1;
    EXPECT_EQ(zuvo_font_measure(font, text, &w, &h), 0) << text;
    EXPECT_EQ(h, zuvo_font_height(font)) << text;
    return w;
  }
};

// Reads one pixel of a 32-bit surface, stepping rows by pitch, since a row may be padded past
// width times 4 bytes.
uint32_t Pixel(SDL_Surface *s, int x, int y) {
  return *reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(s->pixels) + y * s->pitch + x * 4);
}

TEST_F(FontFixture, IsTheSansSerifMatchAtALineHeightNearItsSize) {
  // The default font is found through fontconfig as a DejaVu Sans file, and a successful open
  // leaves the error text empty.
  EXPECT_NE(std::strstr(zuvo_font_path(font), "DejaVuSans"), nullptr) << zuvo_font_path(font);
  EXPECT_STREQ(zuvo_font_error(), "");
  EXPECT_GE(zuvo_font_height(font), ZUVO_FONT_DEFAULT_SIZE);
  EXPECT_LE(zuvo_font_height(font), 2 * ZUVO_FONT_DEFAULT_SIZE);
}

TEST_F(FontFixture, MeasuresByGlyphAdvances) {
  EXPECT_EQ(Width(""), 0);
  EXPECT_LT(Width("iii"), Width("WWW"));
  EXPECT_LT(Width("Fr: 1"), Width("Fr: 1000"));
  EXPECT_GT(Width("\xc3\xa9"), 0);  // a two-byte character
}

TEST_F(FontFixture, RendersForegroundOnBackgroundAtTheMeasuredSize) {
  const char *text = "\xe2\x96\x88 Fr";  // a full block, so some pixels are pure foreground
  int w = 0, h = 0;
  ASSERT_EQ(zuvo_font_measure(font, text, &w, &h), 0);
  SDL_Surface *s = zuvo_font_render(font, text, kYellow, kBlack);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->format->format, uint32_t(SDL_PIXELFORMAT_ARGB8888));
  EXPECT_EQ(s->w, w);
  EXPECT_EQ(s->h, h);
  int yellow = 0, black = 0, other = 0;
  for (int y = 0; y < s->h; y++)
    for (int x = 0; x < s->w; x++) {
      // Alpha is masked off so only colour counts. A shade of yellow on black has equal red and
      // green and no blue, and any other colour fails the test.
      uint32_t p = Pixel(s, x, y) & 0xFFFFFFu;
      if (p == 0xFFFF00u) yellow++;
      else if (p == 0) black++;
      else if ((p & 0xFFu) != 0 || (p >> 16) != ((p >> 8) & 0xFFu)) other++;  // not a yellow shade
    }
  EXPECT_GT(yellow, 20);
  EXPECT_GT(black, 20);
  EXPECT_EQ(other, 0);
  SDL_FreeSurface(s);

  // Empty text still gives a surface, one pixel wide and one line high.
  SDL_Surface *empty = zuvo_font_render(font, "", kYellow, kBlack);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->w, 1);
  EXPECT_EQ(empty->h, h);
  SDL_FreeSurface(empty);
}

TEST_F(FontFixture, DrawsIntoASurfaceCutToItsEdge) {
  SDL_Surface *dest = SDL_CreateRGBSurfaceWithFormat(0, 40, 30, 32, SDL_PIXELFORMAT_ARGB8888);
  ASSERT_NE(dest, nullptr);
  // Grey marks the pixels left untouched.
  SDL_FillRect(dest, nullptr, 0xFF808080u);
  // Three full blocks start at x 30 on a 40-pixel surface, so the line must be cut at the right
  // edge, leaving 10 columns drawn.
  ASSERT_EQ(zuvo_font_draw(font, dest, 30, 5, "\xe2\x96\x88\xe2\x96\x88\xe2\x96\x88", kYellow, kBlack), 0);
  int h = zuvo_font_height(font);
  int changed_left = 0, changed_right = 0, outside_rows = 0;
  for (int y = 0; y < dest->h; y++)
    for (int x = 0; x < dest->w; x++) {
      bool grey = Pixel(dest, x, y) == 0xFF808080u;
      if (y < 5 || y >= 5 + h) outside_rows += !grey;
      else if (x < 30) changed_left += !grey;
      else changed_right += !grey;
    }
  EXPECT_EQ(outside_rows, 0);
  EXPECT_EQ(changed_left, 0);
  EXPECT_EQ(changed_right, 10 * h);  // every pixel of the line's part inside the surface
  SDL_FreeSurface(dest);
  EXPECT_EQ(zuvo_font_draw(font, nullptr, 0, 0, "x", kYellow, kBlack), -1);
}

TEST(FontOpen, FailsClearlyWithoutAFontOrASize) {
  // A zero size fails and leaves an error text to explain it.
  EXPECT_EQ(zuvo_font_open(0), nullptr);
  // The next check runs in a child process, so the FONTCONFIG_FILE set there cannot change the
  // font the other tests find. The child exits 0 only if the open failed, and it must print the
  // named error.
  EXPECT_NE(std::string(zuvo_font_error()), "");
  // A fontconfig setup that knows no font folder.
  EXPECT_EXIT(
      {
        char dir[] = "/tmp/zuvo_text_XXXXXX";
        if (!mkdtemp(dir)) _exit(3);
        std::string conf = std::string(dir) + "/fonts.conf";
        FILE *f = std::fopen(conf.c_str(), "w");
        std::fprintf(f, "<?xml version=\"1.0\"?>\n<fontconfig><cachedir>%s</cachedir></fontconfig>\n", dir);
        std::fclose(f);
        setenv("FONTCONFIG_FILE", conf.c_str(), 1);
        ZuvoFont *font = zuvo_font_open(ZUVO_FONT_DEFAULT_SIZE);
        std::fprintf(stderr, "%s\n", zuvo_font_error());
        unlink(conf.c_str());
        rmdir(dir);
        _exit(font ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "no font found for \"sans-serif\"");
}

}  // namespace
