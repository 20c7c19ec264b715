/* The display backend: the few operations through which the display buffer reaches the
 * screen.  Two implementations: SDL2 (display/backend_sdl.h), the default, and a fake for unit
 * tests (display/backend_fake.h).  The "device" is the accelerated presentation path (YUV
 * overlays, off-screen surfaces, the screen surface); the DIB section needs none.
 * Presentation coordinates are client-area pixels of the window. */
#ifndef ZUVO_DISPLAY_BACKEND_H
#define ZUVO_DISPLAY_BACKEND_H

#include <stdint.h>

#include "display/zuvo_display.h"
#include "display/zuvo_pixel.h"

#ifdef __cplusplus
extern "C" {
#endif

enum ZuvoSurfaceKind {
  ZUVO_SURFACE_PRIMARY = 1,   /* the screen itself */
  ZUVO_SURFACE_OVERLAY,       /* shown continuously at its overlay rectangle */
  ZUVO_SURFACE_VIDEO,         /* off-screen, accelerated memory */
  ZUVO_SURFACE_SYSTEM,        /* off-screen, system memory */
  ZUVO_SURFACE_DIB            /* device-independent section (no device needed) */
};

typedef struct ZuvoSurfaceDesc {
  int kind;
  uint32_t width, height;
  /* A FourCC for the YUV surfaces, bit count and masks for a DIB; zero: the screen's format. */
  ZuvoPixelFormat format;
} ZuvoSurfaceDesc;

/* The pixel type 0..15 of a pixel format, or -1 when format is null or not supported.
 * The FourCC codes "UYVY", "YV12" and "YUY2" are recognised whatever the other fields say. */
int ZuvoPixelTypeOf(const ZuvoPixelFormat *format);

/* Results of surface_lock. */
enum { ZUVO_LOCK_OK = 0, ZUVO_LOCK_LOST, ZUVO_LOCK_CANT, ZUVO_LOCK_FAILED };

typedef struct ZuvoSurfaceLock {
  uint8_t *memory;          /* persistent, 32-byte aligned */
  int32_t pitch;
  uint32_t width, height;   /* the surface's size in pixels */
} ZuvoSurfaceLock;

typedef struct ZuvoScreenInfo {
  uint32_t width, height;
  uint32_t depth;           /* bits per pixel of the screen */
} ZuvoScreenInfo;

typedef struct ZuvoDisplayBackend {
  const char *name;
  /* Accelerated device: 1 when it could be made for window (exclusive: for a mode change). */
  int (*device_create)(ZuvoWindow *window, int exclusive);
  void (*device_release)(void);
  /* Scale kinds (layout of the open flags' bits 24-31) of overlays and of blits. */
  void (*device_caps)(uint32_t *overlay_mask, uint32_t *blt_mask);
  /* Display modes: depth 0 keeps the current depth.  1 on success. */
  int (*set_mode)(ZuvoWindow *window, uint32_t width, uint32_t height, uint32_t depth);
  void (*restore_mode)(ZuvoWindow *window);
  void (*screen_info)(ZuvoWindow *window, ZuvoScreenInfo *info);
  /* The screen's own pixel format (what a compatible bitmap reports). */
  void (*screen_format)(ZuvoWindow *window, ZuvoPixelFormat *format);
  /* Windows, in screen coordinates: the outer rectangle and the client area. */
  void (*window_rect)(ZuvoWindow *window, ZuvoRect *outer);
  void (*client_rect)(ZuvoWindow *window, ZuvoRect *client);
  int (*window_minimised)(ZuvoWindow *window);
  int (*window_visible)(ZuvoWindow *window);
  /* Surfaces. */
  ZuvoSurface *(*surface_create)(ZuvoWindow *window, const ZuvoSurfaceDesc *desc);
  void (*surface_format)(ZuvoSurface *surface, ZuvoPixelFormat *format);
  int (*surface_lock)(ZuvoSurface *surface, ZuvoSurfaceLock *lock);
  int (*surface_restore)(ZuvoSurface *surface); /* 1 when restored */
  void (*surface_unlock)(ZuvoSurface *surface);
  void (*surface_release)(ZuvoSurface *surface);
  /* Shows count rectangles src[i] of the surface at dst[i]; whole is where the whole surface
   * is shown (a backend may redraw all of it, having taken in the rectangles). */
  void (*present)(ZuvoSurface *surface, const ZuvoRect *src, const ZuvoRect *dst, int32_t count,
                  const ZuvoRect *whole);
  /* Overlays: show (1) or hide (0) the src part of the overlay at dst. */
  void (*overlay_update)(ZuvoSurface *overlay, const ZuvoRect *src, const ZuvoRect *dst, int show);
  /* Fills the rectangles with the overlay's colour key: the overlay shows there. */
  void (*overlay_fill_key)(ZuvoSurface *overlay, const ZuvoRect *dst, int32_t count, uint32_t key);
  /* Cursor. */
  int (*mouse_present)(void);
  void (*cursor_box)(ZuvoRect *box);     /* position and size, screen coordinates */
  int (*show_cursor)(int show);          /* ShowCursor: returns the new display count */
  /* 1 when the cursor is drawn into the memory of primary (a software cursor). */
  int (*cursor_in_memory)(ZuvoSurface *primary, void *cursor);
} ZuvoDisplayBackend;

/* Installs a backend (kept by pointer); null installs the SDL backend.  Only while no display
 * buffer is open: it resets the process-wide display state. */
void ZuvoDisplaySetBackend(const ZuvoDisplayBackend *backend);
const ZuvoDisplayBackend *ZuvoDisplayGetBackend(void);

#ifdef __cplusplus
}
#endif

#endif
