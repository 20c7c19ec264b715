// Blitter family 32a: the AVX2 main loops.
#include "display/yuv_family_avx2.h"

using Pack = yuv_avx2::PackRGB<4, false, true>;

YUV_DEFINE_AVX2_LOOPS(32a, Pack)
