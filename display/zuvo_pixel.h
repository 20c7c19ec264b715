/* Colour conversion vocabulary shared by the decoder, the display buffer, the player and the
 * utility library: the conversion-flags word, the destination pixel types, a surface's pixel
 * format, and the process-wide conversion tables' set-up.
 * Compiles as C and as C++. */
#ifndef ZUVO_DISPLAY_PIXEL_H
#define ZUVO_DISPLAY_PIXEL_H

#include <stdint.h>

#include "platform/export.h"

/* ---- Conversion flags (one 32-bit word) ---------------------------------------------- */

#define ZUVO_CONV_TYPE_MASK 0x0000000Fu     /* destination pixel type, ZUVO_PIXEL_* */
#define ZUVO_CONV_ALPHA_AS_GREY 0x00000800u /* read the alpha plane as luma (and Y as alpha) */
#define ZUVO_CONV_CHROMA_SWAP 0x00010000u   /* RGB: red and blue exchanged; YUV: chroma planes */
#define ZUVO_CONV_GREY 0x00020000u          /* only the Y plane is used */
#define ZUVO_CONV_NO_MMX 0x00040000u        /* portable path for this conversion */
#define ZUVO_CONV_NEVER_SKIP 0x00080000u    /* never skip a late frame */
#define ZUVO_CONV_MODE_SHIFT 28
#define ZUVO_CONV_MODE_MASK 0x70000000u     /* scaling mode, ZUVO_SCALE_* */
#define ZUVO_CONV_WHOLE_RECT 0x80000000u    /* convert the whole rectangle, not only changes */

/* Scaling modes (bits 28-30). */
#define ZUVO_SCALE_NONE 0u
#define ZUVO_SCALE_DOUBLE_HEIGHT 1u        /* every row twice */
#define ZUVO_SCALE_SKIP_LINES 2u           /* every other destination line */
#define ZUVO_SCALE_DOUBLE_WIDTH 3u         /* every pixel twice side by side */
#define ZUVO_SCALE_DOUBLE 4u               /* double width and height */
#define ZUVO_SCALE_DOUBLE_WIDTH_SKIP 5u    /* double width on every other destination line */
#define ZUVO_SCALE_HALF_SOURCE 6u          /* every other source line onto every other line */

#define ZUVO_CONV_MODE(flags) (((uint32_t)(flags) & ZUVO_CONV_MODE_MASK) >> ZUVO_CONV_MODE_SHIFT)
#define ZUVO_CONV_WITH_MODE(flags, mode) \
  (((uint32_t)(flags) & ~ZUVO_CONV_MODE_MASK) | ((uint32_t)(mode) << ZUVO_CONV_MODE_SHIFT))

/* ---- Destination pixel types (multi-byte types in memory byte order; 16-bit types are
 * little-endian words described from bit 15 down) ------------------------------------- */

#define ZUVO_PIXEL_PAL8 0      /* 8-bit palettised: no conversion exists */
#define ZUVO_PIXEL_BGR24 1     /* B, G, R */
#define ZUVO_PIXEL_RGB24 2     /* R, G, B */
#define ZUVO_PIXEL_BGRX32 3    /* B, G, R, 0 */
#define ZUVO_PIXEL_RGBX32 4    /* R, G, B, 0 */
#define ZUVO_PIXEL_BGRA32 5    /* B, G, R, A */
#define ZUVO_PIXEL_RGBA32 6    /* R, G, B, A */
#define ZUVO_PIXEL_ARGB4444 7  /* A 15-12, R 11-8, G 7-4, B 3-0 */
#define ZUVO_PIXEL_ARGB1555 8  /* A 15 (top bit of alpha), R 14-10, G 9-5, B 4-0 */
#define ZUVO_PIXEL_XRGB1555 9  /* 0 in bit 15, R 14-10, G 9-5, B 4-0 */
#define ZUVO_PIXEL_RGB565 10   /* R 15-11, G 10-5, B 4-0 */
#define ZUVO_PIXEL_RGB655 11   /* R 15-10, G 9-5, B 4-0 */
#define ZUVO_PIXEL_RGB664 12   /* R 15-10, G 9-4, B 3-0 */
#define ZUVO_PIXEL_YUY2 13     /* Y0, U, Y1, V */
#define ZUVO_PIXEL_UYVY 14     /* U, Y0, V, Y1 */
#define ZUVO_PIXEL_YV12 15     /* planar Y, then V, then U (half size, half pitch) */
#define ZUVO_PIXEL_TYPE_COUNT 16

/* Bytes per pixel of a type (2 for the packed YUV types, 1 for the planar Y plane, 0 for
 * type 0 and unknown types). */
static inline uint32_t ZuvoPixelBytes(int type) {
  return type == 1 || type == 2 ? 3u : type >= 3 && type <= 6 ? 4u
       : type >= 7 && type <= 14 ? 2u : type == 15 ? 1u : 0u;
}

/* ---- Pixel format of a surface ------------------------------------------------------- */

#define ZUVO_FOURCC(a, b, c, d) \
  ((uint32_t)(uint8_t)(a) | ((uint32_t)(uint8_t)(b) << 8) | ((uint32_t)(uint8_t)(c) << 16) | \
   ((uint32_t)(uint8_t)(d) << 24))

/* What a surface tells about its pixels: a FourCC code (0 for RGB), the bits per pixel and
 * the channel masks (0 where a channel is absent). */
typedef struct ZuvoPixelFormat {
  uint32_t fourcc;
  uint32_t bits_per_pixel;
  uint32_t red_mask;
  uint32_t green_mask;
  uint32_t blue_mask;
  uint32_t alpha_mask;
} ZuvoPixelFormat;

#ifdef __cplusplus
static_assert(sizeof(ZuvoPixelFormat) == 24, "ZuvoPixelFormat is six 32-bit fields");
#endif

/* Makes the process-wide conversion tables ready for the destination pixel type (the low
 * four bits of the conversion flags).  Cheap when nothing changed; never fails. */
ZUVO_EXPORT(OLM) void YUV_init(uint32_t type);

#endif
