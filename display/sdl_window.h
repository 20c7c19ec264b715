/* A plain SDL window to show display buffers in (tests and tools; the player makes its own).
 * Initialises SDL's video subsystem when needed. */
#ifndef ZUVO_DISPLAY_SDL_WINDOW_H
#define ZUVO_DISPLAY_SDL_WINDOW_H

#include <stdint.h>

#include "display/zuvo_display.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A shown window with a client area of width x height at (x, y); null when SDL has no
 * display. */
ZuvoWindow *ZuvoSdlWindowOpen(const char *title, int32_t x, int32_t y, int32_t width, int32_t height);
void ZuvoSdlWindowClose(ZuvoWindow *window);

#ifdef __cplusplus
}
#endif

#endif
