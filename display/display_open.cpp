// Opening and closing display buffers: the blitting styles, the automatic style search with
// its error texts, and the DIB section.
#include <cstring>

#include "decoder/zuvo_alloc.h"
#include "display/display_state.h"

namespace {

const char kNoDevice[] = "DirectDraw is not available";
const char kNoStyle[] = "No capable blitting style available.";
const char kBadMode[] = "Video mode not supported.";
const char kNoDib[] = "Unable to create DIBSection.";
const char kPalette[] = "256 color mode not supported.";

// Indexed by style number 1 to 10; entry 0 is unused so that ZuvoDisplayStyleName can index
// directly.
const char *const kStyleNames[11] = {
    nullptr,
    "DirectDraw primary surface",
    "DIB Section",
    "DirectDraw YV12 overlay",
    "DirectDraw YUY2 overlay",
    "DirectDraw UYVY overlay",
    "DirectDraw YV12 off-screen surface",
    "DirectDraw YUY2 off-screen surface",
    "DirectDraw UYVY off-screen surface",
    "DirectDraw RGB off-screen video surface",
    "DirectDraw RGB off-screen system surface",
};

// Styles 3-5 and 6-8 share the three formats in the same order; any other style asks for no
// FourCC.
uint32_t StyleFourCC(uint32_t style) {
  switch (style) {
    case 3: case 6: return ZUVO_FOURCC('Y', 'V', '1', '2');
    case 4: case 7: return ZUVO_FOURCC('Y', 'U', 'Y', '2');
    case 5: case 8: return ZUVO_FOURCC('U', 'Y', 'V', 'Y');
    default: return 0;
  }
}

// What one open is trying, passed to each style attempt, which fills in the record d on success.
struct Attempt {
  ZuvoDisplay *d;
  uint32_t kinds;   // wanted scale kinds
  int change_mode;  // the open asked for the requested display mode
};

// Locks a new surface, fills it black and unlocks it; false when it cannot be locked.
bool FillNewSurface(ZuvoSurface *s, int type) {
  const ZuvoDisplayBackend *be = ZuvoDisplayState()->backend;
  ZuvoSurfaceLock lk{};
  if (be->surface_lock(s, &lk) != ZUVO_LOCK_OK || !lk.memory) return false;
  ZuvoFillBlack(type, lk.memory, lk.pitch, lk.width, lk.height);
  be->surface_unlock(s);
  return true;
}

// Style 1: the screen surface itself.
bool TryPrimary(Attempt &a) {
  ZuvoDisplayGlobals *g = ZuvoDisplayState();
  const ZuvoDisplayBackend *be = g->backend;
  // Any wanted scale kind rules out the screen surface, as does a missing primary surface.
  if (a.kinds != 0 || !g->primary) return false;
  ZuvoSurfaceLock lk{};
  int rc = be->surface_lock(g->primary, &lk);
  // Only a lock that cannot be had rejects the style; other failures, such as a lost surface,
  // still go on to the format check.
  if (rc == ZUVO_LOCK_CANT) return false;
  if (rc == ZUVO_LOCK_OK) be->surface_unlock(g->primary);
  ZuvoPixelFormat fmt{};
  be->surface_format(g->primary, &fmt);
  int type = ZuvoPixelTypeOf(&fmt);
  // Type 0 rejects silently; a negative type also sets the bad-mode text.
  if (type == 0) return false;
  if (type < 0) {
    ZuvoDisplaySetError(kBadMode);
    return false;
  }
  a.d->surface = g->primary;
  // keep_on_screen makes ZuvoDisplayFitWindowPos hold the buffer on the screen, which
  // ZuvoDisplayLock requires for style 1.
  a.d->keep_on_screen = 1;
  a.d->software_cursor = ZuvoTestHardwareCursor(g->primary, nullptr);
  a.d->flags = (uint32_t)type | ZUVO_DISPLAY_SHOWN_DIRECT;
  return true;
}

// Styles 3-10: an overlay or an off-screen surface.
bool TrySurface(Attempt &a, uint32_t style) {
  ZuvoDisplayGlobals *g = ZuvoDisplayState();
  const ZuvoDisplayBackend *be = g->backend;
  // Styles 3-5 are overlays checked against overlay_mask, 6-10 off-screen surfaces checked against
  // blt_mask; any wanted kind outside the mask rejects the style.
  bool overlay = style <= 5;
  uint32_t mask = overlay ? g->overlay_mask : g->blt_mask;
  if ((a.kinds & ~mask) != 0) return false;
  ZuvoSurfaceDesc desc{};
  desc.kind = overlay ? ZUVO_SURFACE_OVERLAY
                      : (style == 10 ? ZUVO_SURFACE_SYSTEM : ZUVO_SURFACE_VIDEO);
  desc.width = a.d->width;
  desc.height = a.d->height;
  desc.format.fourcc = StyleFourCC(style);
  ZuvoSurface *s = be->surface_create(a.d->window, &desc);
  if (!s) return false;
  ZuvoPixelFormat fmt{};
  be->surface_format(s, &fmt);
  int type = ZuvoPixelTypeOf(&fmt);
  // For the RGB styles 9 and 10 a negative type also sets the bad-mode text; for every style a
  // type of 0 or less, or a surface that cannot be locked, releases the surface and rejects.
  if (style >= 9 && type <= 0) {
    be->surface_release(s);
    if (type < 0) ZuvoDisplaySetError(kBadMode);
    return false;
  }
  if (type <= 0 || !FillNewSurface(s, type)) {
    be->surface_release(s);
    return false;
  }
  a.d->surface = s;
  // The mask is kept so that ZuvoDisplaySetScale later accepts only kinds this surface supports.
  a.d->scale_mask = mask;
  if (overlay) {
    a.d->overlay = 1;
    a.d->flags = (uint32_t)type | ZUVO_DISPLAY_SHOWN_DIRECT;
  } else {
    a.d->off_screen = 1;
    // Off-screen surfaces are marked scaled only when scaling was asked for.
    a.d->flags = (uint32_t)type | (a.kinds ? ZUVO_DISPLAY_SCALED : 0u);
  }
  return true;
}

// Masks and pixel type of a DIB in the screen's format.
void DibMasks(ZuvoWindow *window, uint32_t bytes, ZuvoDibHeader *h) {
  // Three and four bytes use 8-bit channels; two bytes follow the screen: 5-6-5 when its red mask
  // is 0xF800, otherwise 5-5-5.
  if (bytes >= 3) {
    h->masks[0] = 0xFF0000;
    h->masks[1] = 0xFF00;
    h->masks[2] = 0xFF;
    h->pixel_type = bytes == 3 ? 1 : 3;
    return;
  }
  ZuvoPixelFormat fmt{};
  ZuvoDisplayState()->backend->screen_format(window, &fmt);
  if (fmt.red_mask == 0xF800) {
    h->masks[0] = 0xF800; h->masks[1] = 0x07E0; h->masks[2] = 0x001F;
    h->pixel_type = 10;
  } else {
    h->masks[0] = 0x7C00; h->masks[1] = 0x03E0; h->masks[2] = 0x001F;
    h->pixel_type = 9;
  }
}

// Style 2.  The error text is set on failure.
bool TryDib(Attempt &a) {
  ZuvoDisplayGlobals *g = ZuvoDisplayState();
  const ZuvoDisplayBackend *be = g->backend;
  ZuvoDisplay *d = a.d;
  // A plain mode-change user is taken here unless one is held; with the device held that call
  // returns 0 and nothing is held.
  if (!d->holds_display_mode && (g->device_refs == 0 || g->screen_bytes == 0)) {
    d->holds_display_mode = ZuvoChangeDisplayMode(d->window, a.change_mode);
  }
  uint32_t bytes = g->screen_bytes;
  // Fewer than two bytes per pixel is a palette screen, which the DIB cannot serve.
  if (bytes < 2) {
    ZuvoDisplaySetError(kPalette);
    return false;
  }
  if (bytes > 4) bytes = 4;
  auto *h = static_cast<ZuvoDibHeader *>(utilmalloc(sizeof(ZuvoDibHeader)));
  if (!h) {
    ZuvoDisplaySetError(kNoDib);
    return false;
  }
  std::memset(h, 0, sizeof *h);
  h->size = 40;
  // Rows are padded to a multiple of 32 bytes, and row_length counts the whole pixels of a padded
  // row. Example: width 100 at 2 bytes is 200 bytes, padded to 224, so row_length is 112.
  uint64_t row_bytes = ((uint64_t)d->width * bytes + 31) & ~(uint64_t)31;
  h->row_length = (int32_t)(row_bytes / bytes);
  // A negative DIB height means the rows run top-down: the first row in memory is the top row.
  h->height = -(int32_t)d->height;
  h->planes = 1;
  h->bit_count = (uint16_t)(bytes * 8);
  // Three bytes use plain RGB (compression 0); two and four bytes use the explicit bitfield masks
  // (compression 3).
  h->compression = bytes == 3 ? 0 : 3;
  DibMasks(d->window, bytes, h);
  ZuvoSurfaceDesc desc{};
  desc.kind = ZUVO_SURFACE_DIB;
  desc.width = d->width;
  desc.height = d->height;
  desc.format.bits_per_pixel = h->bit_count;
  desc.format.red_mask = h->masks[0];
  desc.format.green_mask = h->masks[1];
  desc.format.blue_mask = h->masks[2];
  // Rows longer than INT32_MAX bytes are refused before any surface is made.
  ZuvoSurface *s = row_bytes <= 0x7FFFFFFF ? be->surface_create(d->window, &desc) : nullptr;
  ZuvoSurfaceLock lk{};
  // A section that cannot be locked or gives no memory is released, and the whole attempt fails.
  if (s && (be->surface_lock(s, &lk) != ZUVO_LOCK_OK || !lk.memory)) {
    be->surface_release(s);
    s = nullptr;
  }
  if (!s) {
    utilfree(h);
    ZuvoDisplaySetError(kNoDib);
    return false;
  }
  // A DIB section's memory stays in place: keep the address and the row length.
  be->surface_unlock(s);
  d->dib_section = s;
  d->dib_bits = lk.memory;
  d->dib_pitch = lk.pitch;
  d->dib_header = h;
  d->flags = (uint32_t)h->pixel_type | (a.kinds ? ZUVO_DISPLAY_SCALED : 0u);
  d->scale_mask = 0xFF000000u;
  d->style = 2;
  return true;
}

// Dispatches to the attempt for the style and records the style only on success.
bool TryStyle(Attempt &a, uint32_t style) {
  bool ok;
  if (style == 1) {
    ok = TryPrimary(a);
  } else if (style == 2) {
    ok = TryDib(a);
  } else {
    ok = TrySurface(a, style);
  }
  if (ok) {
    a.d->style = style;
    if (style != 2) a.d->dib_pitch = (int32_t)a.d->width;
  }
  return ok;
}

// Releases what a record holds; the record itself stays.
void ReleaseRecord(ZuvoDisplay *d) {
  // Each resource is checked before it is released, so a partly built record from a failed open
  // can be passed.
  ZuvoDisplayGlobals *g = ZuvoDisplayState();
  const ZuvoDisplayBackend *be = g->backend;
  // The primary surface is shared by every primary-style display and is not released here; an
  // overlay is hidden before its release.
  if (d->surface && d->surface != g->primary) {
    if (d->overlay) {
      ZuvoRect none{0, 0, 0, 0};
      be->overlay_update(d->surface, &none, &none, 0);
    }
    be->surface_release(d->surface);
  }
  d->surface = nullptr;
  if (d->dib_section) be->surface_release(d->dib_section);
  d->dib_section = nullptr;
  d->dib_bits = nullptr;
  if (d->dib_header) utilfree(d->dib_header);
  d->dib_header = nullptr;
  // Drops the device reference and the mode-user reference this record took.
  if (d->holds_directdraw) ZuvoDirectDrawRelease();
  d->holds_directdraw = 0;
  if (d->holds_display_mode) ZuvoReleaseDisplayMode(d->window);
  d->holds_display_mode = 0;
}

void FillRecord(ZuvoDisplay *d) {
  ZuvoDisplayGlobals *g = ZuvoDisplayState();
  const ZuvoDisplayBackend *be = g->backend;
  ZuvoRect outer{}, client{};
  be->window_rect(d->window, &outer);
  be->client_rect(d->window, &client);
  d->screen_width = g->screen_width;
  d->screen_height = g->screen_height;
  d->screen_depth = g->screen_depth;
  // The frame size is the outer window minus the client area, so the window size is the frame plus
  // the buffer size.
  d->client_offset_x = client.x - outer.x;
  d->client_offset_y = client.y - outer.y;
  d->frame_width = outer.width - client.width;
  d->frame_height = outer.height - client.height;
  d->window_width = (uint32_t)(d->frame_width + (int32_t)d->width);
  d->window_height = (uint32_t)(d->frame_height + (int32_t)d->height);
  // Origin (0, 0) and a 1:1 scale, which gives kind 0 and so passes any scale mask.
  ZuvoDisplaySetOrigin(d, 0, 0);
  ZuvoDisplaySetScale(d, (int32_t)d->width, (int32_t)d->height);
}

// The style search of an open; false with the error text set.
bool Search(Attempt &a, uint32_t style, bool have_device) {
  ZuvoDisplayGlobals *g = ZuvoDisplayState();
  // An explicit style gets a single try and keeps any error text that attempt set.
  if (style != 0) {
    if (style > 10) {
      ZuvoDisplaySetError(kNoStyle);
      return false;
    }
    if (TryStyle(a, style)) return true;
    if (!g->last_error[0]) ZuvoDisplaySetError(kNoStyle);
    return false;
  }
  static const uint32_t kOrder[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  for (uint32_t s : kOrder) {
    // Without the device only the DIB style can work.
    if (!have_device && s != 2) continue;
    ZuvoDisplaySetError("");
    if (TryStyle(a, s)) return true;
  }
  // After every style fails, a palette screen (depth 1 to 8) gets the palette text, any other
  // screen the generic one.
  ZuvoDisplaySetError(g->screen_depth >= 1 && g->screen_depth <= 8 ? kPalette : kNoStyle);
  return false;
}

}  // namespace

extern "C" {

ZuvoDisplay *ZuvoDisplayOpen(ZuvoWindow *window, uint32_t width, uint32_t height, uint32_t flags) {
  // Returns null for a zero size, on allocation failure, or when no style opens;
  // ZuvoDisplayLastError then holds the reason, except for a zero size.
  if (width == 0 || height == 0) return nullptr;
  ZuvoDisplaySetError("");
  ZuvoDisplayGlobals *g = ZuvoDisplayState();
  auto *d = static_cast<ZuvoDisplay *>(utilmalloc(sizeof(ZuvoDisplay)));
  if (!d) {
    ZuvoDisplaySetError(kNoStyle);
    return nullptr;
  }
  std::memset(d, 0, sizeof *d);
  d->width = width;
  d->height = height;
  d->window = window;
  int change_mode = (flags & ZUVO_DISPLAY_CHANGE_MODE) != 0;
  uint32_t style = flags & ZUVO_DISPLAY_STYLE_MASK;
  Attempt a{d, flags & ZUVO_SCALE_KINDS, change_mode};
  bool ok;
  // The DIB style first takes a plain mode change; that is refused while the device is held, and a
  // device reference is taken instead.
  if (style == 2) {
    d->holds_display_mode = ZuvoChangeDisplayMode(window, change_mode);
    if (!d->holds_display_mode) d->holds_directdraw = ZuvoDirectDrawAcquire(change_mode, window);
    ok = TryStyle(a, 2);
  } else {
    d->holds_directdraw = ZuvoDirectDrawAcquire(change_mode, window);
    // An explicit style without the device fails at once; the automatic search goes on with the
    // DIB alone.
    if (!d->holds_directdraw && style != 0) {
      ZuvoDisplaySetError(style <= 10 ? kNoDevice : kNoStyle);
      ok = false;
    } else {
      ok = Search(a, style, d->holds_directdraw != 0);
    }
  }
  if (!ok) {
    ReleaseRecord(d);
    utilfree(d);
    (void)g;
    return nullptr;
  }
  // Only an opened record gets its window geometry, origin and scale.
  FillRecord(d);
  return d;
}

void ZuvoDisplayClose(ZuvoDisplay *d) {
  // A record with zero width is treated as closed; a held lock is given back before the resources
  // are released.
  if (!d || d->width == 0) return;
  if (d->lock_pointer) ZuvoDisplayUnlock(d);
  ReleaseRecord(d);
  std::memset(d, 0, sizeof *d);
  utilfree(d);
}

const char *ZuvoDisplayStyleName(const ZuvoDisplay *d) {
  // Out-of-range styles give null.
  if (!d || d->style < 1 || d->style > 10) return nullptr;
  return kStyleNames[d->style];
}

}  // extern "C"
