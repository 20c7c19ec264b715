// Blitter family 32ra: 32-bit R, G, B, A; portable routines and the family table.
#include "display/yuv_family_portable.h"

using Pack = yuv_portable::PackRGB<4, true, true>;

YUV_DECLARE_SIMD_LOOPS(32ra)

YUVBlitFamily yuv_family_32ra = YUV_FAMILY_TABLE(Pack, 32ra);

YUV_FAMILY_ENTRIES(32rabpp, yuv_family_32ra)
