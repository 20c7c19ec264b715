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

/* Two butterflies: points p[0..1] and r[0..1] (complex) turned by the twiddles (wre, wim). */
inline void butterflies(float *p, float *r, __m128 wre, __m128 wim) {
  __m128 a = _mm_loadu_ps(p), b = _mm_loadu_ps(r);
  __m128 x = cmul(b, wre, wim);
  _mm_storeu_ps(r, _mm_sub_ps(a, x));
  _mm_storeu_ps(p, _mm_add_ps(a, x));
}

/* The twiddles of points j and j + 1 (t and t + stride in the quarter-wave table) as cmul takes
 * them, and those of points q + j and q + j + 1, the same entries turned by a quarter wave. */
template <bool Inverse>
inline void twiddles(const float *t, int stride, __m128 *wre, __m128 *wim, __m128 *turned_re, __m128 *turned_im) {
  const __m128 sign = _mm_setr_ps(-1.0f, 1.0f, -1.0f, 1.0f);
  float wr0 = t[0], wi0 = t[1], wr1 = t[stride], wi1 = t[stride + 1];
  float tr0 = -wi0, ti0 = wr0, tr1 = -wi1, ti1 = wr1; /* e^(i(x + pi/2)) = i e^(ix) */
  if (Inverse) {
    wi0 = -wi0;
    wi1 = -wi1;
    ti0 = -ti0;
    ti1 = -ti1;
  }
  *wre = _mm_setr_ps(wr0, wr0, wr1, wr1);
  *wim = _mm_mul_ps(_mm_setr_ps(wi0, wi0, wi1, wi1), sign);
  *turned_re = _mm_setr_ps(tr0, tr0, tr1, tr1);
  *turned_im = _mm_mul_ps(_mm_setr_ps(ti0, ti0, ti1, ti1), sign);
}

/* Every butterfly of a stage is independent of the others, so the blocks are taken a span of
 * at least 2048 points at a time, and within a span each pair of twiddles is made once for all
 * its blocks: the same butterflies with the same operands as block after block. */
template <bool Inverse>
void stage_in(int m, int len, float *a, const float *tw, int M) {
  const int half = len / 2, q = len / 4, stride = 2 * (M / len);
  const int span = len > 2048 ? len : 2048;
  for (int s = 0; s < m; s += span) {
    const int end = m - s < span ? m : s + span;
    const float *t = tw;
    for (int j = 0; j < q; j += 2, t += 2 * stride) {
      __m128 wre, wim, turned_re, turned_im;
      twiddles<Inverse>(t, stride, &wre, &wim, &turned_re, &turned_im);
      for (int b = s; b < end; b += len) {
        float *p = a + 2 * b, *r = p + 2 * half;
        butterflies(p + 2 * j, r + 2 * j, wre, wim);
        butterflies(p + 2 * (q + j), r + 2 * (q + j), turned_re, turned_im);
      }
    }
  }
}

void stage(int m, int len, float *a, const float *tw, int M, int inverse) {
  if (inverse)
    stage_in<true>(m, len, a, tw, M);
  else
    stage_in<false>(m, len, a, tw, M);
}

}  // namespace

extern "C" void ZuvoFftDspInitSse2(ZuvoFftDsp *dsp) { dsp->stage = stage; }
