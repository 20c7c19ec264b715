// Blitter family YUY2: packed YUV pixel pairs; portable routines, table and entries.
#include "display/yuv_family_packed.h"

YUV_DECLARE_SIMD_LOOPS(yuy2)
YUV_DECLARE_AVX2_ROWS(yuy2)

YUVBlitFamily yuv_family_yuy2 = YUV_PACKED_FAMILY_TABLE(false, yuy2);

YUV_PACKED_ENTRIES(YUY2, yuv_family_yuy2)
