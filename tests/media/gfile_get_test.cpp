// GFileGet on raw frame files and lists: which source frame each output frame shows at other
// rates, the picture's place in the window, a smaller list member after a larger one, and
// 8-bit output copied, with static colours and with alternating reserves.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "media/input/gfile_internal.h"
#include "tests/media/gfile_test_util.h"
#include "tests/support/rawb_writer.h"
#include "tests/support/temp_dir.h"

using namespace gfiletest;

namespace {

std::vector<uint8_t> Grey() {
  std::vector<uint8_t> p(768);
  for (int i = 0; i < 768; ++i) p[i] = uint8_t(i / 3);
  return p;
}

// A raw file whose frame k is filled with k x 10 + 1, or painted by paint(k, x, y).
std::string Rawb(zuvotest::TempDir &dir, const std::string &leaf, uint32_t frames, uint32_t w, uint32_t h,
                 int32_t rate, uint8_t (*paint)(uint32_t, uint32_t, uint32_t) = nullptr) {
  std::vector<RawbFrame> f(frames);
  for (uint32_t k = 0; k < frames; ++k) {
    if (k == 0) f[k].palette = Grey();
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) f[k].pixels.push_back(paint ? paint(k, x, y) : uint8_t(k * 10 + 1));
  }
  EXPECT_TRUE(WriteRawb(dir.file(leaf), frames, w, h, rate, f));
  return dir.file(leaf);
}

uint8_t Pixel(const GFile *g, uint32_t x, uint32_t y) {
  return g->output[size_t(y) * g->output_pitch + x * (g->true_colour ? 4 : 1)];
}

TEST(GFileGet, OutputRatesDropAndRepeatSourceFrames) {
  zuvotest::TempDir dir("gfile_get_rates");
  std::string path = Rawb(dir, "r.raw", 12, 4, 2, -50);  // 20 frames a second
  struct Case {
    int32_t out_num, out_den;
    std::vector<uint32_t> shown;
  } cases[] = {
      {0, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
      {10, 1, {0, 2, 4, 6, 8, 10}},
      {40, 1, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11}},
      {30, 1, {0, 0, 1, 2, 2, 3, 4, 4, 5, 6, 6, 7, 8, 8, 9, 10, 10, 11}},
  };
  for (const Case &c : cases) {
    Args a;
    a.output_num = c.out_num;
    a.output_den = c.out_den;
    GFilePtr g = Open(path, a);
    ASSERT_NE(g, nullptr);
    std::vector<uint32_t> shown;
    while (!g->finished) {
      ASSERT_EQ(GFileGet(g.get(), 0, 0, 0, 100, 1.0f, 0), 1);
      shown.push_back((Pixel(g.get(), 3, 1) - 1) / 10);
    }
    EXPECT_EQ(shown, c.shown) << c.out_num;
    EXPECT_EQ(g->frames_delivered, c.shown.size());
    // The progress texts count in output frames.
    EXPECT_EQ(Texts(OLM_MESSAGE_NOTICE).front(), "Processing frame 1 of " + std::to_string(c.shown.size()) + "...");
  }
  // A nonzero answer to the progress text cancels before anything is read.
  GFile *g = GFileOpen(path.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 256, 0, 0, 0, nullptr,
                       nullptr, [](const char *, int) { return 1; });
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(GFileGet(g, 0, 0, 0, 100, 1.0f, 0), 0);
  EXPECT_EQ(g->frames_read, 0u);
  GFileClose(g);
}

// A start deep inside two billion plays of an entry reads what the same start inside its first
// play reads, without opening the plays before it.
TEST(GFileGet, AStartInsideHugeRepeatsReadsItsPlay) {
  zuvotest::TempDir dir("gfile_get_plays");
  std::string path = Rawb(dir, "r.raw", 10, 4, 2, -50);
  zuvotest::WriteText(dir.file("l.lst"), path + " /L2000000000\n");
  auto shown = [&](int32_t first) {
    Args a;
    a.first = first;
    GFilePtr g = Open(dir.file("l.lst"), a);
    std::vector<uint32_t> frames;
    for (int i = 0; g && i < 7; i++) {
      EXPECT_EQ(GFileGet(g.get(), 0, 0, 0, 100, 1.0f, 0), 1);
      frames.push_back((Pixel(g.get(), 3, 1) - 1) / 10);
    }
    return frames;
  };
  const std::vector<uint32_t> in_first_play = shown(6);
  ASSERT_EQ(in_first_play.size(), 7u);
  EXPECT_EQ(shown(16000006), in_first_play);  // frame 6 of play 1,600,001
}

uint8_t Gradient(uint32_t, uint32_t x, uint32_t y) { return uint8_t(1 + x + 8 * y); }

TEST(GFileGet, ThePictureSitsAtItsOffsetInTheWindow) {
  zuvotest::TempDir dir("gfile_get_place");
  std::string path = Rawb(dir, "p.raw", 1, 8, 4, -50, Gradient);
  struct Case {
    int32_t x, y, ww, wh;
  } cases[] = {{-2, 1, 10, 6}, {3, -1, 4, 2}, {0, 0, 0, 0}, {20, 0, 5, 5}, {-10, -10, 4, 4}, {5, 2, 6, 6}};
  for (uint32_t flags : {0u, 1u}) {  // 32-bit, and 8-bit with the source's palette
    for (const Case &c : cases) {
      Args a;
      a.flags = flags;
      a.x = c.x, a.y = c.y, a.window_width = c.ww, a.window_height = c.wh;
      a.interval = 32000;
      GFilePtr g = Open(path, a);
      ASSERT_NE(g, nullptr);
      ASSERT_EQ(GFileGet(g.get(), 0, 0, 0, 100, 1.0f, 0), 1);
      for (uint32_t y = 0; y < g->window_height; ++y)
        for (uint32_t x = 0; x < g->window_width; ++x) {
          // A negative offset moves the picture into the window, a positive one crops it.
          const int32_t sx = int32_t(x) + c.x, sy = int32_t(y) + c.y;
          const uint8_t want = sx >= 0 && sy >= 0 && sx < 8 && sy < 4 ? Gradient(0, uint32_t(sx), uint32_t(sy)) : 0;
          ASSERT_EQ(Pixel(g.get(), x, y), want) << flags << " offset " << c.x << "," << c.y << " at " << x << "," << y;
        }
      if (flags) EXPECT_EQ(std::memcmp(g->output_palette, Grey().data(), 768), 0);
      else EXPECT_EQ(g->output_pitch, ((g->window_width + 3) & ~3u) * 4);
    }
  }
}

// Scaled a thousandfold, a 33 x 33 picture would need work frames of 4.4 GB each: the frame is
// missing (the window stays black) and the callback hears why, instead of the window showing
// the unscaled frame's lines at the scaled picture's offsets, far past its end.
TEST(GFileGet, AFrameWithoutMemoryForItsFiltersIsMissing) {
  zuvotest::TempDir dir("gfile_get_memory");
  std::string path = Rawb(dir, "big.raw", 2, 33, 33, -50);
  Args a;
  a.width = a.height = -1000;
  a.x = a.y = 100;
  a.window_width = a.window_height = 8;
  GFilePtr g = Open(path, a);
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->scaled_width, 33000u);
  EXPECT_EQ(GFileGet(g.get(), 0, 0, 0, 100, 1.0f, 0), 1);
  EXPECT_EQ(Texts(OLM_MESSAGE_ERROR), std::vector<std::string>{"Out of memory"});
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 8; ++x) ASSERT_EQ(Pixel(g.get(), x, y), 0) << x << "," << y;
}

TEST(GFileGet, ASmallerListMemberAfterALargerOneLeavesNoStalePixels) {
  zuvotest::TempDir dir("gfile_get_list");
  std::string big = Rawb(dir, "big.raw", 2, 8, 4, -50);
  std::string small = Rawb(dir, "small.raw", 1, 4, 2, -50, Gradient);
  zuvotest::WriteText(dir.file("l.lst"), big + "\n" + small + "\n");
  GFilePtr g = Open(dir.file("l.lst"));
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->window_width, 8u);
  std::vector<std::vector<uint8_t>> frames;
  while (!g->finished) {
    ASSERT_EQ(GFileGet(g.get(), 0, 0, 0, 100, 1.0f, 0), 1);
    std::vector<uint8_t> f;
    for (uint32_t y = 0; y < 4; ++y)
      for (uint32_t x = 0; x < 8; ++x) f.push_back(Pixel(g.get(), x, y));
    frames.push_back(f);
  }
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[1], std::vector<uint8_t>(32, 11));
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 8; ++x)
      EXPECT_EQ(frames[2][y * 8 + x], x < 4 && y < 2 ? Gradient(0, x, y) : 0) << x << "," << y;
  // Reset starts the list over.
  GFileReset(g.get());
  ASSERT_EQ(GFileGet(g.get(), 0, 0, 0, 100, 1.0f, 0), 1);
  EXPECT_EQ(Pixel(g.get(), 7, 3), 1);
}

TEST(GFileGet, EightBitOutputCopiesRemapsAndKeepsStaticColours) {
  zuvotest::TempDir dir("gfile_get_8bit");
  std::string path = Rawb(dir, "g.raw", 1, 8, 4, -50, Gradient);
  // Copied byte for byte with its own palette.
  Args a;
  a.flags = 1;
  a.interval = 32000;
  GFilePtr g = Open(path, a);
  ASSERT_EQ(GFileGet(g.get(), 0, 0, 0, 100, 1.0f, 0), 1);
  EXPECT_EQ(g->remap, nullptr);
  EXPECT_EQ(Pixel(g.get(), 5, 2), Gradient(0, 5, 2));
  // Static colours: entries 0-9 and 246-255 hold them, the rest maps onto the nearest entry.
  a.static_mode = 1;
  g = Open(path, a);
  ASSERT_EQ(GFileGet(g.get(), 0, 0, 0, 100, 1.0f, 0), 1);
  ASSERT_NE(g->remap, nullptr);
  const uint8_t statics[] = {0, 0, 0, 128, 0, 0};
  EXPECT_EQ(std::memcmp(g->output_palette, statics, 6), 0);
  EXPECT_EQ(g->output_palette[3 * 255], 255);
  EXPECT_EQ(g->output_palette[3 * 246 + 1], 251);
  EXPECT_EQ(Pixel(g.get(), 3, 2), 20);  // grey 20 is still in the palette
  EXPECT_EQ(Pixel(g.get(), 0, 0), 0);   // grey 1: black is nearest
  // Grey 5 is as near to black (entry 0) as to grey 10, and as far from either index: the
  // search from its own index upwards meets entry 10 first.
  EXPECT_EQ(Pixel(g.get(), 4, 0), 10);
}

}  // namespace
