// Blitter family UYVY: the SSE2 main loops.
#include "display/yuv_family_packed_sse2.h"

YUV_DEFINE_PACKED_SSE2_LOOPS(uyvy, true)
