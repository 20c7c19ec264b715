// Blitter family 32: the AVX2 main loops.
#include "display/yuv_family_avx2.h"

using Pack = yuv_avx2::PackRGB<4, false, false>;

YUV_DEFINE_AVX2_LOOPS(32, Pack)
