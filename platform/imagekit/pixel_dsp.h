/* The kit's pixel row kernels (internal): a portable, an SSE2 and an AVX2 form with identical
 * results. */
#ifndef ZUVO_PLATFORM_IMAGEKIT_PIXEL_DSP_H
#define ZUVO_PLATFORM_IMAGEKIT_PIXEL_DSP_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ImagekitPixelDsp {
  /* n pixels of blue, green, red and a fourth byte at src into dst with the fourth byte 0. */
  void (*bgr0_from_bgrx)(uint8_t *dst, const uint8_t *src, uint32_t n);
} ImagekitPixelDsp;

/* Fills dsp for cpu_flags: the portable kernels, then those cpu_flags allow. */
void ImagekitPixelDspInit(ImagekitPixelDsp *dsp, uint32_t cpu_flags);
/* The table filled once for cpu_flags' level. */
const ImagekitPixelDsp *ImagekitPixelDspGet(uint32_t cpu_flags);
/* x86 builds: put the SSE2 and the AVX2 kernels in. */
void ImagekitPixelDspInitSse2(ImagekitPixelDsp *dsp);
void ImagekitPixelDspInitAvx2(ImagekitPixelDsp *dsp);

#ifdef __cplusplus
}
#endif

#endif
