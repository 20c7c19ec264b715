// Blitter family 24: the SSE2 main loops.
#include "display/yuv_family_sse2.h"

using Pack = yuv_sse2::PackRGB<3, false, false>;

YUV_DEFINE_SSE2_LOOPS(24, Pack)
