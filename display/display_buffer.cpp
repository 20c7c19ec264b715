// Using an open display buffer: lock and unlock, presentation of changed rectangles, scale,
// origin and window position, black fill, overlay placement and the cursor test.
#include <algorithm>
#include <cstring>

#include "display/display_state.h"

namespace {

// A lost surface is restored and locked again at most this many times per lock.
constexpr int kLostRetries = 3;

const ZuvoDisplayBackend *Be() { return ZuvoDisplayState()->backend; }

// Style 2 is the DIB section style: its pixels are reached through dib_bits and dib_section rather
// than a lockable surface.
bool IsDib(const ZuvoDisplay *d) { return d->style == 2; }

// Maps a coordinate or length from `from` units to `to` units, with integer division rounding
// toward zero; a zero `from` leaves the value unchanged. Example: v 10, to 640, from 320 gives 20.
int64_t Scale(int64_t v, uint32_t to, uint32_t from) { return from ? v * to / from : v; }

// Hides the cursor while it overlaps the buffer on screen (software cursors only).
void HideCursorOverBuffer(ZuvoDisplay *d) {
  // Reset first so that ShowCursorAgain undoes only the hides done by this call.
  d->cursor_hides = 0;
  if (!d->software_cursor) return;
  ZuvoRect c{};
  Be()->cursor_box(&c);
  int64_t bx = d->screen_x, by = d->screen_y;
  // Half-open interval test on both axes, so rectangles that only touch at an edge do not count as
  // overlapping.
  bool overlap = (int64_t)c.x < bx + d->width && bx < (int64_t)c.x + c.width &&
                 (int64_t)c.y < by + d->height && by < (int64_t)c.y + c.height;
  if (!overlap) return;
  int count;
  // Each call lowers the count the backend returns; hiding repeats until that count is negative,
  // capped at 64 calls, and every call is counted in cursor_hides.
  do {
    count = Be()->show_cursor(0);
    d->cursor_hides++;
  } while (count >= 0 && d->cursor_hides < 64);
}

void ShowCursorAgain(ZuvoDisplay *d) {
  // One show per counted hide, which also brings cursor_hides back to zero.
  for (; d->cursor_hides > 0; d->cursor_hides--) Be()->show_cursor(1);
}

// Client-area position of a screen position of this buffer.
int32_t ClientX(const ZuvoDisplay *d, int64_t sx) { return (int32_t)(sx - (d->screen_x - d->origin_x)); }
// screen_x - origin_x is the client area's screen position, so subtracting it turns a screen
// coordinate back into a client coordinate.
int32_t ClientY(const ZuvoDisplay *d, int64_t sy) { return (int32_t)(sy - (d->screen_y - d->origin_y)); }

// Actions of UpdateOverlay: keep the recorded shown state, or set it to hidden or shown before
// placing.
enum { kKeep, kHide, kShow };

// Places the overlay as a source rectangle in the surface and a destination rectangle in client
// coordinates, both cut to the screen.
void UpdateOverlay(ZuvoDisplay *d, int action) {
  if (!d->overlay || !d->surface) return;
  const ZuvoDisplayGlobals *g = ZuvoDisplayState();
  ZuvoRect none{0, 0, 0, 0};
  // An invisible window gets empty rectangles and shown 0, but overlay_shown is left as it was, so
  // a later update can show the overlay again.
  if (!Be()->window_visible(d->window)) {
    Be()->overlay_update(d->surface, &none, &none, 0);
    return;
  }
  int64_t sl = 0, st = 0, sr = d->width, sb = d->height;
  int64_t dl = d->screen_x, dt = d->screen_y;
  // The destination spans the scaled size, while the source spans the buffer's own size.
  int64_t dr = dl + d->dest_width, db = dt + d->dest_height;
  // Cut at the screen edges, moving the source by as many pixels.
  if (dl < 0) { sl -= dl; dl = 0; }
  // Example: screen_y -10 gives st 10 and dt 0, cutting the top ten rows from both rectangles.
  if (dt < 0) { st -= dt; dt = 0; }
  // Example: screen width 800, dl 700, dest_width 200: dr 900 is cut to 800 and sr drops by 100.
  if (dr > (int64_t)g->screen_width) { sr -= dr - g->screen_width; dr = g->screen_width; }
  if (db > (int64_t)g->screen_height) { sb -= db - g->screen_height; db = g->screen_height; }
  if (action == kHide) d->overlay_shown = 0;
  if (action == kShow) d->overlay_shown = 1;
  // A rectangle left empty on either side hides the overlay, after the shown state has already
  // been recorded.
  if (sr <= sl || sb <= st || dr <= dl || db <= dt) {
    Be()->overlay_update(d->surface, &none, &none, 0);
    return;
  }
  ZuvoRect src{(int32_t)sl, (int32_t)st, (int32_t)(sr - sl), (int32_t)(sb - st)};
  ZuvoRect dst{ClientX(d, dl), ClientY(d, dt), (int32_t)(dr - dl), (int32_t)(db - dt)};
  Be()->overlay_update(d->surface, &src, &dst, d->overlay_shown);
}

// Lays a rectangle within the buffer; false when nothing is left.
bool ClipToBuffer(const ZuvoDisplay *d, const ZuvoRect &in, ZuvoRect *out) {
  // The sums are formed in 64 bits so that x + width cannot overflow. Example: x -5, width 20
  // gives left 0, right 15, width 15.
  int64_t l = std::max<int64_t>(in.x, 0), t = std::max<int64_t>(in.y, 0);
  int64_t r = std::min<int64_t>((int64_t)in.x + in.width, d->width);
  int64_t b = std::min<int64_t>((int64_t)in.y + in.height, d->height);
  if (r <= l || b <= t) return false;
  *out = ZuvoRect{(int32_t)l, (int32_t)t, (int32_t)(r - l), (int32_t)(b - t)};
  return true;
}

// Width or height kind of showing `from` pixels at `to` (the bits of the width axis).
uint32_t ScaleKind(uint32_t to, uint32_t from) {
  // Equal sizes need no scaling and give 0, which any scale_mask allows. Example: 640 from 320
  // divides evenly, an integer stretch; 500 from 320 is a free stretch.
  if (to == from) return 0;
  if (to > from) return to % from == 0 ? ZUVO_SCALE_W_INT_STRETCH : ZUVO_SCALE_W_FREE_STRETCH;
  return from % to == 0 ? ZUVO_SCALE_W_INT_SHRINK : ZUVO_SCALE_W_FREE_SHRINK;
}

}  // namespace

extern "C" {

void ZuvoFillBlack(int type, uint8_t *p, int32_t pitch, uint32_t width, uint32_t height) {
  // Nothing is written for a null pointer or an empty size, nor further down for a type with no
  // pixel size.
  if (!p || width == 0 || height == 0) return;
  if (type == 15) {
    // Type 15 is planar: height rows of width bytes set to 16, then 2 * ch rows of cw bytes at
    // half the pitch set to 0x80. Example: 5 x 3 gives cw 3, ch 2, so four rows of three bytes
    // follow the first plane.
    uint32_t cw = (width + 1) / 2, ch = (height + 1) / 2;
    int32_t cpitch = pitch / 2;
    for (uint32_t y = 0; y < height; y++) std::memset(p + (int64_t)y * pitch, 16, width);
    uint8_t *c = p + (int64_t)pitch * height;
    for (uint32_t y = 0; y < 2 * ch; y++) std::memset(c + (int64_t)y * cpitch, 0x80, cw);
    return;
  }
  uint32_t bytes = ZuvoPixelBytes(type);
  if (bytes == 0) return;
  // Types 13 and 14 take one 16-bit word per pixel, copied in host byte order; every other type is
  // cleared to zero bytes.
  uint16_t word = type == 13 ? 0x8000 : 0x0080;
  for (uint32_t y = 0; y < height; y++) {
    uint8_t *row = p + (int64_t)y * pitch;
    if (type == 13 || type == 14) {
      for (uint32_t x = 0; x < width; x++) std::memcpy(row + 2 * x, &word, 2);
    } else {
      std::memset(row, 0, (size_t)width * bytes);
    }
  }
}

// On success lock_pointer and lock_pitch give the buffer's first pixel and row step; a 0 result
// leaves no lock to give back.
int ZuvoDisplayLock(ZuvoDisplay *d) {
  if (!d || d->width == 0) return 0;
  if (IsDib(d)) {
    // A DIB section needs no backend lock, because its memory address was kept when it was
    // created.
    if (!d->dib_bits) return 0;
    d->lock_pointer = d->dib_bits;
    d->lock_pitch = d->dib_pitch;
    return 1;
  }
  if (!d->surface) return 0;
  if (Be()->window_minimised(d->window)) return 0;
  // The cursor is hidden before the lock and shown again on every failure path below.
  HideCursorOverBuffer(d);
  ZuvoSurfaceLock lk{};
  int rc = Be()->surface_lock(d->surface, &lk);
  // Any failed lock marks a full redraw; only a lost surface is restored and locked again. Tries 0
  // to 2 each restore, so at most three restores happen before giving up.
  for (int tries = 0; rc != ZUVO_LOCK_OK; tries++) {
    d->flags |= ZUVO_DISPLAY_FULL_REDRAW;
    if (rc != ZUVO_LOCK_LOST || tries >= kLostRetries || !Be()->surface_restore(d->surface)) {
      ShowCursorAgain(d);
      return 0;
    }
    rc = Be()->surface_lock(d->surface, &lk);
  }
  uint8_t *p = lk.memory;
  // Style 1 locks the whole screen surface, so the pointer is moved to the buffer's screen
  // position. Example: screen_x 10, screen_y 5, 4 bytes per pixel, pitch 3200 gives an offset of
  // 40 + 16000.
  if (d->style == 1) {
    // The buffer lies in the screen at its screen position: it must lie there whole.
    uint32_t bytes = ZuvoPixelBytes((int)(d->flags & ZUVO_DISPLAY_TYPE_MASK));
    if (d->screen_x < 0 || d->screen_y < 0 || (int64_t)d->screen_x + d->width > lk.width ||
        (int64_t)d->screen_y + d->height > lk.height) {
      Be()->surface_unlock(d->surface);
      d->flags |= ZUVO_DISPLAY_FULL_REDRAW;
      ShowCursorAgain(d);
      return 0;
    }
    p += (int64_t)d->screen_x * bytes + (int64_t)d->screen_y * lk.pitch;
  }
  // locked_memory keeps the start of the surface, lock_pointer the start of the buffer within it.
  d->locked_memory = lk.memory;
  d->lock_pointer = p;
  d->lock_pitch = lk.pitch;
  return 1;
}

int ZuvoDisplayUnlock(ZuvoDisplay *d) {
  if (!d) return 0;
  // Without a lock there is nothing to give back, and a pending full redraw stays pending.
  if (!d->lock_pointer) return 1;
  // The DIB path only drops the pointer; a surface is unlocked and the cursor hides are undone.
  if (!IsDib(d) && d->surface) {
    Be()->surface_unlock(d->surface);
    ShowCursorAgain(d);
    d->locked_memory = nullptr;
  }
  d->lock_pointer = nullptr;
  d->lock_pitch = 0;
  // Unlock shows the overlay, so overlay_shown is 1 after every unlock of an overlay buffer.
  if (d->overlay) UpdateOverlay(d, kShow);
  // A completed lock and unlock pair clears the full-redraw request.
  d->flags &= ~ZUVO_DISPLAY_FULL_REDRAW;
  return 1;
}

// Rectangles are in buffer coordinates; each is clipped to the buffer and empty ones are skipped.
void ZuvoDisplayPresent(ZuvoDisplay *d, const ZuvoRect *rects, int32_t count) {
  if (!d || d->width == 0 || count <= 0) return;
  // Style 1 draws into the screen directly, so there is nothing to copy.
  if (d->style == 1) return;
  ZuvoSurface *s = IsDib(d) ? d->dib_section : d->surface;
  if (!s) return;
  ZuvoRect whole_src{0, 0, (int32_t)d->width, (int32_t)d->height};
  ZuvoRect whole{d->origin_x, d->origin_y, (int32_t)d->dest_width, (int32_t)d->dest_height};
  if (!rects && d->overlay) {
    // The key covers the whole destination.
    Be()->overlay_fill_key(s, &whole, 1, ZuvoDisplayState()->colour_key);
    return;
  }
  // A null list presents the whole buffer.
  if (!rects) {
    rects = &whole_src;
    count = 1;
  }
  // Rectangles go to the backend in batches of up to 16, flushed whenever a batch fills and once
  // after the loop.
  enum { kBatch = 16 };
  ZuvoRect src[kBatch], dst[kBatch];
  int n = 0;
  auto flush = [&] {
    if (n == 0) return;
    if (d->overlay) {
      Be()->overlay_fill_key(s, dst, n, ZuvoDisplayState()->colour_key);
    } else {
      Be()->present(s, src, dst, n, &whole);
    }
    n = 0;
  };
  for (int32_t i = 0; i < count; i++) {
    ZuvoRect r;
    if (!ClipToBuffer(d, rects[i], &r)) continue;
    src[n] = r;
    if (d->overlay) {
      // The key shows the overlay beneath: unscaled, at the buffer's place.
      dst[n] = ZuvoRect{d->origin_x + r.x, d->origin_y + r.y, r.width, r.height};
    } else {
      // Example: width 320, dest_width 640, r.x 10, r.width 50 gives destination x origin_x + 20
      // and width 100.
      dst[n] = ZuvoRect{(int32_t)(d->origin_x + Scale(r.x, d->dest_width, d->width)),
                        (int32_t)(d->origin_y + Scale(r.y, d->dest_height, d->height)),
                        (int32_t)Scale(r.width, d->dest_width, d->width),
                        (int32_t)Scale(r.height, d->dest_height, d->height)};
    }
    if (++n == kBatch) flush();
  }
  flush();
}

// Each axis is checked on its own: a failing axis keeps its old size while the other may still
// change, and the result is 0 if either failed. A zero size means the screen's size on that axis.
int ZuvoDisplaySetScale(ZuvoDisplay *d, int32_t w, int32_t h) {
  if (!d || d->width == 0) return 0;
  const ZuvoDisplayGlobals *g = ZuvoDisplayState();
  int ok = 1;
  uint32_t want_w = w == 0 ? g->screen_width : (uint32_t)w;
  uint32_t want_h = h == 0 ? g->screen_height : (uint32_t)h;
  if (w < 0 || want_w == 0) {
    ok = 0;
  } else {
    // The kind must be among those allowed in scale_mask; 1:1 gives kind 0 and always passes.
    uint32_t kind = ScaleKind(want_w, d->width);
    if ((kind & ~d->scale_mask) == 0) d->dest_width = want_w; else ok = 0;
  }
  if (h < 0 || want_h == 0) {
    ok = 0;
  } else {
    // Shifted right by four to give the height-axis bit that is checked against scale_mask.
    uint32_t kind = ScaleKind(want_h, d->height) >> 4;
    if ((kind & ~d->scale_mask) == 0) d->dest_height = want_h; else ok = 0;
  }
  // The window size is always refreshed from the frame size and the current destination size.
  d->window_width = (uint32_t)(d->frame_width + (int64_t)d->dest_width);
  d->window_height = (uint32_t)(d->frame_height + (int64_t)d->dest_height);
  return ok;
}

int ZuvoDisplaySetOrigin(ZuvoDisplay *d, int32_t x, int32_t y) {
  if (!d || d->width == 0) return 0;
  // A minimised window leaves the positions unchanged but still succeeds.
  d->minimised = Be()->window_minimised(d->window) ? 1 : 0;
  if (d->minimised) return 1;
  ZuvoRect client{};
  Be()->client_rect(d->window, &client);
  // The buffer's screen position is the client area's screen position plus the origin.
  d->screen_x = client.x + x;
  d->screen_y = client.y + y;
  d->origin_x = x;
  d->origin_y = y;
  d->flags |= ZUVO_DISPLAY_FULL_REDRAW;
  UpdateOverlay(d, kKeep);
  return 1;
}

// Adjusts a proposed window position so that the buffer's screen x lies on a step boundary and,
// with keep_on_screen, the buffer stays on the screen; only x is aligned.
void ZuvoDisplayFitWindowPos(ZuvoDisplay *d, int32_t *x, int32_t *y) {
  if (!d || d->width == 0) return;
  const ZuvoDisplayGlobals *g = ZuvoDisplayState();
  if (x) {
    // Works on the buffer's screen position: the window position plus the client area offset.
    int64_t X = (int64_t)d->client_offset_x + *x;
    int64_t hi = (int64_t)g->screen_width - d->width;
    if (d->keep_on_screen) X = std::clamp<int64_t>(X, 0, std::max<int64_t>(hi, 0));
    // Step in pixels, chosen from the screen's bytes per pixel.
    int64_t step = g->screen_bytes == 4 ? 2 : g->screen_bytes == 3 ? 8 : 4;
    // Rounds up to the next multiple of step; the double modulo keeps negative X correct. Example:
    // X 5, step 4 gives 8; X -3, step 4 gives 0.
    int64_t up = (X % step == 0) ? X : X + (step - ((X % step) + step) % step);
    // Rounding up must not carry the buffer off the screen: then round down instead.
    if (d->keep_on_screen && up > hi) up = std::max<int64_t>(up - step, 0);
    *x = (int32_t)(up - d->client_offset_x);
  }
  if (y) {
    int64_t Y = (int64_t)d->client_offset_y + *y;
    int64_t hi = (int64_t)g->screen_height - d->height;
    if (d->keep_on_screen) Y = std::clamp<int64_t>(Y, 0, std::max<int64_t>(hi, 0));
    *y = (int32_t)(Y - d->client_offset_y);
  }
}

int ZuvoDisplayClear(ZuvoDisplay *d) {
  // Fails when the buffer cannot be locked; otherwise the whole buffer is filled black in its
  // pixel type.
  if (!ZuvoDisplayLock(d)) return 0;
  ZuvoFillBlack((int)(d->flags & ZUVO_DISPLAY_TYPE_MASK), d->lock_pointer, d->lock_pitch,
                d->width, d->height);
  ZuvoDisplayUnlock(d);
  return 1;
}

// The backend's answer is cached, keyed by the cursor handle, the primary surface's memory address
// and its bits per pixel; a change in any of them asks again. Returns 0 with no mouse, no primary
// surface, or a surface that cannot be locked.
int ZuvoTestHardwareCursor(ZuvoSurface *primary, void *cursor) {
  ZuvoDisplayGlobals *g = ZuvoDisplayState();
  if (!primary || !g->backend->mouse_present()) return 0;
  ZuvoSurfaceLock lk{};
  int rc = g->backend->surface_lock(primary, &lk);
  // Only one restore and relock is tried.
  if (rc == ZUVO_LOCK_LOST && g->backend->surface_restore(primary)) {
    rc = g->backend->surface_lock(primary, &lk);
  }
  if (rc != ZUVO_LOCK_OK) return 0;
  // The lock is taken only to learn the memory address and is given back at once.
  g->backend->surface_unlock(primary);
  ZuvoPixelFormat fmt{};
  g->backend->surface_format(primary, &fmt);
  if (g->cursor_valid && g->cursor_cached == cursor && g->cursor_memory == lk.memory &&
      g->cursor_bits == fmt.bits_per_pixel) {
    return g->cursor_result;
  }
  g->cursor_result = g->backend->cursor_in_memory(primary, cursor) ? 1 : 0;
  g->cursor_cached = cursor;
  g->cursor_memory = lk.memory;
  g->cursor_bits = fmt.bits_per_pixel;
  g->cursor_valid = 1;
  return g->cursor_result;
}

}  // extern "C"
