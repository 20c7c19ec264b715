// Blitter family 4444: the SSE2 main loops.
#include "display/yuv_family_sse2.h"

using Pack = yuv_sse2::Pack16<4444>;

YUV_DEFINE_SSE2_LOOPS(4444, Pack)
