// Blitter family UYVY: the AVX2 main loops.
#include "display/yuv_family_packed_avx2.h"

YUV_DEFINE_PACKED_AVX2_LOOPS(uyvy, true)
