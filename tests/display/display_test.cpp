// The display buffer on the fake backend: the style search and its error texts, the mode
// cascades and their restore, scale and origin rules, locking, presenting and the black fill.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "display/backend_fake.h"
#include "display/display_state.h"
#include "display/zuvo_display.h"

namespace {

// FOURCC codes listed by the fake's overlay and off-screen support.
constexpr uint32_t kYV12 = ZUVO_FOURCC('Y', 'V', '1', '2');
constexpr uint32_t kYUY2 = ZUVO_FOURCC('Y', 'U', 'Y', '2');
// Screen formats for the fake: the second field is bits per pixel and the next three are the red,
// green and blue masks.
const ZuvoPixelFormat kScreen565{0, 16, 0xF800, 0x07E0, 0x001F, 0};
const ZuvoPixelFormat kScreen555{0, 16, 0x7C00, 0x03E0, 0x001F, 0};
const ZuvoPixelFormat kScreen24{0, 24, 0xFF0000, 0xFF00, 0xFF, 0};
// Red in the lowest byte; the search case below shows the primary then serves type 4 instead of 3.
const ZuvoPixelFormat kScreenRgbx{0, 32, 0xFF, 0xFF00, 0xFF0000, 0};
const ZuvoPixelFormat kScreen8{0, 8, 0, 0, 0, 0};
// The fake backend takes any window.
ZuvoWindow *const kWindow = reinterpret_cast<ZuvoWindow *>(0x1000);

class DisplayFake : public ::testing::Test {
 protected:
  // Each test starts with a freshly installed fake backend.
  void SetUp() override { fake.install(); }
  // Closes whatever Open registered and checks that the fake holds no device references, no
  // surfaces and no mode users.
  void TearDown() override {
    for (ZuvoDisplay *d : open) ZuvoDisplayClose(d);
    // Everything the displays held is given back.
    EXPECT_EQ(fake.device_refs, 0);
    EXPECT_EQ(fake.live_surfaces, 0);
    EXPECT_EQ(ZuvoDisplayState()->mode_users, 0);
    ZuvoFakeDisplay::uninstall();
  }
  // Registers each successful open so TearDown closes it even after a failed assertion.
  ZuvoDisplay *Open(uint32_t w, uint32_t h, uint32_t flags) {
    ZuvoDisplay *d = ZuvoDisplayOpen(kWindow, w, h, flags);
    if (d) open.push_back(d);
    return d;
  }
  // Drops d from the list before closing it so TearDown does not close it twice; d must have come
  // from Open.
  void Close(ZuvoDisplay *d) {
    open.erase(std::find(open.begin(), open.end(), d));
    ZuvoDisplayClose(d);
  }
  ZuvoFakeDisplay fake;
  std::vector<ZuvoDisplay *> open;
};

// One style-search run: script adjusts the fake, flags go to the open, style and buffer_flags are
// expected on success, and error is the expected text, empty on success.
struct SearchCase {
  const char *name;
  std::function<void(ZuvoFakeDisplay &)> script;
  uint32_t flags;
  uint32_t style;       // 0: the open fails
  uint32_t buffer_flags;
  const char *error;
};

TEST_F(DisplayFake, StyleSearchOverAvailabilityMasksAndKinds) {
  // Both integer-stretch scale kinds together.
  const uint32_t stretch = ZUVO_SCALE_W_INT_STRETCH | ZUVO_SCALE_H_INT_STRETCH;
  auto no_primary = [](ZuvoFakeDisplay &f) { f.primary_lockable = false; };
  // The automatic search tries the primary (1), the DIB (2), YV12 then YUY2 overlays (3, 4),
  // off-screen YUV surfaces (6 to 8), RGB video memory (9) and RGB system memory (10); scale kinds
  // skip the primary, and explicit styles fail with their own texts.
  const SearchCase cases[] = {
      {"primary first", [](ZuvoFakeDisplay &) {}, 0, 1, 3 | ZUVO_DISPLAY_SHOWN_DIRECT, ""},
      {"rgbx primary", [](ZuvoFakeDisplay &f) { f.screen = kScreenRgbx; }, 0, 1, 4 | ZUVO_DISPLAY_SHOWN_DIRECT, ""},
      {"dib after primary", no_primary, 0, 2, 3, ""},
      {"scale kinds skip the primary", [](ZuvoFakeDisplay &) {}, stretch, 2, 3 | ZUVO_DISPLAY_SCALED, ""},
      {"overlay after dib", [](ZuvoFakeDisplay &f) { f.primary_lockable = false; f.dib = false; },
       0, 3, 15 | ZUVO_DISPLAY_SHOWN_DIRECT, ""},
      {"yuy2 overlay without yv12",
       [](ZuvoFakeDisplay &f) { f.primary_lockable = false; f.dib = false; f.overlay_fourccs = {kYUY2}; },
       0, 4, 13 | ZUVO_DISPLAY_SHOWN_DIRECT, ""},
      {"overlay mask lacks the kind: off-screen",
       [](ZuvoFakeDisplay &f) { f.dib = false; f.overlay_mask = ZUVO_SCALE_W_INT_STRETCH; },
       stretch, 6, 15 | ZUVO_DISPLAY_SCALED, ""},
      {"rgb video surface last but one",
       [](ZuvoFakeDisplay &f) { f.dib = false; f.overlay_fourccs = {}; f.offscreen_fourccs = {}; f.screen = kScreen565; },
       stretch, 9, 10 | ZUVO_DISPLAY_SCALED, ""},
      {"rgb system surface last",
       [](ZuvoFakeDisplay &f) {
         // Removes every earlier option and RGB video memory, leaving only system memory.
         f.primary_lockable = false; f.dib = false; f.overlay_fourccs = {}; f.offscreen_fourccs = {};
         f.rgb_video = false; },
       0, 10, 3, ""},
      {"no device: dib", [](ZuvoFakeDisplay &f) { f.device_available = false; }, 0, 2, 3, ""},
      {"no device: explicit overlay", [](ZuvoFakeDisplay &f) { f.device_available = false; },
       4, 0, 0, "DirectDraw is not available"},
      {"no device, no dib", [](ZuvoFakeDisplay &f) { f.device_available = false; f.dib = false; },
       0, 0, 0, "No capable blitting style available."},
      {"nothing works", [](ZuvoFakeDisplay &f) {
         // With every kind switched off, the search ends with its generic text.
         f.primary_lockable = false; f.dib = false; f.overlay_fourccs = {}; f.offscreen_fourccs = {};
         f.rgb_video = f.rgb_system = false; }, 0, 0, 0, "No capable blitting style available."},
      {"palettised screen", [](ZuvoFakeDisplay &f) {
         // An 8-bit screen with no YUV support has nothing left to offer.
         f.screen = kScreen8; f.overlay_fourccs = {}; f.offscreen_fourccs = {}; },
       0, 0, 0, "256 color mode not supported."},
      {"palettised screen, explicit dib", [](ZuvoFakeDisplay &f) { f.screen = kScreen8; },
       2, 0, 0, "256 color mode not supported."},
      {"unsupported primary", [](ZuvoFakeDisplay &f) { f.screen = ZuvoPixelFormat{0, 16, 0xF00, 0xF0, 0xF, 0}; },
       1, 0, 0, "Video mode not supported."},
      {"unsupported rgb surface", [](ZuvoFakeDisplay &f) { f.screen = ZuvoPixelFormat{0, 16, 0xF00, 0xF0, 0xF, 0}; },
       9, 0, 0, "Video mode not supported."},
      {"explicit primary with a scale kind", [](ZuvoFakeDisplay &) {}, 1 | stretch, 0, 0,
       "No capable blitting style available."},
      {"explicit overlay missing", [](ZuvoFakeDisplay &f) { f.overlay_fourccs = {kYV12}; }, 5, 0, 0,
       "No capable blitting style available."},
      {"explicit overlay, kind outside its mask", [](ZuvoFakeDisplay &) {}, 3 | stretch, 0, 0,
       "No capable blitting style available."},
      {"explicit dib fails", [](ZuvoFakeDisplay &f) { f.dib = false; }, 2, 0, 0, "Unable to create DIBSection."},
      {"style above 10", [](ZuvoFakeDisplay &) {}, 11, 0, 0, "No capable blitting style available."},
      {"explicit uyvy off-screen", [](ZuvoFakeDisplay &) {}, 8, 8, 14, ""},
  };
  // Each case runs on a newly made fake, so one script's settings cannot leak into the next.
  for (const SearchCase &c : cases) {
    SCOPED_TRACE(c.name);
    ZuvoFakeDisplay::uninstall();
    fake = ZuvoFakeDisplay();
    fake.install();
    c.script(fake);
    // Setting a stale text first proves each open overwrites it, with an empty text on success.
    ZuvoDisplaySetError("stale");
    ZuvoDisplay *d = ZuvoDisplayOpen(kWindow, 320, 240, c.flags);
    EXPECT_STREQ(ZuvoDisplayLastError(), c.error);
    if (c.style == 0) {
      EXPECT_EQ(d, nullptr);
    } else {
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->style, c.style);
      // FULL_REDRAW is masked off because it does not decide whether the case passes.
      EXPECT_EQ(d->flags & ~ZUVO_DISPLAY_FULL_REDRAW, c.buffer_flags);
      ZuvoDisplayClose(d);
    }
    // Failed opens as well as closed ones must give back device, surfaces and mode.
    EXPECT_EQ(fake.device_refs, 0);
    EXPECT_EQ(fake.live_surfaces, 0);
    EXPECT_EQ(ZuvoDisplayState()->mode_users, 0);
  }
}

// A zero width or height returns null without touching the error text.
TEST_F(DisplayFake, ZeroSizeFailsWithoutText) {
  ZuvoDisplaySetError("kept");
  EXPECT_EQ(ZuvoDisplayOpen(kWindow, 0, 240, 0), nullptr);
  EXPECT_EQ(ZuvoDisplayOpen(kWindow, 320, 0, 0), nullptr);
  EXPECT_STREQ(ZuvoDisplayLastError(), "kept");
  EXPECT_EQ(ZuvoDisplayStyleName(nullptr), nullptr);
}

// Width 327 makes each row pad up to a multiple of 32 bytes: 981 bytes become 992, 1308 become
// 1312 and 654 become 672.
TEST_F(DisplayFake, StyleNamesAndDibByScreen) {
  struct { ZuvoPixelFormat screen; int type; uint32_t pitch; } cases[] = {
      {kScreen24, 1, 992}, {{0, 32, 0xFF0000, 0xFF00, 0xFF, 0}, 3, 1312},
      {kScreen565, 10, 672}, {kScreen555, 9, 672},
  };
  for (auto &c : cases) {
    fake.screen = c.screen;
    ZuvoDisplay *d = Open(327, 10, 2);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ((int)(d->flags & 15), c.type);
    EXPECT_EQ((uint32_t)d->dib_pitch, c.pitch);  // rows padded to 32 bytes
    EXPECT_STREQ(ZuvoDisplayStyleName(d), "DIB Section");
    auto *h = static_cast<ZuvoDibHeader *>(d->dib_header);
    // The negative height marks rows stored top-down.
    EXPECT_EQ(h->height, -10);
    // The 24-bit type uses compression 0, the masked 16- and 32-bit types 3.
    EXPECT_EQ(h->compression, c.type == 1 ? 0u : 3u);
    Close(d);
  }
  fake.primary_lockable = false;
  fake.dib = false;
  ZuvoDisplay *d = Open(32, 32, 7);
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(ZuvoDisplayStyleName(d), "DirectDraw YUY2 off-screen surface");
}

// One mode request: depth_code goes to SetMode, reported is a depth the fake reads back instead of
// the one set (0 for none), device is whether the device can be made, log lists the mode calls in
// order and result is the final mode.
struct CascadeCase {
  const char *name;
  uint32_t open_flags;
  uint32_t depth_code;
  ZuvoPixelFormat screen;
  std::vector<ZuvoFakeMode> modes;
  uint32_t reported;
  bool device;
  std::vector<std::string> log;   // mode calls, in order
  ZuvoFakeMode result;
};

TEST_F(DisplayFake, ModeCascades) {
  // gdi is the explicit DIB with the change-mode flag, dev the automatic search with it.
  const uint32_t gdi = 2 | ZUVO_DISPLAY_CHANGE_MODE, dev = ZUVO_DISPLAY_CHANGE_MODE;
  const ZuvoPixelFormat s32{0, 32, 0xFF0000, 0xFF00, 0xFF, 0};
  // Code 1 tries 16 then 32 bits, code 2 tries 32, 24 and 16, code 3 tries 32 and 24 and then, on
  // the DIB path only, the size alone; a code such as 24 is the depth itself, and code 0 or a
  // missing flag changes nothing.
  const CascadeCase cases[] = {
      {"at least high colour", gdi, 1, s32, {{640, 480, 32}}, 0, true,
       {"set 640x480x16", "set 640x480x32"}, {640, 480, 32}},
      {"try true colour", gdi, 2, s32, {{640, 480, 16}}, 0, true,
       {"set 640x480x32", "set 640x480x24", "set 640x480x16"}, {640, 480, 16}},
      {"true colour only, then the size alone", gdi, 3, kScreen565, {{640, 480, 16}}, 0, true,
       {"set 640x480x32", "set 640x480x24", "set 640x480x0"}, {640, 480, 16}},
      {"depth read back differs: restored and on", gdi, 2, s32,
       {{640, 480, 32}, {640, 480, 24}, {640, 480, 16}}, 16, true,
       {"set 640x480x32", "restore", "set 640x480x24", "restore", "set 640x480x16"}, {640, 480, 16}},
      {"one depth", gdi, 24, s32, {{640, 480, 24}}, 0, true, {"set 640x480x24"}, {640, 480, 24}},
      {"automatic dib without a device", dev, 1, s32, {{800, 600, 16}}, 0, false,
       {"set 800x600x16"}, {800, 600, 16}},
      {"device cascade", dev, 2, s32, {{800, 600, 24}}, 0, true,
       {"device", "set 800x600x32", "set 800x600x24"}, {800, 600, 24}},
      {"device without a match keeps trying all", dev, 3, s32, {}, 0, true,
       {"device", "set 800x600x32", "set 800x600x24"}, {0, 0, 0}},
      {"no change without the open flag", 2, 1, s32, {{640, 480, 16}}, 0, true, {}, {0, 0, 0}},
      {"incomplete request", gdi, 0, s32, {{640, 480, 16}}, 0, true, {}, {0, 0, 0}},
  };
  for (const CascadeCase &c : cases) {
    SCOPED_TRACE(c.name);
    ZuvoFakeDisplay::uninstall();
    fake = ZuvoFakeDisplay();
    fake.install();
    fake.screen = c.screen;
    fake.modes = c.modes;
    fake.depth_reported_instead = c.reported;
    fake.device_available = c.device;
    // Device cases ask for 800x600 and the rest for 640x480.
    uint32_t w = c.open_flags == dev ? 800 : 640, h = c.open_flags == dev ? 600 : 480;
    // The request is stored before the open that carries it out.
    ZuvoDisplaySetMode(w, h, c.depth_code);
    ZuvoDisplay *d = ZuvoDisplayOpen(kWindow, 64, 48, c.open_flags);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(fake.log, c.log);
    EXPECT_EQ(fake.current, c.result);
    if (c.result.width) {
      EXPECT_EQ(d->screen_width, c.result.width);
    }
    // The request is one-shot.
    fake.log.clear();
    ZuvoDisplay *again = ZuvoDisplayOpen(kWindow, 64, 48, c.open_flags);
    ASSERT_NE(again, nullptr);
    // rfind from position 0 tests whether a line starts with set.
    for (const std::string &line : fake.log) EXPECT_EQ(line.rfind("set", 0), std::string::npos) << line;
    ZuvoDisplayClose(again);
    ZuvoDisplayClose(d);
    // After both closes the fake's mode is back to its untouched {0, 0, 0}.
    EXPECT_EQ(fake.current, (ZuvoFakeMode{0, 0, 0}));
  }
}

// Both a, which changed the mode, and b, opened without the flag, count as mode users, so only the
// second close restores the mode.
TEST_F(DisplayFake, PlainModeRestoredOnlyAtLastClose) {
  fake.modes = {{640, 480, 16}};
  ZuvoDisplaySetMode(640, 480, 16);
  ZuvoDisplay *a = Open(64, 48, 2 | ZUVO_DISPLAY_CHANGE_MODE);
  ZuvoDisplay *b = Open(64, 48, 2);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(ZuvoDisplayState()->mode_users, 2);
  Close(a);
  EXPECT_EQ(fake.current, (ZuvoFakeMode{640, 480, 16}));
  Close(b);
  EXPECT_EQ(fake.current, (ZuvoFakeMode{0, 0, 0}));
  EXPECT_EQ(fake.log.back(), "restore");
}

// Two displays hold one device: the fake counts it once, the shared state twice, and the last
// close restores the mode before releasing the device.
TEST_F(DisplayFake, DeviceModeRestoredOnlyAtLastRelease) {
  fake.modes = {{800, 600, 32}};
  ZuvoDisplaySetMode(800, 600, 32);
  ZuvoDisplay *a = Open(64, 48, ZUVO_DISPLAY_CHANGE_MODE);
  ZuvoDisplay *b = Open(64, 48, 3);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(fake.device_refs, 1);  // one device, counted by reference
  EXPECT_EQ(ZuvoDisplayState()->device_refs, 2);
  Close(b);
  EXPECT_EQ(fake.current, (ZuvoFakeMode{800, 600, 32}));
  Close(a);
  EXPECT_EQ(fake.current, (ZuvoFakeMode{0, 0, 0}));
  std::vector<std::string> tail(fake.log.end() - 2, fake.log.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"restore", "release device"}));
}

// With the device already held by the primary, an explicit DIB takes a device reference but no
// display mode.
TEST_F(DisplayFake, ExplicitDibUsesTheDeviceWhenItIsHeld) {
  ZuvoDisplay *a = Open(64, 48, 1);
  ASSERT_NE(a, nullptr);
  ZuvoDisplay *b = Open(64, 48, 2);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->holds_directdraw);
  EXPECT_FALSE(b->holds_display_mode);
}

// The overlay mask lets overlay style 3 take the integer stretch kinds.
TEST_F(DisplayFake, ScaleRules) {
  fake.overlay_mask = ZUVO_SCALE_W_INT_STRETCH | ZUVO_SCALE_H_INT_STRETCH;
  ZuvoDisplay *d = Open(320, 240, 3);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->dest_width, 320u);
  // window_* must always equal dest_* plus these frame sizes, 8 and 34.
  const int frame_w = 658 - 650, frame_h = 518 - 484;
  EXPECT_EQ(d->window_width, 320u + frame_w);
  // Each axis is judged alone: a refused axis keeps its size and the call returns 0 while the
  // other axis may still change; e.g. 480x240 keeps width 640 but takes height 240. 0 asks for the
  // 1024x768 screen, not an integer multiple of 320x240.
  struct { int32_t w, h; int ok; uint32_t dw, dh; } steps[] = {
      {640, 480, 1, 640, 480},   // integer stretch on both axes
      {480, 240, 0, 640, 240},   // 1.5 times: width kept, height accepted
      {160, 720, 0, 640, 720},   // shrink refused
      {320, 240, 1, 320, 240},   // the buffer's own size
      {0, 0, 0, 320, 240},       // screen size 1024x768: free stretch
      {-640, 480, 0, 320, 480},
  };
  for (auto &s : steps) {
    EXPECT_EQ(ZuvoDisplaySetScale(d, s.w, s.h), s.ok) << s.w << "x" << s.h;
    EXPECT_EQ(d->dest_width, s.dw);
    EXPECT_EQ(d->dest_height, s.dh);
    EXPECT_EQ(d->window_width, s.dw + frame_w);
    EXPECT_EQ(d->window_height, s.dh + frame_h);
  }
  // The DIB accepts the screen size and any size, such as 100x77.
  ZuvoDisplay *dib = Open(320, 240, 2);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(ZuvoDisplaySetScale(dib, 0, 0), 1);
  EXPECT_EQ(dib->dest_width, 1024u);
  EXPECT_EQ(dib->dest_height, 768u);
  EXPECT_EQ(ZuvoDisplaySetScale(dib, 100, 77), 1);
  // The primary refuses a scale and keeps its size.
  ZuvoDisplay *prim = Open(320, 240, 1);
  ASSERT_NE(prim, nullptr);
  EXPECT_EQ(ZuvoDisplaySetScale(prim, 640, 240), 0);
  EXPECT_EQ(prim->dest_width, 320u);
}

TEST_F(DisplayFake, OriginAndWindowPosition) {
  ZuvoDisplay *d = Open(320, 240, 1);
  ASSERT_NE(d, nullptr);
  // Client offsets of the fake's window frame; the buffer itself lies at screen (104, 80).
  EXPECT_EQ(d->client_offset_x, 4);
  EXPECT_EQ(d->client_offset_y, 30);
  d->flags &= ~ZUVO_DISPLAY_FULL_REDRAW;
  // The origin moves the buffer on the screen, 104+10 = 114 and 80+20 = 100, and asks for a full
  // redraw.
  EXPECT_EQ(ZuvoDisplaySetOrigin(d, 10, 20), 1);
  EXPECT_EQ(d->screen_x, 114);
  EXPECT_EQ(d->screen_y, 100);
  EXPECT_TRUE(d->flags & ZUVO_DISPLAY_FULL_REDRAW);
  // While minimised, SetOrigin returns 1 but leaves position and redraw flag alone, and Lock
  // fails.
  fake.minimised = true;
  d->flags &= ~ZUVO_DISPLAY_FULL_REDRAW;
  EXPECT_EQ(ZuvoDisplaySetOrigin(d, 0, 0), 1);
  EXPECT_EQ(d->screen_x, 114);
  EXPECT_FALSE(d->flags & ZUVO_DISPLAY_FULL_REDRAW);
  EXPECT_EQ(ZuvoDisplayLock(d), 0);
  fake.minimised = false;
  Close(d);

  // FitWindowPos moves the window so its client x times bytes per pixel is a multiple of 8 and the
  // buffer stays on the 1024x768 screen; e.g. width 321 puts client x at most at 703, rounded down
  // to 696, so x = 692, while y only clamps, 768-240-30 = 498.
  struct { ZuvoPixelFormat screen; uint32_t width; int32_t x, y; int32_t fx, fy; } cases[] = {
      {kScreen24, 320, 1, 5, 4, 5},         // client x 5 rounds up to 8
      {kScreen24, 320, 4, 5, 4, 5},         // already on 8
      {{0, 32, 0xFF0000, 0xFF00, 0xFF, 0}, 320, 3, 0, 4, 0},  // 7 -> 8 (2 pixels)
      {kScreen565, 320, 5, 0, 8, 0},        // 9 -> 12 (4 pixels)
      {kScreen24, 320, -50, -90, -4, -30},  // clamped onto the screen
      {kScreen24, 321, 5000, 5000, 692, 498},  // clamped, rounded down within the screen
  };
  for (auto &c : cases) {
    fake.screen = c.screen;
    ZuvoDisplay *p = Open(c.width, 240, 1);
    ASSERT_NE(p, nullptr);
    int32_t x = c.x, y = c.y;
    ZuvoDisplayFitWindowPos(p, &x, &y);
    EXPECT_EQ(x, c.fx) << c.x;
    EXPECT_EQ(y, c.fy) << c.y;
    EXPECT_LE(x + p->client_offset_x + (int32_t)p->width, 1024);
    // Null position pointers are accepted.
    ZuvoDisplayFitWindowPos(p, nullptr, nullptr);
    Close(p);
  }
}

TEST_F(DisplayFake, PrimaryLockStaysInsideTheScreen) {
  ZuvoDisplay *d = Open(320, 240, 1);
  ASSERT_NE(d, nullptr);
  ZuvoDisplaySetOrigin(d, 6, 2);
  ASSERT_EQ(ZuvoDisplayLock(d), 1);
  // The primary lock points into screen memory at (104+6, 80+2), four bytes per pixel; the pitch
  // is 1024*4.
  EXPECT_EQ(d->lock_pointer, d->locked_memory + (104 + 6) * 4 + (80 + 2) * d->lock_pitch);
  EXPECT_EQ(d->lock_pitch, 4096);
  ZuvoDisplayUnlock(d);
  // Unlock clears the pointer and, after a clean lock, leaves no redraw pending.
  EXPECT_EQ(d->lock_pointer, nullptr);
  EXPECT_FALSE(d->flags & ZUVO_DISPLAY_FULL_REDRAW);
  // The window moved so that the buffer hangs over the right or the top edge of the screen.
  for (ZuvoRect client : {ZuvoRect{800, 80, 650, 484}, ZuvoRect{10, -5, 650, 484}}) {
    // The new client places the buffer partly off the screen, so the lock is refused and a redraw
    // requested.
    fake.client = client;
    ZuvoDisplaySetOrigin(d, 0, 0);
    d->flags &= ~ZUVO_DISPLAY_FULL_REDRAW;
    EXPECT_EQ(ZuvoDisplayLock(d), 0);
    EXPECT_EQ(d->lock_pointer, nullptr);
    EXPECT_TRUE(d->flags & ZUVO_DISPLAY_FULL_REDRAW);
    // An unlock without a lock keeps the pending redraw.
    EXPECT_EQ(ZuvoDisplayUnlock(d), 1);
    EXPECT_TRUE(d->flags & ZUVO_DISPLAY_FULL_REDRAW);
  }
}

TEST_F(DisplayFake, LostSurfaceRetryIsBounded) {
  fake.primary_lockable = false;
  ZuvoDisplay *d = Open(64, 48, 7);
  ASSERT_NE(d, nullptr);
  // lose is how many locks in a row the fake reports lost; each loss triggers a restore and a
  // retry, up to three restores, so 1000 fails after three, a failed restore stops at one and a
  // plain failure tries none.
  struct { int lose; bool restore; bool fails; int locked; int restores; } cases[] = {
      {1, true, false, 1, 1},
      {3, true, false, 1, 3},
      {1000, true, false, 0, 3},  // lost again after every restore
      {1, false, false, 0, 1},
      {0, true, true, 0, 0},
  };
  for (auto &c : cases) {
    fake.lose_next_locks = c.lose;
    fake.restore_works = c.restore;
    fake.lock_fails = c.fails;
    fake.restores = 0;
    d->flags &= ~ZUVO_DISPLAY_FULL_REDRAW;
    EXPECT_EQ(ZuvoDisplayLock(d), c.locked) << c.lose;
    EXPECT_EQ(fake.restores, c.restores) << c.lose;
    // Any failed lock attempt asks for a full redraw; only the unlock clears it.
    EXPECT_EQ((d->flags & ZUVO_DISPLAY_FULL_REDRAW) != 0, c.lose > 0 || c.fails);
    if (c.locked) EXPECT_NE(d->lock_pointer, nullptr); else EXPECT_EQ(d->lock_pointer, nullptr);
    ZuvoDisplayUnlock(d);
  }
  fake.lose_next_locks = 0;
  fake.lock_fails = false;
  // A record without a buffer never hands out a pointer.
  ZuvoDisplay empty{};
  // Size and style are set but no buffer is attached, so both the DIB (2) and a surface style (7)
  // refuse to lock, and Clear returns 0.
  empty.width = empty.height = 4;
  empty.style = 2;
  EXPECT_EQ(ZuvoDisplayLock(&empty), 0);
  empty.style = 7;
  EXPECT_EQ(ZuvoDisplayLock(&empty), 0);
  EXPECT_EQ(ZuvoDisplayClear(&empty), 0);
}

// A lock whose area overlaps the cursor hides it (count below zero) and the unlock shows it again;
// a cursor outside the buffer is left alone.
TEST_F(DisplayFake, SoftwareCursorHiddenWhileLockedOverIt) {
  fake.software_cursor = true;
  ZuvoDisplay *d = Open(320, 240, 1);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->software_cursor, 1);
  fake.cursor = ZuvoRect{200, 150, 32, 32};  // over the buffer at (104, 80)
  ASSERT_EQ(ZuvoDisplayLock(d), 1);
  EXPECT_LT(fake.cursor_count, 0);
  ZuvoDisplayUnlock(d);
  EXPECT_EQ(fake.cursor_count, 0);
  fake.cursor = ZuvoRect{900, 700, 32, 32};
  ASSERT_EQ(ZuvoDisplayLock(d), 1);
  EXPECT_EQ(fake.cursor_count, 0);
  ZuvoDisplayUnlock(d);
}

// Fills exactly width times bytes per row with distinct bytes, leaving any row padding alone.
void Pattern(ZuvoDisplay *d, uint32_t bytes, uint8_t seed) {
  for (uint32_t y = 0; y < d->height; y++)
    for (uint32_t x = 0; x < d->width * bytes; x++)
      d->lock_pointer[(size_t)y * d->lock_pitch + x] = (uint8_t)(seed + x * 7 + y * 13);
}

TEST_F(DisplayFake, PresentScalesAndRecordsTheRectangles) {
  fake.primary_lockable = false;
  fake.dib = false;
  // Style 9 with free stretch, scaled from 100x60 to 250x90: factors 2.5 and 1.5.
  ZuvoDisplay *d = Open(100, 60, 9 | ZUVO_SCALE_W_FREE_STRETCH | ZUVO_SCALE_H_FREE_STRETCH);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(ZuvoDisplaySetScale(d, 250, 90), 1);
  ZuvoDisplaySetOrigin(d, 3, 4);
  ASSERT_EQ(ZuvoDisplayLock(d), 1);
  Pattern(d, 4, 1);
  std::vector<uint8_t> written(d->lock_pointer, d->lock_pointer + (size_t)d->lock_pitch * 60);
  ZuvoDisplayUnlock(d);
  // A count of 0 presents nothing.
  ZuvoDisplayPresent(d, nullptr, 0);
  EXPECT_TRUE(fake.presents.empty());
  // {10,20,30,10} maps to destination (3+25, 4+30) at 75x15; {90,50,40,40} is cut to 10x10; the
  // last two lie wholly outside the buffer.
  const ZuvoRect rects[] = {{10, 20, 30, 10}, {90, 50, 40, 40}, {-5, -5, 3, 3}, {200, 0, 5, 5}};
  ZuvoDisplayPresent(d, rects, 4);
  ASSERT_EQ(fake.presents.size(), 2u);  // the rectangles outside the buffer are dropped
  EXPECT_EQ(fake.presents[0].dst.x, 3 + 25);
  EXPECT_EQ(fake.presents[0].dst.y, 4 + 30);
  EXPECT_EQ(fake.presents[0].dst.width, 75);
  EXPECT_EQ(fake.presents[0].dst.height, 15);
  EXPECT_EQ(fake.presents[1].src.width, 10);  // cut at the buffer's edge
  EXPECT_EQ(fake.presents[1].src.height, 10);
  EXPECT_EQ(fake.presents[1].whole.width, 250);
  // Only the presented areas reached the shown surface, the rest stays zero.
  const std::vector<uint8_t> &shown = fake.shown(d->surface);
  int32_t pitch = ZuvoFakeSurfacePitch(d->surface);
  for (int y = 0; y < 60; y++)
    for (int x = 0; x < 100; x++) {
      bool in = (x >= 10 && x < 40 && y >= 20 && y < 30) || (x >= 90 && y >= 50);
      size_t off = (size_t)y * pitch + x * 4;
      if (in) ASSERT_EQ(std::memcmp(&shown[off], &written[off], 4), 0) << x << "," << y;
      else ASSERT_EQ(shown[off], 0) << x << "," << y;
    }
  fake.presents.clear();
  // A null rectangle list presents the whole buffer, 400 bytes (100 pixels of four) per row.
  ZuvoDisplayPresent(d, nullptr, 1);
  ASSERT_EQ(fake.presents.size(), 1u);
  EXPECT_EQ(fake.presents[0].dst.width, 250);
  EXPECT_EQ(fake.presents[0].dst.height, 90);
  for (int y = 0; y < 60; y++)
    EXPECT_EQ(std::memcmp(&shown[(size_t)y * pitch], &written[(size_t)y * pitch], 400), 0) << y;
}

TEST_F(DisplayFake, PrimaryAndOverlayPresentNothingPerRectangle) {
  fake.overlay_mask = 0xFF000000u;  // read when the device is made
  ZuvoDisplay *p = Open(64, 48, 1);
  ASSERT_NE(p, nullptr);
  // Presenting the primary produces no present call.
  ZuvoDisplayPresent(p, nullptr, 1);
  EXPECT_TRUE(fake.presents.empty());
  ZuvoDisplay *o = Open(64, 48, 4);
  ASSERT_NE(o, nullptr);
  ASSERT_EQ(ZuvoDisplayLock(o), 1);
  o->lock_pointer[0] = 77;
  ZuvoDisplayUnlock(o);
  EXPECT_EQ(fake.last_overlay.show, 1);  // the unlock shows what was written
  EXPECT_EQ(fake.shown(o->surface)[0], 77);
  const ZuvoRect r{8, 8, 4, 4};
  ZuvoDisplayPresent(o, &r, 1);
  // Each present of the overlay fills its colour key once rather than copying per rectangle.
  ASSERT_EQ(fake.key_fills, 1);
  EXPECT_EQ(fake.presents.back().dst.x, 8);  // client position, unscaled
  ASSERT_EQ(ZuvoDisplaySetScale(o, 128, 96), 1);
  ZuvoDisplayPresent(o, nullptr, 1);
  EXPECT_EQ(fake.key_fills, 2);
  EXPECT_EQ(fake.presents.back().dst.width, 128);  // the whole destination
}

TEST_F(DisplayFake, BlackFillUsesTheBufferBytesPerPixel) {
  // A 16-bit buffer on a 32-bit screen: exactly two bytes per pixel are cleared.
  uint8_t rows[2][16];
  std::memset(rows, 0x5A, sizeof rows);
  // Three pixels of the 16-bit type over two rows 16 bytes apart clear six bytes in each row.
  ZuvoFillBlack(10, &rows[0][0], 16, 3, 2);
  for (auto &row : rows) {
    for (int i = 0; i < 6; i++) EXPECT_EQ(row[i], 0);
    EXPECT_EQ(row[6], 0x5A);
  }
}

TEST_F(DisplayFake, OverlayCutAtTheScreenEdges) {
  // The client starts 50 pixels left of the screen and 700 down on a 1024x768 screen, so the
  // overlay source starts at x 50, 320-50 = 270 wide and 768-700 = 68 high.
  fake.client = ZuvoRect{-50, 700, 650, 484};
  ZuvoDisplay *d = Open(320, 240, 3);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(ZuvoDisplayLock(d), 1);
  ZuvoDisplayUnlock(d);
  EXPECT_EQ(fake.last_overlay.show, 1);
  EXPECT_EQ(fake.last_overlay.src.x, 50);
  EXPECT_EQ(fake.last_overlay.src.width, 270);
  EXPECT_EQ(fake.last_overlay.src.height, 68);  // 768 - 700
  EXPECT_EQ(fake.last_overlay.dst.x, 50);        // screen x 0 in client pixels
  EXPECT_EQ(fake.last_overlay.dst.width, 270);
  // An invisible window hides the overlay on the next SetOrigin, and so does a client at -400,
  // whose 320-pixel buffer lies wholly left of the screen.
  fake.visible = false;
  ZuvoDisplaySetOrigin(d, 0, 0);
  EXPECT_EQ(fake.last_overlay.show, 0);
  fake.visible = true;
  fake.client = ZuvoRect{-400, 0, 650, 484};
  ZuvoDisplaySetOrigin(d, 0, 0);
  EXPECT_EQ(fake.last_overlay.show, 0);  // wholly off the screen
}

TEST_F(DisplayFake, ClearFillsBlackOfTheBufferType) {
  // Black per buffer type: zero bytes for RGB, luma 0x00 before chroma 0x80 for style 4 and the
  // reverse for style 5; each row gets one extra 0x5A byte that the fill must leave alone.
  struct { uint32_t style; ZuvoPixelFormat screen; uint32_t bytes; std::vector<uint8_t> px; } cases[] = {
      {1, kScreenRgbx, 4, {0, 0, 0, 0}},
      {2, kScreen565, 2, {0, 0}},
      {2, kScreen24, 3, {0, 0, 0}},
      {4, kScreen24, 2, {0x00, 0x80}},
      {5, kScreen24, 2, {0x80, 0x00}},
  };
  for (auto &c : cases) {
    fake.screen = c.screen;
    ZuvoDisplay *d = Open(7, 5, c.style);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(ZuvoDisplayLock(d), 1);
    for (uint32_t y = 0; y < 5; y++) std::memset(d->lock_pointer + y * d->lock_pitch, 0x5A, 7 * c.bytes + 1);
    ZuvoDisplayUnlock(d);
    ASSERT_EQ(ZuvoDisplayClear(d), 1);
    ASSERT_EQ(ZuvoDisplayLock(d), 1);
    for (uint32_t y = 0; y < 5; y++) {
      const uint8_t *row = d->lock_pointer + y * d->lock_pitch;
      for (uint32_t x = 0; x < 7; x++)
        ASSERT_EQ(std::memcmp(row + x * c.bytes, c.px.data(), c.bytes), 0) << c.style << " " << x;
      EXPECT_EQ(row[7 * c.bytes], 0x5A) << "fill ran past the row";
    }
    ZuvoDisplayUnlock(d);
    Close(d);
  }
  // A fresh YV12 buffer, never cleared, is checked: luma 16 and chroma 0x80 in two V and two U
  // rows of three samples each.
  ZuvoDisplay *d = Open(6, 4, 6);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(ZuvoDisplayLock(d), 1);
  int32_t pitch = d->lock_pitch;
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 6; x++) EXPECT_EQ(d->lock_pointer[y * pitch + x], 16);
  const uint8_t *chroma = d->lock_pointer + pitch * 4;
  for (int y = 0; y < 4; y++)  // V rows, then U rows
    for (int x = 0; x < 3; x++) EXPECT_EQ(chroma[y * (pitch / 2) + x], 0x80);
  ZuvoDisplayUnlock(d);
}

}  // namespace
