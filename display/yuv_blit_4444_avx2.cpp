// Blitter family 4444: the AVX2 main loops.
#include "display/yuv_family_avx2.h"

using Pack = yuv_avx2::Pack16<4444>;

YUV_DEFINE_AVX2_LOOPS(4444, Pack)
