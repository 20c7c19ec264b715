// A display backend for unit tests: scripted availability of the device, the surface kinds,
// the pixel formats, the scale masks and the display modes, and a record of what was
// presented and which modes were set.  Install it with ZuvoFakeDisplay::install().
#ifndef ZUVO_DISPLAY_BACKEND_FAKE_H
#define ZUVO_DISPLAY_BACKEND_FAKE_H

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "display/display_backend.h"

struct ZuvoFakeMode {
  uint32_t width, height, depth;
  bool operator==(const ZuvoFakeMode &o) const {
    return width == o.width && height == o.height && depth == o.depth;
  }
};

struct ZuvoFakePresent {
  ZuvoSurface *surface;
  ZuvoRect src, dst, whole;
};

struct ZuvoFakeDisplay {
  // ---- script ----
  bool device_available = true;        // the accelerated device can be made
  ZuvoPixelFormat screen{0, 32, 0xFF0000, 0xFF00, 0xFF, 0};  // primary and RGB surfaces
  uint32_t screen_width = 1024, screen_height = 768;
  bool primary_lockable = true;
  uint32_t overlay_mask = 0, blt_mask = 0xFF000000u;
  std::set<uint32_t> overlay_fourccs;  // FourCCs overlays can be made in
  std::set<uint32_t> offscreen_fourccs;
  bool rgb_video = true, rgb_system = true, dib = true;
  std::vector<ZuvoFakeMode> modes;     // modes set_mode accepts
  // A mode whose set_mode succeeds but whose depth reads back as this (0: as asked).
  uint32_t depth_reported_instead = 0;
  int lose_next_locks = 0;             // the next locks report a lost surface
  bool restore_works = true;
  bool lock_fails = false;             // locks fail with an error other than lost
  ZuvoRect outer{100, 50, 658, 518}, client{104, 80, 650, 484};
  bool minimised = false, visible = true;
  bool mouse = true;
  bool software_cursor = false;
  ZuvoRect cursor{0, 0, 32, 32};
  int cursor_count = 0;

  // ---- record ----
  int device_refs = 0;                 // devices created and not released
  ZuvoFakeMode current{0, 0, 0};       // mode in force; zero: the desktop's
  std::vector<std::string> log;        // "set WxHxD", "restore", "device", "release device"
  std::vector<ZuvoFakePresent> presents;
  struct OverlayState { ZuvoRect src, dst; int show; } last_overlay{};
  int overlay_updates = 0, key_fills = 0;
  int locks = 0, restores = 0, live_surfaces = 0;

  ZuvoFakeDisplay();
  // Makes this the display backend (resetting the display state); uninstall puts SDL back.
  void install();
  static void uninstall();
  // Pixels presented so far on surface, in its own layout (pitch bytes per row).
  const std::vector<uint8_t> &shown(ZuvoSurface *surface) const;
  static ZuvoFakeDisplay *active();
};

// The fake's surface pieces that tests look at.
int32_t ZuvoFakeSurfacePitch(ZuvoSurface *surface);
int ZuvoFakeSurfaceKind(ZuvoSurface *surface);

#endif
