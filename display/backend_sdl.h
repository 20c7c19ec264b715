/* The SDL2 display backend: overlays and off-screen surfaces are streaming textures (YV12,
 * YUY2, UYVY or the screen's RGB format), system-memory surfaces and DIB sections are SDL
 * surfaces over the module's own buffer, shown through one renderer per window.  A lock
 * hands out that persistent 32-byte aligned buffer; presenting uploads the changed rectangles
 * and redraws the buffer's destination (nearest-neighbour scaling, no blending, BT.601).
 * The screen memory itself is not reachable through SDL: the primary surface cannot be
 * locked, so the primary style is never chosen. */
#ifndef ZUVO_DISPLAY_BACKEND_SDL_H
#define ZUVO_DISPLAY_BACKEND_SDL_H

#include <stdint.h>

#include "display/display_backend.h"

#ifdef __cplusplus
extern "C" {
#endif

const ZuvoDisplayBackend *ZuvoDisplayBackendSDL(void);

/* Shows width x height pixels 0xAARRGGBB (pitch bytes apart) at rect of the window's client
 * area, beside the display buffer, from now on in every redraw, and redraws the window now.
 * A null rect or null pixels take the strip away.  For text lines drawn in the window.  1 on
 * success; 0 when no display buffer of this window is open. */
int ZuvoSdlShowPanel(ZuvoWindow *window, const ZuvoRect *rect, const uint32_t *pixels, int32_t pitch);

/* To be called before the window is destroyed: lets go of the renderer and the textures that
 * the display buffers of the window show through, which SDL requires to go first.  The buffers
 * stay open, keep their memory and show nothing from then on. */
void ZuvoSdlWindowClosing(ZuvoWindow *window);

/* Reads what the window shows in rect (client pixels) as 32-bit pixels 0xAARRGGBB, pitch
 * bytes apart; 1 on success.  For tests and screenshots. */
int ZuvoSdlReadWindow(ZuvoWindow *window, const ZuvoRect *rect, uint32_t *pixels, int32_t pitch);

#ifdef __cplusplus
}
#endif

#endif
