// Blitter family 32a: 32-bit B, G, R, A; portable routines and the family table.
#include "display/yuv_family_portable.h"

using Pack = yuv_portable::PackRGB<4, false, true>;

YUV_DECLARE_SIMD_LOOPS(32a)

YUVBlitFamily yuv_family_32a = YUV_FAMILY_TABLE(Pack, 32a);

YUV_FAMILY_ENTRIES(32abpp, yuv_family_32a)
