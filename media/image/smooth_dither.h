/* The smooth dither: pixels in smooth but not flat areas are replaced by an ordered dither of
 * their colour to 4 bits per channel, so that a palette mapping sees a fine pattern instead of
 * a slow ramp; sharp edges, flat areas and dark areas stay as they are.  Every form writes
 * width x height 3-byte pixels (blue, green, red), rows of exactly 3 x width bytes; the
 * source's first row is its top row and its pitch (bytes) may be negative.  Compiles as C and
 * as C++. */
#ifndef ZUVO_MEDIA_IMAGE_SMOOTH_DITHER_H
#define ZUVO_MEDIA_IMAGE_SMOOTH_DITHER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* 3 bytes per pixel: blue, green, red. */
void SmoothDither24(uint8_t *dst, const uint8_t *src, int32_t width, int32_t height, ptrdiff_t pitch);
/* 4 bytes per pixel: blue, green, red, alpha (dropped). */
void SmoothDither32(uint8_t *dst, const uint8_t *src, int32_t width, int32_t height, ptrdiff_t pitch);
/* 16 bits: blue in bits 0-4, green 5-9, red 10-14, each times 8. */
void SmoothDither555(uint8_t *dst, const uint8_t *src, int32_t width, int32_t height, ptrdiff_t pitch);
/* 1 byte: an index into 256 palette entries of red, green, blue. */
void SmoothDither8(uint8_t *dst, const uint8_t *src, int32_t width, int32_t height, ptrdiff_t pitch,
                   const uint8_t *palette);

#ifdef __cplusplus
}
#endif

#endif
