// Blitter family 16: 16-bit words in the fields of the current 16-bit type; portable routines and the family table.
#include "display/yuv_family_portable.h"

using Pack = yuv_portable::Pack16<0>;

YUV_DECLARE_SIMD_LOOPS(16)

YUVBlitFamily yuv_family_16 = YUV_FAMILY_TABLE(Pack, 16);

YUV_FAMILY_ENTRIES(16bpp, yuv_family_16)
