// Blitter family 24r: the AVX2 main loops.
#include "display/yuv_family_avx2.h"

using Pack = yuv_avx2::PackRGB<3, true, false>;

YUV_DEFINE_AVX2_LOOPS(24r, Pack)
