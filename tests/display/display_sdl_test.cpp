// The display buffer on SDL's dummy video driver: every style SDL serves opens, and what the
// window shows, read back, equals what was written into the locked buffer.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "display/backend_sdl.h"
#include "display/display_state.h"
#include "display/sdl_window.h"
#include "display/zuvo_display.h"

namespace {

// Channel triple in 0..255, used both for the colours written into a buffer and for the colours
// expected back from the window.
struct Rgb { int r, g, b; };

// Test pictures: a colour per pixel, and Y, U, V samples (chroma per 2x2 area).
Rgb ColourAt(int x, int y, int seed) {
  // Each channel is a different linear function of x, y and seed, masked to 0..255, so
  // neighbouring pixels and pictures with different seeds differ; e.g. x=3, seed=2 gives r =
  // (33+2)&255 = 35.
  return Rgb{(x * 11 + seed) & 255, (y * 17 + seed * 3) & 255, (x * 5 + y * 3 + seed * 7) & 255};
}
// Luma stays in 16..235 (16 plus 0..219), so the BT.601 conversion below never has to clip it.
int YAt(int x, int y, int seed) { return 16 + (x * 3 + y * 5 + seed) % 220; }
// U depends only on x/2 and V only on y/2, so each 2x2 block has one U and one V; packed 4:2:2 and
// planar 4:2:0 buffers then hold exactly the per-pixel values that Expected converts. Both stay in
// 88..167, near the neutral 128.
int UAt(int x, int y, int seed) { return 88 + ((x / 2) * 9 + seed) % 80; }
int VAt(int x, int y, int seed) { return 88 + ((y / 2) * 7 + seed * 5) % 80; }

// Rounds to nearest and pins to 0..255; e.g. 260.4 gives 255 and -3.2 gives 0.
int Clamp(double v) { return v < 0 ? 0 : v > 255 ? 255 : (int)std::lround(v); }

// Limited-range BT.601 YUV to RGB; Y=16, U=V=128 gives l=0 and so exact black, which the clear
// test relies on.
Rgb Bt601(int y, int u, int v) {
  double l = 1.164 * (y - 16);
  return Rgb{Clamp(l + 1.596 * (v - 128)), Clamp(l - 0.813 * (v - 128) - 0.391 * (u - 128)),
             Clamp(l + 2.018 * (u - 128))};
}

// Buffer types 13, 14 and 15 are the YUV layouts written below; every type from 13 up counts as
// YUV.
bool IsYuv(int type) { return type >= 13; }

// Writes picture `seed` into the locked buffer of type.
void Write(ZuvoDisplay *d, int seed) {
  // The low four bits of flags carry the buffer type; the switch knows 1, 3, 10, 13, 14 and 15 and
  // fails the test on any other.
  int type = (int)(d->flags & 15);
  uint8_t *p = d->lock_pointer;
  int32_t pitch = d->lock_pitch;
  int w = (int)d->width, h = (int)d->height;
  for (int y = 0; y < h; y++) {
    // Rows advance by lock_pitch, not width times bytes per pixel, because the locked buffer may
    // pad its rows.
    uint8_t *row = p + (size_t)y * pitch;
    for (int x = 0; x < w; x++) {
      Rgb c = ColourAt(x, y, seed);
      int Y = YAt(x, y, seed), U = UAt(x, y, seed), V = VAt(x, y, seed);
      switch (type) {
        // Type 1 is three bytes per pixel in B, G, R order.
        case 1: row[3 * x] = c.b; row[3 * x + 1] = c.g; row[3 * x + 2] = c.r; break;
        // Type 3 is four bytes per pixel, B, G, R and a zero pad byte.
        case 3: row[4 * x] = c.b; row[4 * x + 1] = c.g; row[4 * x + 2] = c.r; row[4 * x + 3] = 0; break;
        case 10: {
          // Packs 5-6-5 bits, keeping the top bits of each channel; memcpy stores the value in
          // host byte order at any alignment.
          uint16_t v = (uint16_t)(((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3));
          std::memcpy(row + 2 * x, &v, 2);
          break;
        }
        // Type 13 interleaves Y0 U Y1 V: even columns carry U, odd columns V, and since both
        // depend only on x/2 the pair shares the chroma it expects.
        case 13: row[2 * x] = Y; row[2 * x + 1] = (x & 1) ? V : U; break;
        // Type 14 puts the chroma byte before the luma byte of each pixel.
        case 14: row[2 * x] = (x & 1) ? V : U; row[2 * x + 1] = Y; break;
        // Type 15 writes only the full-size luma plane in this loop; its chroma planes follow
        // below.
        case 15: row[x] = Y; break;
        default: FAIL() << "type " << type;
      }
    }
  }
  if (type == 15) {
    // Planar layout: h luma rows at pitch, then the V plane, then the U plane, each (h+1)/2 rows
    // at half the pitch; e.g. h=48, pitch=64 puts V at 3072 and U at 3072+32*24 = 3840.
    uint8_t *vp = p + (size_t)pitch * h, *up = vp + (size_t)(pitch / 2) * ((h + 1) / 2);
    for (int y = 0; y < (h + 1) / 2; y++)
      for (int x = 0; x < (w + 1) / 2; x++) {
        // Sampling at even coordinates is enough, since VAt and UAt give the same value anywhere
        // in a 2x2 block.
        vp[y * (pitch / 2) + x] = VAt(2 * x, 2 * y, seed);
        up[y * (pitch / 2) + x] = UAt(2 * x, 2 * y, seed);
      }
  }
}

// YUV types expect the BT.601 colour of the same samples Write stored; RGB types expect the
// written colour, with the 5-6-5 type keeping only the top bits of each channel.
Rgb Expected(int type, int x, int y, int seed) {
  if (IsYuv(type)) return Bt601(YAt(x, y, seed), UAt(x, y, seed), VAt(x, y, seed));
  Rgb c = ColourAt(x, y, seed);
  // E.g. g=203 keeps 200 after its low two bits are dropped.
  if (type == 10) c = Rgb{(c.r >> 3) << 3, (c.g >> 2) << 2, (c.b >> 3) << 3};
  return c;
}

// Reads red, green and blue from an ARGB pixel, ignoring alpha, and accepts each channel within
// tol plus field_tol of the expected one.
bool Near(uint32_t argb, Rgb e, int tol, int field_tol) {
  int r = (argb >> 16) & 255, g = (argb >> 8) & 255, b = argb & 255;
  int t = tol + field_tol;
  return std::abs(r - e.r) <= t && std::abs(g - e.g) <= t && std::abs(b - e.b) <= t;
}

class DisplaySdl : public ::testing::Test {
 protected:
  // The last argument 0 keeps a video driver already chosen in the environment; the dummy driver
  // lets the suite run without a screen. Video starts once for the whole suite.
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  }
  static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
  void SetUp() override { ZuvoDisplaySetBackend(nullptr); }
  // Closes a display a failed assertion left open, then checks the shared counts are back to zero,
  // so every open gave back its device and mode; the window goes only after its display.
  void TearDown() override {
    if (display) ZuvoDisplayClose(display);
    EXPECT_EQ(ZuvoDisplayState()->device_refs, 0);
    EXPECT_EQ(ZuvoDisplayState()->mode_users, 0);
    ZuvoSdlWindowClose(window);
  }
  void OpenWindow(int w, int h) {
    window = ZuvoSdlWindowOpen("display test", 40, 30, w, h);
    ASSERT_NE(window, nullptr) << SDL_GetError();
  }
  // Compares the shown client area (dest size) against picture seed in [x0,x1) x [y0,y1),
  // and against picture other elsewhere.
  void ExpectShown(int seed, ZuvoRect inside, int other) {
    // Reads back at the destination size, which differs from the buffer size once the display is
    // scaled.
    int dw = (int)display->dest_width, dh = (int)display->dest_height;
    std::vector<uint32_t> px((size_t)dw * dh);
    ZuvoRect all{0, 0, dw, dh};
    ASSERT_EQ(ZuvoSdlReadWindow(window, &all, px.data(), dw * 4), 1) << SDL_GetError();
    int type = (int)(display->flags & 15);
    // YUV styles get 3 per channel for rounding differences between the backend's conversion and
    // Bt601; RGB styles must match exactly.
    int tol = IsYuv(type) ? 3 : 0;
    int bad = 0;
    for (int y = 0; y < dh; y++)
      for (int x = 0; x < dw; x++) {
        // Maps each shown pixel back to a buffer pixel by integer nearest neighbour, in 64 bits so
        // the product cannot overflow; e.g. dw=96, width=32, x=50 gives 50*32/96 = 16.
        int sx = (int)((int64_t)x * display->width / dw), sy = (int)((int64_t)y * display->height / dh);
        bool in = sx >= inside.x && sx < inside.x + inside.width && sy >= inside.y && sy < inside.y + inside.height;
        Rgb e = Expected(type, sx, sy, in ? seed : other);
        // Counts every mismatch but reports only the first five.
        if (!Near(px[(size_t)y * dw + x], e, tol, 0) && bad++ < 5)
          ADD_FAILURE() << ZuvoDisplayStyleName(display) << " at " << x << "," << y << ": shown " << std::hex
                        << px[(size_t)y * dw + x] << std::dec << " expected " << e.r << "," << e.g << "," << e.b;
      }
    EXPECT_EQ(bad, 0);
  }
  ZuvoWindow *window = nullptr;
  ZuvoDisplay *display = nullptr;
};

TEST_F(DisplaySdl, EveryServedStyleShowsWhatWasWritten) {
  const int W = 64, H = 48;
  OpenWindow(W, H);
  // Opens each of styles 2 to 10 explicitly, one after another on the same window; style 1 is
  // covered by the next test.
  for (uint32_t style = 2; style <= 10; style++) {
    SCOPED_TRACE(style);
    display = ZuvoDisplayOpen(window, W, H, style);
    ASSERT_NE(display, nullptr) << ZuvoDisplayLastError();
    EXPECT_EQ(display->style, style);
    ASSERT_EQ(ZuvoDisplayLock(display), 1);
    // The locked pointer must be 32-byte aligned.
    EXPECT_EQ((uintptr_t)display->lock_pointer % 32, 0u);
    Write(display, (int)style);
    ZuvoDisplayUnlock(display);
    ZuvoDisplayPresent(display, nullptr, 1);
    ExpectShown((int)style, ZuvoRect{0, 0, W, H}, 0);
    ZuvoDisplayClose(display);
    display = nullptr;
  }
}

// Asking for style 1 fails with the search error, while flags 0 searches automatically and lands
// on the DIB section.
TEST_F(DisplaySdl, ScreenStyleIsNotServedAndAutomaticFindsTheDib) {
  OpenWindow(32, 32);
  EXPECT_EQ(ZuvoDisplayOpen(window, 32, 32, 1), nullptr);
  EXPECT_STREQ(ZuvoDisplayLastError(), "No capable blitting style available.");
  display = ZuvoDisplayOpen(window, 32, 32, 0);
  ASSERT_NE(display, nullptr);
  EXPECT_STREQ(ZuvoDisplayStyleName(display), "DIB Section");
}

// Picture 1 is shown in full, then picture 2 is written everywhere but presented only inside
// changed, so the window must still show picture 1 around it.
TEST_F(DisplaySdl, PresentingRectanglesUploadsOnlyThem) {
  const int W = 64, H = 48;
  OpenWindow(W, H);
  for (uint32_t style : {2u, 7u, 9u, 10u, 6u}) {
    SCOPED_TRACE(style);
    display = ZuvoDisplayOpen(window, W, H, style);
    ASSERT_NE(display, nullptr) << ZuvoDisplayLastError();
    ASSERT_EQ(ZuvoDisplayLock(display), 1);
    Write(display, 1);
    ZuvoDisplayUnlock(display);
    ZuvoDisplayPresent(display, nullptr, 1);
    ASSERT_EQ(ZuvoDisplayLock(display), 1);
    Write(display, 2);
    ZuvoDisplayUnlock(display);
    const ZuvoRect changed{16, 8, 16, 16};  // on even edges, as chroma pairs are
    ZuvoDisplayPresent(display, &changed, 1);
    ExpectShown(2, changed, 1);
    ZuvoDisplayClose(display);
    display = nullptr;
  }
}

TEST_F(DisplaySdl, ScaledBufferIsShownNearestNeighbour) {
  OpenWindow(96, 72);
  for (uint32_t style : {2u, 9u, 8u}) {
    SCOPED_TRACE(style);
    // Both integer-stretch kinds let SetScale triple the 32x24 buffer to 96x72 on each axis.
    display = ZuvoDisplayOpen(window, 32, 24, style | ZUVO_SCALE_W_INT_STRETCH | ZUVO_SCALE_H_INT_STRETCH);
    ASSERT_NE(display, nullptr) << ZuvoDisplayLastError();
    EXPECT_TRUE(display->flags & ZUVO_DISPLAY_SCALED);
    ASSERT_EQ(ZuvoDisplaySetScale(display, 96, 72), 1);
    ASSERT_EQ(ZuvoDisplayLock(display), 1);
    Write(display, 4);
    ZuvoDisplayUnlock(display);
    ZuvoDisplayPresent(display, nullptr, 1);
    // ExpectShown maps the 96x72 window pixels back, so each buffer pixel must appear as a 3x3
    // block.
    ExpectShown(4, ZuvoRect{0, 0, 32, 24}, 0);
    ZuvoDisplayClose(display);
    display = nullptr;
  }
}

TEST_F(DisplaySdl, ClearShowsBlack) {
  OpenWindow(16, 16);
  for (uint32_t style : {2u, 3u, 4u, 8u, 9u}) {
    SCOPED_TRACE(style);
    display = ZuvoDisplayOpen(window, 16, 16, style);
    ASSERT_NE(display, nullptr);
    ASSERT_EQ(ZuvoDisplayLock(display), 1);
    Write(display, 3);
    ZuvoDisplayUnlock(display);
    // Clear comes after a write; with the YUV styles, black must convert to exactly 0 as well,
    // since the tolerance here is 0.
    ASSERT_EQ(ZuvoDisplayClear(display), 1);
    ZuvoDisplayPresent(display, nullptr, 1);
    std::vector<uint32_t> px(256);
    ZuvoRect all{0, 0, 16, 16};
    // 64 bytes per row is 16 pixels of four bytes.
    ASSERT_EQ(ZuvoSdlReadWindow(window, &all, px.data(), 64), 1);
    for (uint32_t p : px) ASSERT_TRUE(Near(p, Rgb{0, 0, 0}, 0, 0)) << std::hex << p;
    ZuvoDisplayClose(display);
    display = nullptr;
  }
}

// The window may go before its display buffers: they let go of SDL's renderer first, present
// nothing from then on and close as usual; a buffer of a new window shows again.
TEST_F(DisplaySdl, BuffersOutliveTheirWindow) {
  const int W = 32, H = 24;
  // Pairs of styles: a DIB section and a YUY2 surface, RGB video memory and YV12, a YV12
  // overlay and RGB system memory.
  for (uint32_t styles : {2u | 7u << 8, 9u | 6u << 8, 3u | 10u << 8}) {
    SCOPED_TRACE(styles);
    OpenWindow(W, H);
    display = ZuvoDisplayOpen(window, W, H, styles & 255);
    ASSERT_NE(display, nullptr) << ZuvoDisplayLastError();
    // A second buffer on the same window stays open while the window closes.
    ZuvoDisplay *kept = ZuvoDisplayOpen(window, W, H, styles >> 8);
    ASSERT_NE(kept, nullptr) << ZuvoDisplayLastError();
    ZuvoSdlWindowClose(window);
    window = nullptr;
    ASSERT_EQ(ZuvoDisplayLock(display), 1);
    Write(display, 1);
    ZuvoDisplayUnlock(display);
    // Lock, write and present still succeed in their calls with the window gone; nothing is read
    // back from them.
    ZuvoDisplayPresent(display, nullptr, 1);
    ZuvoDisplayClose(kept);
    ZuvoDisplayClose(display);
    display = nullptr;
    // Both closes together must give back every device reference.
    EXPECT_EQ(ZuvoDisplayState()->device_refs, 0);

    // A buffer of the same style on a fresh window must show its picture normally again.
    OpenWindow(W, H);
    display = ZuvoDisplayOpen(window, W, H, styles & 255);
    ASSERT_NE(display, nullptr) << ZuvoDisplayLastError();
    ASSERT_EQ(ZuvoDisplayLock(display), 1);
    Write(display, 2);
    ZuvoDisplayUnlock(display);
    ZuvoDisplayPresent(display, nullptr, 1);
    ExpectShown(2, ZuvoRect{0, 0, W, H}, 0);
    ZuvoDisplayClose(display);
    display = nullptr;
    ZuvoSdlWindowClose(window);
    window = nullptr;
  }
}

}  // namespace
