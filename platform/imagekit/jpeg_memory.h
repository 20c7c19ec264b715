/* JPEG images held in memory, for frames of movie files (Motion JPEG).
 *
 * Pixels are a bottom-up bitmap: `bitcount` 24 (blue, green, red) or 8 (grey), and for decoding
 * also 32 (blue, green, red, 0), the row that is y rows from the top at
 * dib + (height - 1 - y) x stride.  The calls return 0 or a negative
 * IMAGEKIT_* error (platform/imagekit/imagekit.h) and never end the process.  Compiles as C
 * and as C++. */
#ifndef ZUVO_PLATFORM_IMAGEKIT_JPEG_MEMORY_H
#define ZUVO_PLATFORM_IMAGEKIT_JPEG_MEMORY_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Reads the picture size and the colour components (1 grey, 3 colour, 4 CMYK) of a JPEG. */
int jpegmemoryinfo(const uint8_t *jpeg, size_t size, int32_t *width, int32_t *height,
                   int32_t *components);

/* Decodes a JPEG into a bitmap of width x height pixels.  A frame without Huffman tables
 * is decoded with the standard tables.  Colour pictures give grey at bitcount 8, grey ones
 * are spread to three channels at 24 and 32.  Where the picture's size differs from the bitmap's,
 * the overlap is written from the top-left corner and the rest of the bitmap is made black;
 * rows of the picture below the bitmap are not decoded (nor their damage seen).
 * A progressive picture of more than 100 scans is taken as damaged (IMAGEKIT_BAD_DATA). */
int jpegmemorydecode(const uint8_t *jpeg, size_t size, uint8_t *dib, int32_t width,
                     int32_t height, int32_t bitcount, int32_t stride);
/* As jpegmemorydecode, with sure_dib (or null) a second bitmap of the same layout that takes
 * the picture instead when, before a row is written, the decode can no longer fail (a picture
 * read whole before its rows, or of one scan whose data ends in its end marker), so that the
 * caller may keep its last picture in dib until then: 1 when the picture went to sure_dib, 0
 * when to dib, or an error. */
int jpegmemorydecodesure(const uint8_t *jpeg, size_t size, uint8_t *dib, uint8_t *sure_dib,
                         int32_t width, int32_t height, int32_t bitcount, int32_t stride);

/* Encodes a bitmap as a baseline JFIF JPEG at a quality from 1 to 100 (values outside are
 * clamped).  On success *jpeg holds *size bytes, to be released with jpegmemoryfree. */
int jpegmemoryencode(const uint8_t *dib, int32_t width, int32_t height, int32_t bitcount,
                     int32_t stride, int32_t quality, uint8_t **jpeg, size_t *size);
void jpegmemoryfree(uint8_t *jpeg);

#ifdef __cplusplus
}
#endif

#endif
