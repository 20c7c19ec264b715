// Blitter family 4444: 16-bit alpha 4, red 4, green 4, blue 4; portable routines and the family table.
#include "display/yuv_family_portable.h"

using Pack = yuv_portable::Pack16<4444>;

YUV_DECLARE_SIMD_LOOPS(4444)

YUVBlitFamily yuv_family_4444 = YUV_FAMILY_TABLE(Pack, 4444);

YUV_FAMILY_ENTRIES(16a4bpp, yuv_family_4444)
