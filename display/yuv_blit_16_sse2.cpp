// Blitter family 16: the SSE2 main loops.
#include "display/yuv_family_sse2.h"

using Pack = yuv_sse2::Pack16<0>;

YUV_DEFINE_SSE2_LOOPS(16, Pack)
