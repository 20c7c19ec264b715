/* The process-wide colour conversion tables that every blitter reads, and the per-type
 * constants of the SIMD paths.  Built by YUV_init, which writes nothing when the type is the
 * one it made ready last, so conversions on other threads can read them meanwhile. */
#ifndef ZUVO_DISPLAY_YUV_TABLES_H
#define ZUVO_DISPLAY_YUV_TABLES_H

#include <stdint.h>

#include "display/zuvo_pixel.h"

/* Sums of a luma value and a chroma contribution reach -276..534; the clamp and the 16-bit
 * field tables cover -512..767 so that every such sum clamps instead of reading outside. */
#define YUV_CLAMP_OFFSET 512
#define YUV_CLAMP_SIZE 1280

typedef struct YUVTables {
  int32_t RedFromV[256], GreenFromV[256], GreenFromU[256], BlueFromU[256];
  int32_t RedFromV2[256], GreenFromV2[256], GreenFromU2[256], BlueFromU2[256];
  int32_t LumaIndex[256];            /* Y' + YUV_CLAMP_OFFSET: a position in Clamp */
  uint8_t Clamp[YUV_CLAMP_SIZE];     /* read at YUV_CLAMP_OFFSET + value */
  uint32_t Grey32[256];
  int32_t Luma16[256];
  uint32_t Field16Blue[YUV_CLAMP_SIZE], Field16Green[YUV_CLAMP_SIZE], Field16Red[YUV_CLAMP_SIZE];
  uint32_t Field16Blue2[YUV_CLAMP_SIZE], Field16Green2[YUV_CLAMP_SIZE], Field16Red2[YUV_CLAMP_SIZE];
  uint32_t Grey16[256];
  uint32_t Grey16Pair[256];
  uint32_t Alpha4444[256];
  /* The coefficient (units of 1/32768, sign included) behind each chroma table, exchanged
   * together with the tables by the chroma swap: the SIMD loops compute the same values. */
  int32_t CoefRedFromV, CoefGreenFromV, CoefGreenFromU, CoefBlueFromU;
} YUVTables;

/* Field placement of the current 16-bit type and its SIMD grey constants. */
typedef struct YUVField16 {
  uint32_t blue_drop, blue_pos, green_drop, green_pos, red_drop, red_pos;
  uint32_t grey_scale;   /* 9538 (5-bit grey) or 4769 (4-bit grey) */
  uint32_t grey_max;     /* 31 or 15 */
  uint32_t grey_word;    /* one bit at the lowest bit of each field at the grey precision */
} YUVField16;

#ifdef __cplusplus
extern "C" {
#endif

extern YUVTables yuv_tables;
extern YUVField16 yuv_field16;
/* Time-stamp counter state: 0 not probed, 1 usable, -1 not usable. */
extern int yuv_tsc_state;

void YUV_probe_rdtsc(void);
/* The grey ramp: 0 up to 16, 255 from 235, linear in between. */
int32_t YUV_grey_ramp(int y);
/* Forgets the tables' bookkeeping so that the next YUV_init rebuilds everything (tests). */
void YUV_reset_tables(void);

#ifdef __cplusplus
}
#endif

#endif
