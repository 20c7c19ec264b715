// Blitter family YUY2: the SSE2 main loops.
#include "display/yuv_family_packed_sse2.h"

YUV_DEFINE_PACKED_SSE2_LOOPS(yuy2, false)
