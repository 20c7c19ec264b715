// SSE2 forms of the kit's pixel row kernels.
#include <emmintrin.h>

#include "platform/imagekit/pixel_dsp.h"

namespace {

void bgr0_from_bgrx(uint8_t *dst, const uint8_t *src, uint32_t n) {
  // Read as little-endian 32-bit words, each pixel's fourth byte is the high byte, so this mask
  // clears it and keeps the three colour bytes.
  const __m128i colours = _mm_set1_epi32(0x00FFFFFF);
  uint32_t x = 0;
  // Each step handles 4 pixels (16 bytes).
  for (; x + 4 <= n; x += 4) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 4 * size_t(x)));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 4 * size_t(x)), _mm_and_si128(p, colours));
  }
  // The 0 to 3 pixels left go one by one; for example n = 7 gives one vector step and then 3
  // single pixels.
  for (; x < n; ++x) {
    dst[4 * size_t(x)] = src[4 * size_t(x)];
    dst[4 * size_t(x) + 1] = src[4 * size_t(x) + 1];
    dst[4 * size_t(x) + 2] = src[4 * size_t(x) + 2];
    dst[4 * size_t(x) + 3] = 0;
  }
}

}  // namespace

extern "C" void ImagekitPixelDspInitSse2(ImagekitPixelDsp *dsp) { dsp->bgr0_from_bgrx = bgr0_from_bgrx; }
