// Blitter family UYVY: packed YUV pixel pairs; portable routines, table and entries.
#include "display/yuv_family_packed.h"

YUV_DECLARE_SIMD_LOOPS(uyvy)
YUV_DECLARE_AVX2_ROWS(uyvy)

YUVBlitFamily yuv_family_uyvy = YUV_PACKED_FAMILY_TABLE(true, uyvy);

YUV_PACKED_ENTRIES(UYVY, yuv_family_uyvy)
