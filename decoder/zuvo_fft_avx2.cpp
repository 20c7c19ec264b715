/* AVX2 butterflies: four complex points per register, each 128-bit half as the SSE2 form
 * computes it. */
#include <immintrin.h>

#include "decoder/zuvo_fft_dsp.h"

namespace {

/* x = r * w for four complex values, w given as its real parts [wr0 wr0 wr1 wr1 ..] and its
 * imaginary parts with alternating signs [-wi0 wi0 -wi1 wi1 ..]. */
inline __m256 cmul(__m256 r, __m256 wre, __m256 wim_signed) {
  __m256 swapped = _mm256_shuffle_ps(r, r, _MM_SHUFFLE(2, 3, 0, 1));
  return _mm256_add_ps(_mm256_mul_ps(r, wre), _mm256_mul_ps(swapped, wim_signed));
}

/* Four butterflies: points p[0..3] and r[0..3] (complex) turned by the twiddles (wre, wim). */
inline void butterflies(float *p, float *r, __m256 wre, __m256 wim) {
  __m256 a = _mm256_loadu_ps(p), b = _mm256_loadu_ps(r);
  __m256 x = cmul(b, wre, wim);
  _mm256_storeu_ps(r, _mm256_sub_ps(a, x));
  _mm256_storeu_ps(p, _mm256_add_ps(a, x));
}

/* The twiddles of points whose table entries are t0 .. t3, as cmul takes them; a turned point's
 * entry is turned by a quarter wave, e^(i(x + pi/2)) = i e^(ix). */
template <bool Inverse, bool Turned01, bool Turned23>
inline void twiddles(const float *t0, const float *t1, const float *t2, const float *t3, __m256 *wre, __m256 *wim) {
  const __m256 sign = _mm256_setr_ps(-1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f);
  const float wr0 = Turned01 ? -t0[1] : t0[0], wr1 = Turned01 ? -t1[1] : t1[0];
  const float wr2 = Turned23 ? -t2[1] : t2[0], wr3 = Turned23 ? -t3[1] : t3[0];
  float wi0 = Turned01 ? t0[0] : t0[1], wi1 = Turned01 ? t1[0] : t1[1];
  float wi2 = Turned23 ? t2[0] : t2[1], wi3 = Turned23 ? t3[0] : t3[1];
  if (Inverse) {
    wi0 = -wi0;
    wi1 = -wi1;
    wi2 = -wi2;
    wi3 = -wi3;
  }
  *wre = _mm256_setr_ps(wr0, wr0, wr1, wr1, wr2, wr2, wr3, wr3);
  *wim = _mm256_mul_ps(_mm256_setr_ps(wi0, wi0, wi1, wi1, wi2, wi2, wi3, wi3), sign);
}

/* As the SSE2 stage: the blocks a span of at least 2048 points at a time, each set of twiddles
 * made once for all the blocks of a span.  A block of 8 points has both its quarters in one
 * register (points 0, 1 and, turned, 2, 3); longer blocks take four points of a quarter at a
 * time. */
template <bool Inverse>
void stage_in(int m, int len, float *a, const float *tw, int M) {
  const int half = len / 2, q = len / 4, stride = 2 * (M / len);
  const int span = len > 2048 ? len : 2048;
  for (int s = 0; s < m; s += span) {
    const int end = m - s < span ? m : s + span;
    if (q == 2) {
      __m256 wre, wim;
      twiddles<Inverse, false, true>(tw, tw + stride, tw, tw + stride, &wre, &wim);
      for (int b = s; b < end; b += len) butterflies(a + 2 * b, a + 2 * b + 2 * half, wre, wim);
      continue;
    }
    const float *t = tw;
    for (int j = 0; j < q; j += 4, t += 4 * stride) {
      const float *t1 = t + stride, *t2 = t + 2 * stride, *t3 = t + 3 * stride;
      __m256 wre, wim, turned_re, turned_im;
      twiddles<Inverse, false, false>(t, t1, t2, t3, &wre, &wim);
      twiddles<Inverse, true, true>(t, t1, t2, t3, &turned_re, &turned_im);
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

extern "C" void ZuvoFftDspInitAvx2(ZuvoFftDsp *dsp) { dsp->stage = stage; }
