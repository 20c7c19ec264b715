// Blitter family 32ra: the SSE2 main loops.
#include "display/yuv_family_sse2.h"

using Pack = yuv_sse2::PackRGB<4, true, true>;

YUV_DEFINE_SSE2_LOOPS(32ra, Pack)
