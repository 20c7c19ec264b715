// Playing a movie into the display buffer on SDL's dummy video driver: in every style that SDL
// serves, what the window shows after each frame (converted into the locked buffer, presented
// through the changed rectangles) equals the direct conversion of the decoded frame.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "display/backend_sdl.h"
#include "display/display_backend.h"
#include "display/sdl_window.h"
#include "display/zuvo_display.h"
#include "display/zuvo_pixel.h"
#include "tests/decoder/playback_fixture.h"

using namespace playback_test;

namespace {

struct Rgb {
  int r, g, b;
};

int Clamp(double v) { return v < 0 ? 0 : v > 255 ? 255 : int(std::lround(v)); }
Rgb Bt601(int y, int u, int v) {
  double l = 1.164 * (y - 16);
  return Rgb{Clamp(l + 1.596 * (v - 128)), Clamp(l - 0.813 * (v - 128) - 0.391 * (u - 128)),
             Clamp(l + 2.018 * (u - 128))};
}

// A converted picture of one pixel type, read back as colours.
struct Converted {
  uint32_t type, width, height, pitch;
  std::vector<uint8_t> bytes;

  Converted(uint32_t t, uint32_t w, uint32_t h) : type(t), width(w), height(h) {
    pitch = ((w * (t == ZUVO_PIXEL_YV12 ? 1 : ZuvoPixelBytes(int(t)))) + 3) & ~3u;
    bytes.assign(size_t(pitch) * h * 2, 0);
  }
  bool IsYuv() const { return type >= ZUVO_PIXEL_YUY2; }
  Rgb At(uint32_t x, uint32_t y) const {
    const uint8_t *row = bytes.data() + size_t(y) * pitch;
    switch (type) {
      case ZUVO_PIXEL_BGR24:
        return Rgb{row[3 * x + 2], row[3 * x + 1], row[3 * x]};
      case ZUVO_PIXEL_BGRX32:
      case ZUVO_PIXEL_BGRA32:
        return Rgb{row[4 * x + 2], row[4 * x + 1], row[4 * x]};
      case ZUVO_PIXEL_RGB565: {
        uint32_t v = row[2 * x] | row[2 * x + 1] << 8;
        return Rgb{int((v >> 11) << 3), int(((v >> 5) & 63) << 2), int((v & 31) << 3)};
      }
      case ZUVO_PIXEL_XRGB1555: {
        uint32_t v = row[2 * x] | row[2 * x + 1] << 8;
        return Rgb{int(((v >> 10) & 31) << 3), int(((v >> 5) & 31) << 3), int((v & 31) << 3)};
      }
      case ZUVO_PIXEL_YUY2: {
        const uint8_t *p = row + 4 * (x / 2);
        return Bt601(p[(x & 1) * 2], p[1], p[3]);
      }
      case ZUVO_PIXEL_UYVY: {
        const uint8_t *p = row + 4 * (x / 2);
        return Bt601(p[1 + (x & 1) * 2], p[0], p[2]);
      }
      case ZUVO_PIXEL_YV12: {
        const uint8_t *v = bytes.data() + size_t(pitch) * height;
        const uint8_t *u = v + size_t(pitch / 2) * (height / 2);
        size_t c = size_t(y / 2) * (pitch / 2) + x / 2;
        return Bt601(row[x], u[c], v[c]);
      }
    }
    ADD_FAILURE() << "pixel type " << type << " is not read back here";
    return Rgb{0, 0, 0};
  }
};

class PlaybackSdl : public ClockTest {
 protected:
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  }
  static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
  void SetUp() override {
    ClockTest::SetUp();
    ZuvoDisplaySetBackend(nullptr);
  }
  void TearDown() override {
    if (display_) ZuvoDisplayClose(display_);
    if (window_) ZuvoSdlWindowClose(window_);
    ClockTest::TearDown();
  }

  // One step of the player: decode, convert into the locked buffer, present the changes.
  void PlayFrame(ZuvoVideo *v, uint32_t extra) {
    ASSERT_EQ(ZuvoDecodeFrame(v), 0);
    ASSERT_EQ(ZuvoDisplayLock(display_), 1);
    ZuvoConvertRect(v, display_->lock_pointer, display_->lock_pitch, display_->height, 0, 0, 0, 0,
                    v->width, v->height, display_->flags | extra);
    ZuvoDisplayUnlock(display_);
    if (extra & ZUVO_CONV_WHOLE_RECT) {
      ZuvoDisplayPresent(display_, nullptr, 1);
    } else {
      ZuvoDisplayPresent(display_, v->rects, ZuvoChangedRects(v, display_->flags));
    }
  }

  // The window against the direct conversion of the decoded frame.
  void ExpectShown(ZuvoVideo *v, const std::string &what) {
    uint32_t type = display_->flags & ZUVO_DISPLAY_TYPE_MASK;
    Converted direct(type, v->width, v->height);
    ZuvoConvertRect(v, direct.bytes.data(), int32_t(direct.pitch), v->height, 0, 0, 0, 0,
                    v->width, v->height, type | ZUVO_CONV_WHOLE_RECT | ZUVO_CONV_NO_MMX);
    int w = int(v->width), h = int(v->height);
    std::vector<uint32_t> px(size_t(w) * h);
    ZuvoRect all{0, 0, w, h};
    ASSERT_EQ(ZuvoSdlReadWindow(window_, &all, px.data(), w * 4), 1) << SDL_GetError();
    int tol = direct.IsYuv() ? 3 : 0;  // the renderer's own YUV conversion
    int bad = 0;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        uint32_t p = px[size_t(y) * w + x];
        Rgb e = direct.At(uint32_t(x), uint32_t(y));
        int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
        if ((std::abs(r - e.r) > tol || std::abs(g - e.g) > tol || std::abs(b - e.b) > tol) &&
            bad++ < 5)
          ADD_FAILURE() << what << " " << ZuvoDisplayStyleName(display_) << " at " << x << ","
                        << y << ": shown " << r << "," << g << "," << b << " expected " << e.r
                        << "," << e.g << "," << e.b;
      }
    EXPECT_EQ(bad, 0) << what;
  }

  ZuvoWindow *window_ = nullptr;
  ZuvoDisplay *display_ = nullptr;
};

// Frame 2 changes the second 16x16 area of frame 1's top row and leaves the rest; frame 3
// changes everything.
ZuvoFixture ThreeFrames(uint32_t w, uint32_t h) {
  ZuvoFixture fx;
  fx.width = w;
  fx.height = h;
  fx.frames.push_back(FilledFrame(w, h, 30, 80, 170));
  ZuvoFixtureFrame part = UnchangedFrame(w, h);
  zuvotest::PlaneSpec y = zuvotest::UniformPlane(Up8(int(w)), Up8(int(h)), zuvotest::Skip());
  for (int by = 0; by < 2; by++)
    for (int bx = 2; bx < 4; bx++) y.rows[by][bx] = zuvotest::Fill(200);
  int cw = Up8((int(w) + 1) / 2), ch = Up8((int(h) + 1) / 2);
  zuvotest::PlaneSpec u = zuvotest::UniformPlane(cw, ch, zuvotest::Skip()), v = u;
  u.rows[0][1] = zuvotest::Fill(100);
  v.rows[0][1] = zuvotest::Fill(150);
  part.y = zuvotest::WritePlane(y);
  part.chroma = zuvotest::WritePlane(u);
  std::vector<uint8_t> vb = zuvotest::WritePlane(v);
  part.chroma.insert(part.chroma.end(), vb.begin(), vb.end());
  fx.frames.push_back(part);
  fx.frames.push_back(FilledFrame(w, h, 100, 140, 90, false));
  return fx;
}

TEST_F(PlaybackSdl, EveryServedStyleShowsTheDecodedFrames) {
  struct Case {
    uint32_t width, height, option;
  } cases[] = {{64, 48, 0}, {40, 24, 4}};
  for (const Case &c : cases) {
    ZuvoFixture fx = ThreeFrames(c.width, c.height);
    for (uint32_t style = ZUVO_STYLE_DIB; style <= ZUVO_STYLE_RGB_SYSTEM; style++) {
      SCOPED_TRACE("style " + std::to_string(style) + ", " + std::to_string(c.width) + "x" +
                   std::to_string(c.height) + " option " + std::to_string(c.option));
      ZuvoVideo *v = Open(fx, c.option << ZUVO_OPEN_DISPLAY_SHIFT);
      ASSERT_TRUE(v);
      window_ = ZuvoSdlWindowOpen("playback test", 40, 30, int32_t(v->width), int32_t(v->height));
      ASSERT_NE(window_, nullptr) << SDL_GetError();
      display_ = ZuvoDisplayOpen(window_, v->width, v->height, style);
      ASSERT_NE(display_, nullptr) << ZuvoDisplayLastError();
      ASSERT_EQ(display_->style, style);
      if ((display_->flags & ZUVO_DISPLAY_TYPE_MASK) == ZUVO_PIXEL_YV12 && c.option != 0) {
        // The planar copy takes no scaling mode: a doubling display option does not apply.
        ZuvoDisplayClose(display_);
        display_ = nullptr;
        ZuvoSdlWindowClose(window_);
        window_ = nullptr;
        continue;
      }
      // The portable kernels throughout, so that both conversions round alike.
      PlayFrame(v, ZUVO_CONV_WHOLE_RECT | ZUVO_CONV_NO_MMX);
      ExpectShown(v, "frame 1");
      for (int k = 2; k <= 3; k++) {
        ZuvoAdvanceFrame(v);
        PlayFrame(v, ZUVO_CONV_NO_MMX);
        if (k == 2 && !(display_->flags & ZUVO_DISPLAY_SHOWN_DIRECT) && c.option == 0) {
          EXPECT_EQ(v->rect_count, 1) << "one changed area is presented";
        }
        ExpectShown(v, "frame " + std::to_string(k));
      }
      ZuvoDisplayClose(display_);
      display_ = nullptr;
      ZuvoSdlWindowClose(window_);
      window_ = nullptr;
    }
  }
}

}  // namespace
