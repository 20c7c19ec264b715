/* The colour conversion that olmutil exports: the tables for a destination pixel type
 * (YUV_init, in zuvo_pixel.h) and the conversion of a rectangle of Y, Cr, Cb (and alpha) planes
 * into 32-bit pixels without and with alpha.  Compiles as C and as C++. */
#ifndef ZUVO_DISPLAY_OLM_YUV_H
#define ZUVO_DISPLAY_OLM_YUV_H

#include <stdint.h>

#include "display/zuvo_pixel.h"
#include "platform/export.h"

/* Converts width x height source pixels from (sx, sy) of the planes into 32-bit pixels (blue,
 * green, red, then 0, or alpha for YUV_blit_32abpp) at (dx, dy) of dst, after YUV_init with
 * the flags' pixel type.  pitch: bytes from one destination row to the next.  planes: the Y
 * plane (plane_height rows of ypitch bytes), then the V and the U plane (plane_height / 2 rows
 * of ypitch / 2 bytes each).  alpha: a plane laid out as Y, read by YUV_blit_32abpp and with
 * ZUVO_CONV_ALPHA_AS_GREY, else may be null.  flags: the conversion flags of zuvo_pixel.h; a
 * scaling mode writes the doubled size. */
ZUVO_EXPORT(OLM) void YUV_blit_32bpp(uint8_t *dst, uint32_t dx, uint32_t dy, uint32_t pitch,
                                     const uint8_t *planes, uint32_t sx, uint32_t sy,
                                     uint32_t width, uint32_t height, uint32_t ypitch,
                                     uint32_t plane_height, const uint8_t *alpha,
                                     uint32_t flags);
ZUVO_EXPORT(OLM) void YUV_blit_32abpp(uint8_t *dst, uint32_t dx, uint32_t dy, uint32_t pitch,
                                      const uint8_t *planes, uint32_t sx, uint32_t sy,
                                      uint32_t width, uint32_t height, uint32_t ypitch,
                                      uint32_t plane_height, const uint8_t *alpha,
                                      uint32_t flags);

#endif
