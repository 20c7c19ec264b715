// Blitter family 32r: 32-bit R, G, B, 0; portable routines and the family table.
#include "display/yuv_family_portable.h"

using Pack = yuv_portable::PackRGB<4, true, false>;

YUV_DECLARE_SIMD_LOOPS(32r)

YUVBlitFamily yuv_family_32r = YUV_FAMILY_TABLE(Pack, 32r);

YUV_FAMILY_ENTRIES(32rbpp, yuv_family_32r)
