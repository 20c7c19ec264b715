/*
 * Classifies a surface's pixel format as a ZUVO_PIXEL_* type, or -1 for null or unmatched formats:
 * FourCC first, then depth, then exact 16-bit masks.
 */
#include "display/display_backend.h"

extern "C" int ZuvoPixelTypeOf(const ZuvoPixelFormat *f) {
  if (!f) return -1;
  if (f->fourcc == ZUVO_FOURCC('U', 'Y', 'V', 'Y')) return ZUVO_PIXEL_UYVY;
  if (f->fourcc == ZUVO_FOURCC('Y', 'V', '1', '2')) return ZUVO_PIXEL_YV12;
  if (f->fourcc == ZUVO_FOURCC('Y', 'U', 'Y', '2')) return ZUVO_PIXEL_YUY2;
  switch (f->bits_per_pixel) {
    case 8: return ZUVO_PIXEL_PAL8;
    // A red mask of 0xFF0000 puts blue in the lowest byte, so memory order is B, G, R.
    case 24: return f->red_mask == 0xFF0000u ? ZUVO_PIXEL_BGR24 : ZUVO_PIXEL_RGB24;
    case 32:
      if (f->alpha_mask == 0) return f->red_mask == 0xFF0000u ? ZUVO_PIXEL_BGRX32 : ZUVO_PIXEL_RGBX32;
      return f->red_mask == 0xFF0000u ? ZUVO_PIXEL_BGRA32 : ZUVO_PIXEL_RGBA32;
    default: break;
  }
  // Any other depth, 16 included, is matched on exact masks alone.
  const uint32_t r = f->red_mask, g = f->green_mask, b = f->blue_mask, a = f->alpha_mask;
  if (r == 0xF800u && g == 0x07E0u && b == 0x001Fu) return ZUVO_PIXEL_RGB565;
  if (r == 0x7C00u && g == 0x03E0u && b == 0x001Fu)
    return a == 0x8000u ? ZUVO_PIXEL_ARGB1555 : ZUVO_PIXEL_XRGB1555;
  if (r == 0xFC00u && g == 0x03E0u && b == 0x001Fu) return ZUVO_PIXEL_RGB655;
  if (r == 0xFC00u && g == 0x03F0u && b == 0x000Fu) return ZUVO_PIXEL_RGB664;
  if (r == 0x0F00u && g == 0x00F0u && b == 0x000Fu && a == 0xF000u) return ZUVO_PIXEL_ARGB4444;
  return -1;
}
