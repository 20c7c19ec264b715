/* A rectangle of the shown picture in buffer pixels: shared by the playback code, which lists
 * the changed rectangles of a frame, and the display buffer, which presents them.
 * Compiles as C and as C++. */
#ifndef ZUVO_DISPLAY_RECT_H
#define ZUVO_DISPLAY_RECT_H

#include <stdint.h>

typedef struct ZuvoRect {
  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
} ZuvoRect;

#ifdef __cplusplus
static_assert(sizeof(ZuvoRect) == 16, "ZuvoRect is four 32-bit fields");
#endif

#endif
