/* PNG images held in memory, for frames of movie files.
 *
 * Pixels are a bottom-up bitmap as in jpeg_memory.h: `bitcount` 24 (blue, green, red) or 32
 * (blue, green, red, alpha; 255 where the picture has no alpha), the row that is y rows from
 * the top at dib + (height - 1 - y) x stride (a negative stride gives a top-down bitmap).  The
 * calls return 0 or a negative IMAGEKIT_* error (platform/imagekit/imagekit.h).  Compiles as C
 * and as C++. */
#ifndef ZUVO_PLATFORM_IMAGEKIT_PNG_MEMORY_H
#define ZUVO_PLATFORM_IMAGEKIT_PNG_MEMORY_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Reads the picture size and whether it has alpha (an alpha channel or a transparency chunk). */
int pngmemoryinfo(const uint8_t *png, size_t size, int32_t *width, int32_t *height, int32_t *hasalpha);

/* Decodes a PNG into a bitmap of width x height pixels.  Where the picture's size differs
 * from the bitmap's, the overlap is written from the top-left corner and the rest of the
 * bitmap is made black (at 32 bits: all four bytes 0). */
int pngmemorydecode(const uint8_t *png, size_t size, uint8_t *dib, int32_t width, int32_t height,
                    int32_t bitcount, int32_t stride);

#ifdef __cplusplus
}
#endif

#endif
