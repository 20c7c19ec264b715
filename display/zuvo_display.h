/* The display buffer: the pixel buffer through which the player shows decoded frames in its
 * window.  It lies on one of ten blitting styles (a screen surface, YUV overlays, off-screen
 * surfaces or a DIB section) served by the display backend (display/display_backend.h; SDL2
 * by default).  Compiles as C and as C++. */
#ifndef ZUVO_DISPLAY_DISPLAY_H
#define ZUVO_DISPLAY_DISPLAY_H

#include <stdint.h>

#include "display/zuvo_rect.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The window a display buffer is shown in: an SDL window for the SDL backend (the fake backend
 * of the tests takes any address). */
typedef struct SDL_Window ZuvoWindow;

/* Open flags (last argument of ZuvoDisplayOpen). */
#define ZUVO_DISPLAY_STYLE_MASK 0x1Fu          /* blitting style 0..10, 0 automatic */
#define ZUVO_DISPLAY_CHANGE_MODE 0x800000u     /* change to the mode set by ZuvoDisplaySetMode */
#define ZUVO_SCALE_KINDS 0xFF000000u
#define ZUVO_SCALE_W_INT_STRETCH 0x80000000u
#define ZUVO_SCALE_W_FREE_STRETCH 0x40000000u
#define ZUVO_SCALE_W_INT_SHRINK 0x20000000u
#define ZUVO_SCALE_W_FREE_SHRINK 0x10000000u
#define ZUVO_SCALE_H_INT_STRETCH 0x08000000u
#define ZUVO_SCALE_H_FREE_STRETCH 0x04000000u
#define ZUVO_SCALE_H_INT_SHRINK 0x02000000u
#define ZUVO_SCALE_H_FREE_SHRINK 0x01000000u

/* Buffer flags word (ZuvoDisplay.flags), passed on as conversion flags. */
#define ZUVO_DISPLAY_TYPE_MASK 0xFu
#define ZUVO_DISPLAY_SHOWN_DIRECT 0x4000000u   /* primary or overlay: nothing to present */
#define ZUVO_DISPLAY_SCALED 0x8000000u         /* the open flags asked for a scale kind */
#define ZUVO_DISPLAY_FULL_REDRAW 0x80000000u   /* next conversion covers the whole rectangle */

/* Blitting styles. */
enum {
  ZUVO_STYLE_AUTO = 0,
  ZUVO_STYLE_PRIMARY = 1,
  ZUVO_STYLE_DIB = 2,
  ZUVO_STYLE_YV12_OVERLAY = 3,
  ZUVO_STYLE_YUY2_OVERLAY = 4,
  ZUVO_STYLE_UYVY_OVERLAY = 5,
  ZUVO_STYLE_YV12_OFFSCREEN = 6,
  ZUVO_STYLE_YUY2_OFFSCREEN = 7,
  ZUVO_STYLE_UYVY_OFFSCREEN = 8,
  ZUVO_STYLE_RGB_VIDEO = 9,
  ZUVO_STYLE_RGB_SYSTEM = 10
};

/* Depth codes of ZuvoDisplaySetMode besides 8, 16, 24 and 32 (that depth alone). */
#define ZUVO_DEPTH_AT_LEAST_HIGH 1u  /* 16, then 32, then 24 */
#define ZUVO_DEPTH_TRY_TRUE 2u       /* 32, then 24, then 16 */
#define ZUVO_DEPTH_TRUE_ONLY 3u      /* 32, then 24 */

/* A surface of the display backend. */
typedef struct ZuvoSurface ZuvoSurface;

/* The display buffer record: allocated with utilmalloc and zeroed by ZuvoDisplayOpen. */
typedef struct ZuvoDisplay {
  uint32_t width, height;               /* buffer size in pixels */
  uint32_t window_width, window_height; /* outer window size showing the destination size */
  uint32_t flags;                       /* the buffer flags word */
  uint8_t *lock_pointer;                /* while locked: the first pixel, else null */
  int32_t lock_pitch;                   /* while locked: bytes per row, else 0 */
  int32_t client_offset_x, client_offset_y; /* client area inside the window */
  uint32_t screen_width, screen_height, screen_depth; /* at open */
  int32_t frame_width, frame_height;    /* window size minus client size */
  uint32_t scale_mask;                  /* scale kinds the style supports */
  uint32_t dest_width, dest_height;     /* size at which the buffer is shown */
  ZuvoSurface *surface;                 /* the surface (null for the DIB) */
  void *clipper;                        /* unused: the backend clips to the window itself */
  int32_t screen_x, screen_y;           /* screen position of the top-left pixel */
  int32_t origin_x, origin_y;           /* position inside the client area */
  ZuvoWindow *window;                   /* the window the buffer is shown in */
  int32_t minimised;
  int32_t overlay;                      /* styles 3-5 */
  int32_t off_screen;                   /* styles 6-10 */
  int32_t overlay_shown;                /* 0 until the first unlock */
  int32_t software_cursor;              /* style 1: the cursor is drawn into screen memory */
  int32_t cursor_hides;                 /* cursor hides made by the current lock */
  uint8_t *locked_memory;               /* what the surface returned for the current lock */
  uint32_t style;                       /* 1..10 */
  int32_t keep_on_screen;               /* style 1: positions are clamped to the screen */
  int32_t holds_directdraw;             /* holds a reference of the accelerated device */
  int32_t holds_display_mode;           /* holds a user of a plain display-mode change */
  ZuvoSurface *dib_section;             /* DIB style: the section */
  uint8_t *dib_bits;
  int32_t dib_pitch;                    /* DIB bytes per row; the width for other styles */
  void *dib_header;                     /* DIB style: its ZuvoDibHeader */
} ZuvoDisplay;

/* The description a DIB section is made from (the BITMAPINFO of the design, reduced). */
typedef struct ZuvoDibHeader {
  uint32_t size;            /* 40 */
  int32_t row_length;       /* pixels per row, rows padded to 32 bits * bytes per pixel */
  int32_t height;           /* negative: top-down */
  uint16_t planes;          /* 1 */
  uint16_t bit_count;
  uint32_t compression;     /* 0 plain RGB at 3 bytes per pixel, 3 bit fields otherwise */
  uint32_t masks[3];        /* red, green, blue */
  int32_t pixel_type;
} ZuvoDibHeader;

/* Records the mode that the next open with ZUVO_DISPLAY_CHANGE_MODE uses; one-shot. */
void ZuvoDisplaySetMode(uint32_t width, uint32_t height, uint32_t depth_code);
/* Opens a display buffer in window; null with the error text set (no text when width or
 * height is 0). */
ZuvoDisplay *ZuvoDisplayOpen(ZuvoWindow *window, uint32_t width, uint32_t height, uint32_t flags);
/* Last error text of the display functions (empty after a successful open). */
const char *ZuvoDisplayLastError(void);
void ZuvoDisplayClose(ZuvoDisplay *display);
/* 1 with lock_pointer and lock_pitch set, or 0 with nothing locked. */
int ZuvoDisplayLock(ZuvoDisplay *display);
int ZuvoDisplayUnlock(ZuvoDisplay *display);
/* Shows the rectangles (buffer pixels), or the whole buffer when rects is null. */
void ZuvoDisplayPresent(ZuvoDisplay *display, const ZuvoRect *rects, int32_t count);
/* 1 when both axes were accepted; 0 for an axis means the screen size. */
int ZuvoDisplaySetScale(ZuvoDisplay *display, int32_t width, int32_t height);
int ZuvoDisplaySetOrigin(ZuvoDisplay *display, int32_t x, int32_t y);
/* Adjusts a wanted outer window position in place; either pointer may be null. */
void ZuvoDisplayFitWindowPos(ZuvoDisplay *display, int32_t *x, int32_t *y);
const char *ZuvoDisplayStyleName(const ZuvoDisplay *display);
/* Fills the buffer with black of its pixel type; 0 when it cannot be locked. */
int ZuvoDisplayClear(ZuvoDisplay *display);
/* 1 when the cursor is drawn into the screen memory of primary (a software cursor). */
int ZuvoTestHardwareCursor(ZuvoSurface *primary, void *cursor);
/* Black of pixel type over width x height pixels at pitch. */
void ZuvoFillBlack(int pixel_type, uint8_t *pixels, int32_t pitch, uint32_t width, uint32_t height);

#ifdef __cplusplus
}
#endif

#endif
