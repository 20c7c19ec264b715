// The packed families' main loops take the blit cursor's destination, luma and chroma rows one
// by one, as words, and give them back the same way: they need them in general registers, a
// word load of part of the driver's pointer-pair stores is served from those stores, and they
// leave the alpha rows and the pitch alone (the fewer words, the less each call costs).
// Internal linkage keeps a copy compiled for one processor level out of the files of another.
#ifndef ZUVO_DISPLAY_YUV_CURSOR_H
#define ZUVO_DISPLAY_YUV_CURSOR_H

#include "display/yuv_blit.h"

static inline void yuv_cursor_read_rows(YUVBlitCursor &c) {
  c.dst0 = yuv_cursor.dst0;
  c.dst1 = yuv_cursor.dst1;
  c.y0 = yuv_cursor.y0;
  c.y1 = yuv_cursor.y1;
  c.u = yuv_cursor.u;
  c.v = yuv_cursor.v;
}

static inline void yuv_cursor_write_rows(const YUVBlitCursor &c) {
  yuv_cursor.dst0 = c.dst0;
  yuv_cursor.dst1 = c.dst1;
  yuv_cursor.y0 = c.y0;
  yuv_cursor.y1 = c.y1;
  yuv_cursor.u = c.u;
  yuv_cursor.v = c.v;
}

#endif
