// The fake display backend for unit tests (see backend_fake.h).
#include "display/backend_fake.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "decoder/zuvo_alloc.h"

namespace {

// A surface of the fake display; the handles given out point at these.  (Its own name: a
// program may link the SDL backend too, whose surfaces are another record.)
struct FakeSurface {
  int kind;
  uint32_t width, height;
  ZuvoPixelFormat format;
  int32_t pitch;
  // Bytes in memory and in shown: pitch times height, plus the two chroma planes for YV12.
  uint32_t size;
  uint8_t *memory;
  // Snapshot of memory taken at each present or overlay show, with the same size and layout.
  std::vector<uint8_t> shown;
};

FakeSurface *Of(ZuvoSurface *s) { return reinterpret_cast<FakeSurface *>(s); }

// Every operation below goes through F(), so it may run only while a ZuvoFakeDisplay is installed.
ZuvoFakeDisplay *g_fake = nullptr;
ZuvoFakeDisplay &F() { return *g_fake; }

bool IsPlanar(const FakeSurface *s) { return s->format.fourcc == ZUVO_FOURCC('Y', 'V', '1', '2'); }

// Bytes per pixel for pitch and copies: 1 for YV12's luma plane, 2 for any other FourCC, else
// bits_per_pixel / 8, e.g. 32 gives 4; under 8 bits gives 0, which SurfaceCreate raises to 1.
uint32_t SurfaceBytes(const FakeSurface *s) {
  if (IsPlanar(s)) return 1;
  if (s->format.fourcc) return 2;
  return s->format.bits_per_pixel / 8;
}

// A refused device is neither counted nor logged; each success adds a reference that DeviceRelease
// removes.
int DeviceCreate(ZuvoWindow *, int) {
  if (!F().device_available) return 0;
  F().device_refs++;
  F().log.push_back("device");
  return 1;
}

void DeviceRelease() {
  F().device_refs--;
  F().log.push_back("release device");
}

void DeviceCaps(uint32_t *overlay_mask, uint32_t *blt_mask) {
  *overlay_mask = F().overlay_mask;
  *blt_mask = F().blt_mask;
}

// A mode set through SetMode (nonzero current.width) wins over the scripted desktop.
void ScreenInfo(ZuvoWindow *, ZuvoScreenInfo *info) {
  const ZuvoFakeDisplay &f = F();
  if (f.current.width) {
    *info = ZuvoScreenInfo{f.current.width, f.current.height, f.current.depth};
  } else {
    *info = ZuvoScreenInfo{f.screen_width, f.screen_height, f.screen.bits_per_pixel};
  }
}

// Depth 0 means the depth in force: with the default screen, set(800,600,0) looks for {800,600,32}
// in modes. The log keeps the depth as asked and is written before the check, so refused modes
// appear in it too.
int SetMode(ZuvoWindow *window, uint32_t w, uint32_t h, uint32_t depth) {
  ZuvoFakeDisplay &f = F();
  ZuvoScreenInfo now{};
  ScreenInfo(window, &now);
  ZuvoFakeMode m{w, h, depth ? depth : now.depth};
  f.log.push_back("set " + std::to_string(w) + "x" + std::to_string(h) + "x" + std::to_string(depth));
  if (std::find(f.modes.begin(), f.modes.end(), m) == f.modes.end()) return 0;
  if (f.depth_reported_instead) m.depth = f.depth_reported_instead;
  f.current = m;
  return 1;
}

void RestoreMode(ZuvoWindow *) {
  F().current = ZuvoFakeMode{0, 0, 0};
  F().log.push_back("restore");
}

void ScreenFormat(ZuvoWindow *, ZuvoPixelFormat *format) { *format = F().screen; }
void WindowRect(ZuvoWindow *, ZuvoRect *r) { *r = F().outer; }
void ClientRect(ZuvoWindow *, ZuvoRect *r) { *r = F().client; }
int Minimised(ZuvoWindow *) { return F().minimised; }
int Visible(ZuvoWindow *) { return F().visible; }

// Returns null for any kind or format the script leaves out: FourCC overlays and video surfaces
// need their FourCC in the scripted sets, FourCC system surfaces are refused, RGB video and system
// surfaces keep the screen format, and the primary takes the size of the mode in force.
ZuvoSurface *SurfaceCreate(ZuvoWindow *, const ZuvoSurfaceDesc *d) {
  ZuvoFakeDisplay &f = F();
  ZuvoPixelFormat fmt = f.screen;
  uint32_t w = d->width, h = d->height;
  switch (d->kind) {
    case ZUVO_SURFACE_PRIMARY:
      w = f.screen_width;
      h = f.screen_height;
      if (f.current.width) {
        w = f.current.width;
        h = f.current.height;
      }
      break;
    case ZUVO_SURFACE_OVERLAY:
      if (!f.overlay_fourccs.count(d->format.fourcc)) return nullptr;
      fmt = ZuvoPixelFormat{d->format.fourcc, 16, 0, 0, 0, 0};
      break;
    case ZUVO_SURFACE_VIDEO:
    case ZUVO_SURFACE_SYSTEM:
      if (d->format.fourcc) {
        if (d->kind != ZUVO_SURFACE_VIDEO || !f.offscreen_fourccs.count(d->format.fourcc)) return nullptr;
        fmt = ZuvoPixelFormat{d->format.fourcc, 16, 0, 0, 0, 0};
      } else if (!(d->kind == ZUVO_SURFACE_VIDEO ? f.rgb_video : f.rgb_system)) {
        return nullptr;
      }
      break;
    case ZUVO_SURFACE_DIB:
      if (!f.dib) return nullptr;
      fmt = d->format;
      break;
    default:
      return nullptr;
  }
  auto *s = new FakeSurface{};
  s->kind = d->kind;
  s->width = w;
  s->height = h;
  s->format = fmt;
  uint32_t bytes = std::max<uint32_t>(SurfaceBytes(s), 1);
  // Rows round up to 32 bytes: width 100 at 4 bytes gives 400 + 31 = 431, masked to 416.
  s->pitch = (int32_t)(((uint64_t)w * bytes + 31) & ~31ull);
  uint64_t size = (uint64_t)s->pitch * h;
  // YV12 adds two chroma planes at half pitch and half the height rounded up: 100x75 gives 128 *
  // 75 = 9600 plus 2 * 64 * 38 = 4864.
  if (IsPlanar(s)) size += 2ull * (s->pitch / 2) * ((h + 1) / 2);
  s->size = (uint32_t)size;
  s->memory = static_cast<uint8_t *>(utilmalloc(s->size));
  // Fresh memory holds a pattern, so that tests see what the display code fills.
  std::memset(s->memory, 0xA5, s->size);
  s->shown.assign(s->size, 0);
  f.live_surfaces++;
  return reinterpret_cast<ZuvoSurface *>(s);
}

void SurfaceFormat(ZuvoSurface *s, ZuvoPixelFormat *f) { *f = Of(s)->format; }

// Counts every call, refused ones included. Checks run in order: unlockable primary, then the
// scripted lost locks (one used per call), then the persistent failure.
int SurfaceLock(ZuvoSurface *handle, ZuvoSurfaceLock *lock) {
  const FakeSurface *s = Of(handle);
  ZuvoFakeDisplay &f = F();
  f.locks++;
  if (s->kind == ZUVO_SURFACE_PRIMARY && !f.primary_lockable) return ZUVO_LOCK_CANT;
  if (f.lose_next_locks > 0) {
    f.lose_next_locks--;
    return ZUVO_LOCK_LOST;
  }
  if (f.lock_fails) return ZUVO_LOCK_FAILED;
  *lock = ZuvoSurfaceLock{s->memory, s->pitch, s->width, s->height};
  return ZUVO_LOCK_OK;
}

int SurfaceRestore(ZuvoSurface *) {
  F().restores++;
  return F().restore_works;
}

void SurfaceUnlock(ZuvoSurface *) {}

void SurfaceRelease(ZuvoSurface *handle) {
  FakeSurface *s = Of(handle);
  if (!s) return;
  F().live_surfaces--;
  utilfree(s->memory);
  delete s;
}

// Both buffers share pitch, so each row of the rectangle sits at one offset in both: pitch 416, 4
// bytes, x=10, y=2 starts at 872. YV12 copies the whole buffer, chroma included.
void CopyShown(FakeSurface *s, const ZuvoRect &r) {
  if (IsPlanar(s)) {
    std::memcpy(s->shown.data(), s->memory, s->size);
    return;
  }
  uint32_t bytes = SurfaceBytes(s);
  for (int32_t y = r.y; y < r.y + r.height; y++) {
    size_t off = (size_t)y * s->pitch + (size_t)r.x * bytes;
    std::memcpy(s->shown.data() + off, s->memory + off, (size_t)r.width * bytes);
  }
}

void Present(ZuvoSurface *s, const ZuvoRect *src, const ZuvoRect *dst, int32_t n, const ZuvoRect *whole) {
  for (int32_t i = 0; i < n; i++) {
    CopyShown(Of(s), src[i]);
    F().presents.push_back(ZuvoFakePresent{s, src[i], dst[i], *whole});
  }
}

void OverlayUpdate(ZuvoSurface *handle, const ZuvoRect *src, const ZuvoRect *dst, int show) {
  FakeSurface *s = Of(handle);
  ZuvoFakeDisplay &f = F();
  f.overlay_updates++;
  f.last_overlay = ZuvoFakeDisplay::OverlayState{*src, *dst, show};
  // Showing copies the whole buffer; hiding keeps the previous snapshot.
  if (show) std::memcpy(s->shown.data(), s->memory, s->size);
}

// The key is not used; each filled rectangle is recorded as a present whose src, dst and whole are
// all that rectangle.
void OverlayFillKey(ZuvoSurface *s, const ZuvoRect *dst, int32_t n, uint32_t) {
  F().key_fills += n;
  for (int32_t i = 0; i < n; i++) F().presents.push_back(ZuvoFakePresent{s, dst[i], dst[i], dst[i]});
}

int MousePresent() { return F().mouse; }
void CursorBox(ZuvoRect *box) { *box = F().cursor; }
// Returns the new count, as show_cursor does: from 0, one hide gives -1.
int ShowCursorOp(int show) { return F().cursor_count += show ? 1 : -1; }
int CursorInMemory(ZuvoSurface *, void *) { return F().software_cursor; }

const ZuvoDisplayBackend kFake = {
    "fake",        DeviceCreate,  DeviceRelease,  DeviceCaps,     SetMode,       RestoreMode,
    ScreenInfo,    ScreenFormat,  WindowRect,     ClientRect,     Minimised,     Visible,
    SurfaceCreate, SurfaceFormat, SurfaceLock,    SurfaceRestore, SurfaceUnlock, SurfaceRelease,
    Present,       OverlayUpdate, OverlayFillKey, MousePresent,   CursorBox,     ShowCursorOp,
    CursorInMemory,
};

}  // namespace

ZuvoFakeDisplay::ZuvoFakeDisplay() {
  overlay_fourccs = {ZUVO_FOURCC('Y', 'V', '1', '2'), ZUVO_FOURCC('Y', 'U', 'Y', '2'),
                     ZUVO_FOURCC('U', 'Y', 'V', 'Y')};
  offscreen_fourccs = overlay_fourccs;
}

// g_fake is set before the backend goes in, and uninstall clears it only after the backend comes
// out.
void ZuvoFakeDisplay::install() {
  g_fake = this;
  ZuvoDisplaySetBackend(&kFake);
}

void ZuvoFakeDisplay::uninstall() {
  ZuvoDisplaySetBackend(nullptr);
  g_fake = nullptr;
}

ZuvoFakeDisplay *ZuvoFakeDisplay::active() { return g_fake; }

// Only for handles from this fake's SurfaceCreate that are not yet released.
const std::vector<uint8_t> &ZuvoFakeDisplay::shown(ZuvoSurface *s) const { return Of(s)->shown; }

int32_t ZuvoFakeSurfacePitch(ZuvoSurface *s) { return Of(s)->pitch; }
int ZuvoFakeSurfaceKind(ZuvoSurface *s) { return Of(s)->kind; }
