// Blitter family 16: the AVX2 main loops.
#include "display/yuv_family_avx2.h"

using Pack = yuv_avx2::Pack16<0>;

YUV_DEFINE_AVX2_LOOPS(16, Pack)
