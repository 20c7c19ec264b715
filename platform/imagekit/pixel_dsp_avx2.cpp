// AVX2 forms of the kit's pixel row kernels.
#include <immintrin.h>

#include "platform/imagekit/pixel_dsp.h"

namespace {

// The last pixels of a row go through a masked load and store of the pixels left.
void bgr0_from_bgrx(uint8_t *dst, const uint8_t *src, uint32_t n) {
  const __m256i colours = _mm256_set1_epi32(0x00FFFFFF);
  uint32_t x = 0;
  for (; x + 8 <= n; x += 8) {
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + 4 * size_t(x)));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + 4 * size_t(x)), _mm256_and_si256(p, colours));
  }
  if (x == n) return;
  const __m256i left = _mm256_cmpgt_epi32(_mm256_set1_epi32(int(n - x)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  const __m256i p = _mm256_maskload_epi32(reinterpret_cast<const int *>(src + 4 * size_t(x)), left);
  _mm256_maskstore_epi32(reinterpret_cast<int *>(dst + 4 * size_t(x)), left, _mm256_and_si256(p, colours));
}

}  // namespace

extern "C" void ImagekitPixelDspInitAvx2(ImagekitPixelDsp *dsp) { dsp->bgr0_from_bgrx = bgr0_from_bgrx; }
