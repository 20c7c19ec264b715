// The SDL2 display backend (see backend_sdl.h).
#include "display/backend_sdl.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "decoder/zuvo_alloc.h"

// Memory is the persistent buffer a lock hands out; texture is what draws read, refreshed from
// memory by Upload. The primary has neither, and sdl_surface exists only for system and DIB kinds.
struct ZuvoSurface {
  int kind;
  SDL_Window *window;
  uint32_t width, height;
  ZuvoPixelFormat format;
  Uint32 sdl_format;
  uint8_t *memory;
  int32_t pitch;
  SDL_Texture *texture;
  SDL_Surface *sdl_surface;  // system memory and DIB sections
  // Overlay placement.
  SDL_Rect overlay_src, overlay_dst;
  int overlay_shown;
};

namespace {

// One renderer per window, shared by the device and every surface shown in the window.
struct Context {
  SDL_Window *window = nullptr;
  SDL_Renderer *renderer = nullptr;
  // Renderer references: one per DeviceCreate and one per listed surface; the last Release
  // destroys the renderer.
  int users = 0;
  // The DeviceCreate part of users, so DeviceRelease never gives back a share a surface holds.
  int device_users = 0;
  int cursor_count = 0;
  // What the window shows last, drawn again when the panel changes.
  ZuvoSurface *last_surface = nullptr;
  SDL_Rect last_src{}, last_dst{};
  // A strip of the caller's pixels drawn beside the buffer (ZuvoSdlShowPanel).
  SDL_Texture *panel = nullptr;
  SDL_Rect panel_rect{};
  // The surfaces counted in users (every one but the primary, until the window goes), whose
  // textures go with the renderer.
  std::vector<ZuvoSurface *> surfaces;
} g_ctx;

// With a single renderer, another window is refused while it lives; the same window only adds a
// reference. The scale hint is set before any texture exists, as SDL reads it when a texture is
// created. A hardware renderer is tried first, then the software one.
bool Acquire(SDL_Window *window) {
  if (!window || !SDL_WasInit(SDL_INIT_VIDEO)) return false;
  if (g_ctx.renderer) {
    if (g_ctx.window != window) return false;
    g_ctx.users++;
    return true;
  }
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  SDL_SetYUVConversionMode(SDL_YUV_CONVERSION_BT601);
  SDL_Renderer *r = SDL_CreateRenderer(window, -1, 0);
  if (!r) r = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (!r) return false;
  SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
  g_ctx.window = window;
  g_ctx.renderer = r;
  g_ctx.users = 1;
  return true;
}

// Drops one reference; at zero it destroys the panel and the renderer, whose textures go with it.
// A count already at zero is left alone.
void Release() {
  if (g_ctx.users <= 0 || --g_ctx.users > 0) return;
  if (g_ctx.panel) SDL_DestroyTexture(g_ctx.panel);
  g_ctx.panel = nullptr;
  g_ctx.last_surface = nullptr;
  SDL_DestroyRenderer(g_ctx.renderer);
  g_ctx.renderer = nullptr;
  g_ctx.window = nullptr;
}

// Depth as this module counts it: formats of two bytes or more report their storage, so RGB888 (24
// bits in 4 bytes) reports 32; smaller formats report their bit count.
uint32_t FormatBits(Uint32 f) {
  return SDL_BYTESPERPIXEL(f) >= 2 ? SDL_BYTESPERPIXEL(f) * 8u : SDL_BITSPERPIXEL(f);
}

void DescribeRgb(Uint32 f, ZuvoPixelFormat *out) {
  int bpp = 0;
  Uint32 r = 0, g = 0, b = 0, a = 0;
  SDL_PixelFormatEnumToMasks(f, &bpp, &r, &g, &b, &a);
  *out = ZuvoPixelFormat{0, FormatBits(f), r, g, b, a};
}

// When the window's format is unknown, falls back to the current mode of its display, display 0
// for a null window or a failed index.
Uint32 ScreenFormat(SDL_Window *w) {
  Uint32 f = w ? SDL_GetWindowPixelFormat(w) : (Uint32)SDL_PIXELFORMAT_UNKNOWN;
  if (f == SDL_PIXELFORMAT_UNKNOWN) {
    SDL_DisplayMode m{};
    if (SDL_GetCurrentDisplayMode(w ? std::max(SDL_GetWindowDisplayIndex(w), 0) : 0, &m) == 0) f = m.format;
  }
  return f;
}

bool IsYuv(Uint32 f) {
  return f == SDL_PIXELFORMAT_YV12 || f == SDL_PIXELFORMAT_YUY2 || f == SDL_PIXELFORMAT_UYVY;
}

// YV12 layout: luma (pitch x height), then V, then U, each pitch/2 wide and half the height
// rounded up; pitch 128, height 75 puts V at 9600 and U at 9600 + 64 * 38 = 12032.
uint8_t *VPlane(ZuvoSurface *s) { return s->memory + (int64_t)s->pitch * s->height; }
uint8_t *UPlane(ZuvoSurface *s) { return VPlane(s) + (int64_t)(s->pitch / 2) * ((s->height + 1) / 2); }

// Copies a rectangle of the buffer into the texture.
void Upload(ZuvoSurface *s, SDL_Rect r) {
  if (!s->texture) return;
  if (IsYuv(s->sdl_format)) {
    // Chroma is shared by pixel pairs: widen to even edges.
    int l = r.x & ~1, t = s->sdl_format == SDL_PIXELFORMAT_YV12 ? r.y & ~1 : r.y;
    int rr = std::min<int>((r.x + r.w + 1) & ~1, (int)s->width);
    int bb = s->sdl_format == SDL_PIXELFORMAT_YV12 ? std::min<int>((r.y + r.h + 1) & ~1, (int)s->height)
                                                    : r.y + r.h;
    r = SDL_Rect{l, t, rr - l, bb - t};
  }
  if (r.w <= 0 || r.h <= 0) return;
  if (s->sdl_format == SDL_PIXELFORMAT_YV12) {
    // Halved coordinates are exact since x and y are even now: {2,4} with chroma pitch 64 starts 2
    // * 64 + 1 = 129 bytes into each chroma plane.
    int cp = s->pitch / 2;
    int64_t coff = (int64_t)(r.y / 2) * cp + r.x / 2;
    SDL_UpdateYUVTexture(s->texture, &r, s->memory + (int64_t)r.y * s->pitch + r.x, s->pitch,
                         UPlane(s) + coff, cp, VPlane(s) + coff, cp);
    return;
  }
  int bytes = SDL_BYTESPERPIXEL(s->sdl_format);
  SDL_UpdateTexture(s->texture, &r, s->memory + (int64_t)r.y * s->pitch + (int64_t)r.x * bytes, s->pitch);
}

void UploadAll(ZuvoSurface *s) { Upload(s, SDL_Rect{0, 0, (int)s->width, (int)s->height}); }

// Each draw repaints the whole window: black, the panel, then the surface's src at dst when all
// are given and dst is non-empty. What was drawn is kept for ZuvoSdlShowPanel to repeat; a draw
// without a surface forgets it.
void Draw(ZuvoSurface *s, const SDL_Rect *src, const SDL_Rect *dst) {
  SDL_Renderer *r = g_ctx.renderer;
  if (!r) return;
  SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
  SDL_RenderClear(r);
  if (g_ctx.panel) SDL_RenderCopy(r, g_ctx.panel, nullptr, &g_ctx.panel_rect);
  bool shown = s && src && dst && dst->w > 0 && dst->h > 0;
  if (shown) SDL_RenderCopy(r, s->texture, src, dst);
  g_ctx.last_surface = shown ? s : nullptr;
  if (shown) {
    g_ctx.last_src = *src;
    g_ctx.last_dst = *dst;
  }
  SDL_RenderPresent(r);
}

SDL_Rect ToSdl(const ZuvoRect &r) { return SDL_Rect{r.x, r.y, r.width, r.height}; }

// ---- operations ----

int DeviceCreate(ZuvoWindow *window, int exclusive) {
  if (!Acquire(window)) return 0;
  g_ctx.device_users++;
  return 1;
}

// Without a matching DeviceCreate this does nothing, so surfaces' shares are never taken away.
void DeviceRelease() {
  if (g_ctx.device_users <= 0) return;
  g_ctx.device_users--;
  Release();
}

void DeviceCaps(uint32_t *overlay_mask, uint32_t *blt_mask) {
  // The renderer stretches and shrinks by any factor on both axes.
  *overlay_mask = 0xFF000000u;
  *blt_mask = 0xFF000000u;
}

// SDL gives a negative index on error; display 0 is used then, as for a null window.
int DisplayIndex(ZuvoWindow *window) {
  int i = window ? SDL_GetWindowDisplayIndex(window) : 0;
  return i < 0 ? 0 : i;
}

// Zeroed first, so without video or after a failed query the answer is 0x0 at depth 0.
void ScreenInfo(ZuvoWindow *window, ZuvoScreenInfo *info) {
  *info = ZuvoScreenInfo{};
  SDL_DisplayMode m{};
  if (!SDL_WasInit(SDL_INIT_VIDEO) || SDL_GetCurrentDisplayMode(DisplayIndex(window), &m) != 0) return;
  info->width = (uint32_t)m.w;
  info->height = (uint32_t)m.h;
  info->depth = FormatBits(m.format);
}

// Takes the first mode of the window's display matching width, height and depth (0: the depth in
// force, in FormatBits terms), sets it on the window and goes fullscreen; 0 when none matches or
// an SDL call fails.
int SetMode(ZuvoWindow *window, uint32_t width, uint32_t height, uint32_t depth) {
  auto *w = window;
  if (!w) return 0;
  int index = DisplayIndex(window);
  ZuvoScreenInfo now{};
  ScreenInfo(window, &now);
  uint32_t want = depth ? depth : now.depth;
  int n = SDL_GetNumDisplayModes(index);
  for (int k = 0; k < n; k++) {
    SDL_DisplayMode m{};
    if (SDL_GetDisplayMode(index, k, &m) != 0) continue;
    if ((uint32_t)m.w != width || (uint32_t)m.h != height || FormatBits(m.format) != want) continue;
    if (SDL_SetWindowDisplayMode(w, &m) != 0) return 0;
    return SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN) == 0;
  }
  return 0;
}

void RestoreMode(ZuvoWindow *window) {
  if (window) SDL_SetWindowFullscreen(window, 0);
}

void ScreenFormatOp(ZuvoWindow *window, ZuvoPixelFormat *format) {
  DescribeRgb(ScreenFormat(window), format);
}

// SDL's window position and size are taken as the client area; a null window gives an empty
// rectangle.
void ClientRect(ZuvoWindow *window, ZuvoRect *client) {
  *client = ZuvoRect{};
  auto *w = window;
  if (!w) return;
  SDL_GetWindowPosition(w, &client->x, &client->y);
  SDL_GetWindowSize(w, &client->width, &client->height);
}

// Adds the borders: client {100,80,640,480} with top 30 and 4 elsewhere gives {96,50,648,514}. If
// SDL cannot tell the borders they count as zero.
void WindowRect(ZuvoWindow *window, ZuvoRect *outer) {
  ClientRect(window, outer);
  int top = 0, left = 0, bottom = 0, right = 0;
  if (window && SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0) {
    top = left = bottom = right = 0;
  }
  outer->x -= left;
  outer->y -= top;
  outer->width += left + right;
  outer->height += top + bottom;
}

int Minimised(ZuvoWindow *window) {
  return window && (SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED) ? 1 : 0;
}

int Visible(ZuvoWindow *window) {
  if (!window) return 0;
  Uint32 f = SDL_GetWindowFlags(window);
  // Shown is not enough: a hidden or minimised window counts as not visible.
  return (f & SDL_WINDOW_SHOWN) && !(f & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) ? 1 : 0;
}

// Works on half-built surfaces too, freeing only what is set. Clearing last_surface keeps a panel
// redraw from drawing freed memory. Only listed surfaces give a share back, which leaves out the
// primary and those of a forgotten window.
void FreeSurface(ZuvoSurface *s) {
  if (g_ctx.last_surface == s) g_ctx.last_surface = nullptr;
  if (s->texture) SDL_DestroyTexture(s->texture);
  if (s->sdl_surface) SDL_FreeSurface(s->sdl_surface);
  if (s->memory) utilfree(s->memory);
  auto user = std::find(g_ctx.surfaces.begin(), g_ctx.surfaces.end(), s);
  const bool counted = user != g_ctx.surfaces.end();
  if (counted) g_ctx.surfaces.erase(user);
  utilfree(s);
  if (counted) Release();
}

// SDL's renderer and its textures must not outlive their window: before the window goes, they
// are destroyed, and the surfaces keep only their memory (they show nothing from then on).
void ForgetWindow(SDL_Window *window) {
  // users becomes 1 so the one Release below destroys the renderer whatever shares remain; with
  // the list and device count emptied, later FreeSurface and DeviceRelease calls release nothing
  // more.
  if (!g_ctx.renderer || g_ctx.window != window) return;
  for (ZuvoSurface *s : g_ctx.surfaces) {
    if (s->texture) SDL_DestroyTexture(s->texture);
    s->texture = nullptr;
  }
  g_ctx.surfaces.clear();
  g_ctx.users = 1;
  g_ctx.device_users = 0;
  Release();
}

ZuvoSurface *SurfaceCreate(ZuvoWindow *window, const ZuvoSurfaceDesc *desc) {
  auto *w = window;
  if (!w || !SDL_WasInit(SDL_INIT_VIDEO)) return nullptr;
  auto *s = static_cast<ZuvoSurface *>(utilmalloc(sizeof(ZuvoSurface)));
  if (!s) return nullptr;
  // Zeroing nulls every pointer, so FreeSurface can undo any partial state below.
  std::memset(s, 0, sizeof *s);
  s->kind = desc->kind;
  s->window = w;
  // The primary takes no renderer share and no memory, so SurfaceLock refuses it.
  if (desc->kind == ZUVO_SURFACE_PRIMARY) {
    // Stands for the screen: it tells the screen's format but has no reachable memory.
    s->sdl_format = ScreenFormat(w);
    DescribeRgb(s->sdl_format, &s->format);
    return s;
  }
  if (!Acquire(w)) {
    utilfree(s);
    return nullptr;
  }
  // Listed right after the share is taken, so each failure below gives the share back through
  // FreeSurface.
  g_ctx.surfaces.push_back(s);
  s->width = desc->width;
  s->height = desc->height;
  const ZuvoPixelFormat &f = desc->format;
  // A known YUV FourCC maps to its SDL format and any other FourCC to UNKNOWN, refused below; with
  // no FourCC the masks decide, and with no bit count either, the screen's format.
  if (f.fourcc == ZUVO_FOURCC('Y', 'V', '1', '2')) s->sdl_format = SDL_PIXELFORMAT_YV12;
  else if (f.fourcc == ZUVO_FOURCC('Y', 'U', 'Y', '2')) s->sdl_format = SDL_PIXELFORMAT_YUY2;
  else if (f.fourcc == ZUVO_FOURCC('U', 'Y', 'V', 'Y')) s->sdl_format = SDL_PIXELFORMAT_UYVY;
  else if (f.fourcc != 0) s->sdl_format = SDL_PIXELFORMAT_UNKNOWN;
  else if (f.bits_per_pixel != 0)
    s->sdl_format = SDL_MasksToPixelFormatEnum((int)f.bits_per_pixel, f.red_mask, f.green_mask, f.blue_mask, f.alpha_mask);
  else s->sdl_format = ScreenFormat(w);
  bool yuv = IsYuv(s->sdl_format);
  if (s->sdl_format == SDL_PIXELFORMAT_UNKNOWN || (!yuv && SDL_ISPIXELFORMAT_INDEXED(s->sdl_format))) {
    FreeSurface(s);
    return nullptr;
  }
  if (yuv) s->format = ZuvoPixelFormat{f.fourcc, 16, 0, 0, 0, 0};
  else DescribeRgb(s->sdl_format, &s->format);
  uint32_t bytes = s->sdl_format == SDL_PIXELFORMAT_YV12 ? 1 : SDL_BYTESPERPIXEL(s->sdl_format);
  // Rows round up to 32 bytes: 1000 pixels of 3 bytes gives 3031, masked to 3008.
  uint64_t pitch = ((uint64_t)s->width * bytes + 31) & ~(uint64_t)31;
  uint64_t size = pitch * s->height;
  if (s->sdl_format == SDL_PIXELFORMAT_YV12) size += 2 * (pitch / 2) * ((s->height + 1) / 2);
  // Empty surfaces, more than 0x7FFFFFFF bytes or a side over 16384 are refused before anything is
  // allocated.
  if (size == 0 || size > 0x7FFFFFFF || s->width > 16384 || s->height > 16384) {
    FreeSurface(s);
    return nullptr;
  }
  s->pitch = (int32_t)pitch;
  s->memory = static_cast<uint8_t *>(utilmalloc((uint32_t)size));
  if (!s->memory) {
    FreeSurface(s);
    return nullptr;
  }
  std::memset(s->memory, 0, size);
  int access = SDL_TEXTUREACCESS_STREAMING;
  // System and DIB surfaces also get an SDL surface over the same memory, which SDL does not take
  // over, so FreeSurface frees both; their textures are static, the others streaming.
  if (desc->kind == ZUVO_SURFACE_SYSTEM || desc->kind == ZUVO_SURFACE_DIB) {
    s->sdl_surface = SDL_CreateRGBSurfaceWithFormatFrom(s->memory, (int)s->width, (int)s->height,
                                                        (int)FormatBits(s->sdl_format), s->pitch, s->sdl_format);
    if (!s->sdl_surface) {
      FreeSurface(s);
      return nullptr;
    }
    access = SDL_TEXTUREACCESS_STATIC;
  }
  s->texture = SDL_CreateTexture(g_ctx.renderer, s->sdl_format, access, (int)s->width, (int)s->height);
  if (!s->texture) {
    FreeSurface(s);
    return nullptr;
  }
  SDL_SetTextureBlendMode(s->texture, SDL_BLENDMODE_NONE);
  return s;
}

void SurfaceFormat(ZuvoSurface *s, ZuvoPixelFormat *f) { *f = s->format; }

// The buffer is handed out directly, with no SDL lock; changes reach the window only when Present
// or an overlay call uploads them.
int SurfaceLock(ZuvoSurface *s, ZuvoSurfaceLock *lock) {
  if (s->kind == ZUVO_SURFACE_PRIMARY) return ZUVO_LOCK_CANT;
  if (!s->memory) return ZUVO_LOCK_FAILED;
  *lock = ZuvoSurfaceLock{s->memory, s->pitch, s->width, s->height};
  return ZUVO_LOCK_OK;
}

int SurfaceRestore(ZuvoSurface *) { return 1; }
void SurfaceUnlock(ZuvoSurface *) {}
void SurfaceRelease(ZuvoSurface *s) {
  if (s) FreeSurface(s);
}

// Once the window is forgotten there is no texture and nothing is shown. Each src rectangle is
// uploaded, then the whole surface is drawn at whole; dst is not used.
void Present(ZuvoSurface *s, const ZuvoRect *src, const ZuvoRect *dst, int32_t count, const ZuvoRect *whole) {
  if (!s->texture) return;
  for (int32_t i = 0; i < count; i++) Upload(s, ToSdl(src[i]));
  SDL_Rect all{0, 0, (int)s->width, (int)s->height};
  SDL_Rect to = ToSdl(*whole);
  Draw(s, &all, &to);
}

// Keeps the placement for OverlayFillKey; an empty src counts as hidden, and hiding repaints the
// window with only the panel.
void OverlayUpdate(ZuvoSurface *s, const ZuvoRect *src, const ZuvoRect *dst, int show) {
  if (!s->texture) return;
  s->overlay_src = ToSdl(*src);
  s->overlay_dst = ToSdl(*dst);
  s->overlay_shown = show && src->width > 0 && src->height > 0;
  if (s->overlay_shown) {
    UploadAll(s);
    Draw(s, &s->overlay_src, &s->overlay_dst);
  } else {
    Draw(nullptr, nullptr, nullptr);
  }
}

void OverlayFillKey(ZuvoSurface *s, const ZuvoRect *, int32_t, uint32_t) {
  // Where the key is painted the overlay shows: draw it at its place again.
  if (!s->texture || !s->overlay_shown) return;
  UploadAll(s);
  Draw(s, &s->overlay_src, &s->overlay_dst);
}

int MousePresent() { return 1; }

// The box is always 32x32 at the global mouse position.
void CursorBox(ZuvoRect *box) {
  int x = 0, y = 0;
  SDL_GetGlobalMouseState(&x, &y);
  *box = ZuvoRect{x, y, 32, 32};
}

// A ShowCursor-style counter from 0: the cursor shows while it is 0 or more, so hide, hide, show
// leaves -1 and hidden.
int ShowCursorOp(int show) {
  g_ctx.cursor_count += show ? 1 : -1;
  SDL_ShowCursor(g_ctx.cursor_count >= 0 ? SDL_ENABLE : SDL_DISABLE);
  return g_ctx.cursor_count;
}

// The system draws the cursor; it never lands in a buffer of ours.
int CursorInMemory(ZuvoSurface *, void *) { return 0; }

const ZuvoDisplayBackend kSdl = {
    "sdl2",       DeviceCreate,  DeviceRelease,  DeviceCaps,     SetMode,     RestoreMode,
    ScreenInfo,   ScreenFormatOp, WindowRect,    ClientRect,     Minimised,   Visible,
    SurfaceCreate, SurfaceFormat, SurfaceLock,   SurfaceRestore, SurfaceUnlock, SurfaceRelease,
    Present,      OverlayUpdate, OverlayFillKey, MousePresent,   CursorBox,   ShowCursorOp,
    CursorInMemory,
};

}  // namespace

extern "C" {

const ZuvoDisplayBackend *ZuvoDisplayBackendSDL(void) { return &kSdl; }

void ZuvoSdlWindowClosing(ZuvoWindow *window) { ForgetWindow(window); }

// Only for the window that owns the renderer. The panel texture is recreated only when its size
// changes, else refilled; a null or empty request removes it. The window is then redrawn with the
// last surface drawn, or the panel alone; a failed upload returns 0 before that.
int ZuvoSdlShowPanel(ZuvoWindow *window, const ZuvoRect *rect, const uint32_t *pixels, int32_t pitch) {
  if (!g_ctx.renderer || g_ctx.window != window) return 0;
  if (!rect || !pixels || rect->width <= 0 || rect->height <= 0) {
    if (g_ctx.panel) SDL_DestroyTexture(g_ctx.panel);
    g_ctx.panel = nullptr;
  } else {
    int w = 0, h = 0;
    if (g_ctx.panel) SDL_QueryTexture(g_ctx.panel, nullptr, nullptr, &w, &h);
    if (!g_ctx.panel || w != rect->width || h != rect->height) {
      if (g_ctx.panel) SDL_DestroyTexture(g_ctx.panel);
      g_ctx.panel = SDL_CreateTexture(g_ctx.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                      rect->width, rect->height);
      if (!g_ctx.panel) return 0;
      SDL_SetTextureBlendMode(g_ctx.panel, SDL_BLENDMODE_NONE);
    }
    g_ctx.panel_rect = ToSdl(*rect);
    if (SDL_UpdateTexture(g_ctx.panel, nullptr, pixels, pitch) != 0) return 0;
  }
  ZuvoSurface *s = g_ctx.last_surface;
  if (s) Draw(s, &g_ctx.last_src, &g_ctx.last_dst);
  else Draw(nullptr, nullptr, nullptr);
  return 1;
}

int ZuvoSdlReadWindow(ZuvoWindow *window, const ZuvoRect *rect, uint32_t *pixels, int32_t pitch) {
  if (!g_ctx.renderer || g_ctx.window != window || !rect || !pixels) return 0;
  SDL_Rect r = ToSdl(*rect);
  return SDL_RenderReadPixels(g_ctx.renderer, &r, SDL_PIXELFORMAT_ARGB8888, pixels, pitch) == 0;
}

}  // extern "C"
