// The kit's pixel row kernels: the portable forms and the table.
#include "platform/imagekit/pixel_dsp.h"

#include <cstring>

#include "decoder/zuvo_cpu.h"

namespace {

// The portable kernel copies the three colour bytes of each four-byte pixel and clears the fourth;
// the SIMD forms must match it exactly.
void bgr0_from_bgrx(uint8_t *dst, const uint8_t *src, uint32_t n) {
  for (uint32_t x = 0; x < n; ++x) {
    std::memcpy(dst + 4 * size_t(x), src + 4 * size_t(x), 3);
    dst[4 * size_t(x) + 3] = 0;
  }
}

}  // namespace

// The kernels are assigned in rising order, so a later, wider form replaces an earlier one
// whenever cpu_flags allows it.
extern "C" void ImagekitPixelDspInit(ImagekitPixelDsp *dsp, uint32_t cpu_flags) {
  dsp->bgr0_from_bgrx = bgr0_from_bgrx;
#if ZUVO_SIMD_X86
  if (cpu_flags & ZUVO_CPU_SSE2) ImagekitPixelDspInitSse2(dsp);
  if (cpu_flags & ZUVO_CPU_AVX2) ImagekitPixelDspInitAvx2(dsp);
#else
  (void)cpu_flags;
#endif
}

extern "C" const ImagekitPixelDsp *ImagekitPixelDspGet(uint32_t cpu_flags) {
  // A function-local static is built once, on the first call.
  static const ZuvoCpuTables<ImagekitPixelDsp> tables(ImagekitPixelDspInit);
  return tables.get(cpu_flags);
}
