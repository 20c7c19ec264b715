/* SSE2 butterflies: two complex points per register, [re0 im0 re1 im1]. */
#include <emmintrin.h>

#include "decoder/zuvo_fft_dsp.h"

namespace {

/* x = r * w for two complex values, w given as its real parts [wr0 wr0 wr1 wr1] and its
 * imaginary parts with alternating signs [-wi0 wi0 -wi1 wi1]. */
inline __m128 cmul(__m128 r, __m128 wre, __m128 wim_signed) {
  __m128 swapped = _mm_shuffle_ps(r, r, _MM_SHUFFLE(2, 3, 0, 1));
  return _mm_add_ps(_mm_mul_ps(r, wre), _mm_mul_ps(swapped, wim_signed));
}

template <bool Inverse, bool Turned>
inline void run(float *p, float *r, const float *t, int stride, int count) {
  const __m128 sign = _mm_setr_ps(-1.0f, 1.0f, -1.0f, 1.0f);
  for (int j = 0; j < count; j += 2, t += 2 * stride) {
    float wr0, wi0, wr1, wi1;
    if (!Turned) {
      wr0 = t[0];
      wi0 = t[1];
      wr1 = t[stride];
      wi1 = t[stride + 1];
    } else {
      wr0 = -t[1];
      wi0 = t[0];
      wr1 = -t[stride + 1];
      wi1 = t[stride];
    }
    if (Inverse) {
      wi0 = -wi0;
      wi1 = -wi1;
    }
    __m128 wre = _mm_setr_ps(wr0, wr0, wr1, wr1);
    __m128 wim = _mm_mul_ps(_mm_setr_ps(wi0, wi0, wi1, wi1), sign);
    __m128 a = _mm_loadu_ps(p + 2 * j), b = _mm_loadu_ps(r + 2 * j);
    __m128 x = cmul(b, wre, wim);
    _mm_storeu_ps(r + 2 * j, _mm_sub_ps(a, x));
    _mm_storeu_ps(p + 2 * j, _mm_add_ps(a, x));
  }
}

void stage(int m, int len, float *a, const float *tw, int M, int inverse) {
  const int half = len / 2, q = len / 4, stride = 2 * (M / len);
  for (int b = 0; b < m; b += len) {
    float *p = a + 2 * b, *r = p + 2 * half;
    if (inverse) {
      run<true, false>(p, r, tw, stride, q);
      run<true, true>(p + 2 * q, r + 2 * q, tw, stride, q);
    } else {
      run<false, false>(p, r, tw, stride, q);
      run<false, true>(p + 2 * q, r + 2 * q, tw, stride, q);
    }
  }
}

}  // namespace

extern "C" void ZuvoFftDspInitSse2(ZuvoFftDsp *dsp) { dsp->stage = stage; }
