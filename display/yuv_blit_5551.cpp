// Blitter family 5551: 16-bit alpha 1, red 5, green 5, blue 5; portable routines and the family table.
#include "display/yuv_family_portable.h"

using Pack = yuv_portable::Pack16<5551>;

YUV_DECLARE_SIMD_LOOPS(5551)

YUVBlitFamily yuv_family_5551 = YUV_FAMILY_TABLE(Pack, 5551);

YUV_FAMILY_ENTRIES(16a1bpp, yuv_family_5551)
