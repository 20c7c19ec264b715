/* Process-wide state of the display buffers and the functions that manage it: the device
 * reference, the screen facts, the mode request and the plain mode-change users.  Internal to
 * display/; tests read it. */
#ifndef ZUVO_DISPLAY_STATE_H
#define ZUVO_DISPLAY_STATE_H

#include <stdint.h>

#include "display/display_backend.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZuvoDisplayGlobals {
  const ZuvoDisplayBackend *backend;
  int device_failed;            /* the device could not be had once: not tried again */
  int device_refs;              /* references of the device and its primary surface */
  ZuvoWindow *device_window;
  int device_changed_mode;      /* the device set a display mode (restored at its release) */
  ZuvoSurface *primary;
  uint32_t mode_width, mode_height, mode_depth; /* the mode request */
  uint32_t overlay_mask, blt_mask;
  uint32_t screen_bytes;        /* bytes per pixel of the screen, 0 unknown */
  uint32_t screen_width, screen_height, screen_depth;
  uint32_t colour_key;
  int mode_users;               /* displays holding a plain mode change */
  int mode_changed;             /* the plain mode change set a mode */
  ZuvoWindow *mode_window;
  char last_error[256];
  /* Cache of the cursor test. */
  void *cursor_cached;
  uint8_t *cursor_memory;
  uint32_t cursor_bits;
  int cursor_result;
  int cursor_valid;
} ZuvoDisplayGlobals;

ZuvoDisplayGlobals *ZuvoDisplayState(void);
void ZuvoDisplaySetError(const char *text);

/* Depths of a depth code, in the order tried; returns their count (0..3). */
int ZuvoDepthCascade(uint32_t code, uint32_t depths[3]);
/* Takes a device reference (creating the device on first use); 1 when one is held. */
int ZuvoDirectDrawAcquire(int change_mode, ZuvoWindow *window);
void ZuvoDirectDrawRelease(void);
/* 0 at once while a device reference exists; otherwise applies the mode request (with
 * change_mode), reads the screen, adds a mode-change user and returns 1. */
int ZuvoChangeDisplayMode(ZuvoWindow *window, int change_mode);
/* Drops a mode-change user; the last one restores the mode that was changed. */
void ZuvoReleaseDisplayMode(ZuvoWindow *window);

#ifdef __cplusplus
}
#endif

#endif
