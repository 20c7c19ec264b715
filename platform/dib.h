/* The device-independent bitmap records of the Windows interfaces: the 40-byte bitmap
 * information header and the 4-byte palette entry, with their field names.  Pixels of such a
 * bitmap are stored bottom row first, each row padded to a multiple of 4 bytes.  Compiles as C
 * and as C++. */
#ifndef ZUVO_PLATFORM_DIB_H
#define ZUVO_PLATFORM_DIB_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct RGBQUAD {
  uint8_t rgbBlue;
  uint8_t rgbGreen;
  uint8_t rgbRed;
  uint8_t rgbReserved;
} RGBQUAD;

typedef struct BITMAPINFOHEADER {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight; /* positive: bottom-up rows; negative: top-down */
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
} BITMAPINFOHEADER;

enum { BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3 };

/* Bytes per row of a bitmap: width x bits rounded up to a multiple of 32 bits. */
static inline uint32_t dib_row_bytes(uint32_t width, uint32_t bitcount) {
  return (uint32_t)((((uint64_t)width * bitcount + 31) / 32) * 4);
}

#ifdef __cplusplus
}
static_assert(sizeof(RGBQUAD) == 4, "RGBQUAD is 4 bytes");
static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER is 40 bytes");
#endif

#endif
