// Blitter family 24: 24-bit B, G, R; portable routines and the family table.
#include "display/yuv_family_portable.h"

using Pack = yuv_portable::PackRGB<3, false, false>;

YUV_DECLARE_SIMD_LOOPS(24)

YUVBlitFamily yuv_family_24 = YUV_FAMILY_TABLE(Pack, 24);

YUV_FAMILY_ENTRIES(24bpp, yuv_family_24)
