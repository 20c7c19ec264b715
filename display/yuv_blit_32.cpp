// Blitter family 32: 32-bit B, G, R, 0; portable routines and the family table.
#include "display/yuv_family_portable.h"

using Pack = yuv_portable::PackRGB<4, false, false>;

YUV_DECLARE_SIMD_LOOPS(32)

YUVBlitFamily yuv_family_32 = YUV_FAMILY_TABLE(Pack, 32);

YUV_FAMILY_ENTRIES(32bpp, yuv_family_32)
