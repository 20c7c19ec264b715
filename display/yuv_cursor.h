// The packed families' main loops take the blit cursor's destination, luma and chroma rows one
// by one, as words, and give them back the same way: they need them in general registers, a
// word load of part of the driver's pointer-pair stores is served from those stores, and they
// leave the alpha rows and the pitch alone (the fewer words, the less each call costs).  The
// volatile view keeps the compiler from copying them in vector pieces (a wide load of narrower
// stores waits until they reach the cache); internal linkage keeps a copy compiled for one
// processor level out of the files of another.
#ifndef ZUVO_DISPLAY_YUV_CURSOR_H
#define ZUVO_DISPLAY_YUV_CURSOR_H

#include "display/yuv_blit.h"

static inline void yuv_cursor_read_rows(YUVBlitCursor &c) {
  const volatile YUVBlitCursor &g = yuv_cursor;
  c.dst0 = g.dst0;
  c.dst1 = g.dst1;
  c.y0 = g.y0;
  c.y1 = g.y1;
  c.u = g.u;
  c.v = g.v;
}

static inline void yuv_cursor_write_rows(const YUVBlitCursor &c) {
  volatile YUVBlitCursor &g = yuv_cursor;
  g.dst0 = c.dst0;
  g.dst1 = c.dst1;
  g.y0 = c.y0;
  g.y1 = c.y1;
  g.u = c.u;
  g.v = c.v;
}

#endif
