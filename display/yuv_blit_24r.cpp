// Blitter family 24r: 24-bit R, G, B; portable routines and the family table.
#include "display/yuv_family_portable.h"

using Pack = yuv_portable::PackRGB<3, true, false>;

YUV_DECLARE_SIMD_LOOPS(24r)

YUVBlitFamily yuv_family_24r = YUV_FAMILY_TABLE(Pack, 24r);

YUV_FAMILY_ENTRIES(24rbpp, yuv_family_24r)
