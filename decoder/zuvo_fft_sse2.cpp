/* SSE2 butterflies: two complex points per register, [re0 im0 re1 im1]. */
#include <emmintrin.h>

#include "decoder/zuvo_fft_dsp.h"
#include "decoder/zuvo_fft_steps.h"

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

/* Lengths 2 and 4 over each group of four points: the sums and differences of points 0, 1 and
 * 2, 3, then those of the two results with point 3 turned by +i (forward) or -i (inverse). */
void first_stages(int m, float *a, int inverse) {
  const __m128 turn = inverse ? _mm_setr_ps(0.0f, 0.0f, 0.0f, -0.0f) : _mm_setr_ps(0.0f, 0.0f, -0.0f, 0.0f);
  for (int i = 0; i < 2 * m; i += 8) {
    __m128 v0 = _mm_loadu_ps(a + i), v1 = _mm_loadu_ps(a + i + 4);
    __m128 even = _mm_movelh_ps(v0, v1), odd = _mm_movehl_ps(v1, v0); /* points 0, 2 and 1, 3 */
    __m128 sum = _mm_add_ps(even, odd), diff = _mm_sub_ps(even, odd);  /* [r0 i0 r2 i2], [r1 i1 r3 i3] */
    __m128 left = _mm_movelh_ps(sum, diff);                            /* [r0 i0 r1 i1] */
    __m128 swapped3 = _mm_shuffle_ps(diff, diff, _MM_SHUFFLE(2, 3, 2, 3));
    __m128 right = _mm_xor_ps(_mm_shuffle_ps(sum, swapped3, _MM_SHUFFLE(1, 0, 3, 2)), turn); /* [r2 i2 tr ti] */
    _mm_storeu_ps(a + i, _mm_add_ps(left, right));
    _mm_storeu_ps(a + i + 4, _mm_sub_ps(left, right));
  }
}

/* Lanes 0 and 2 of x with lanes 1 and 3 of y. */
inline __m128 even_odd(__m128 x, __m128 y) {
  __m128 t = _mm_shuffle_ps(x, y, _MM_SHUFFLE(3, 1, 2, 0)); /* [x0 x2 y1 y3] */
  return _mm_shuffle_ps(t, t, _MM_SHUFFLE(3, 1, 2, 0));
}

/* The inverse real-data step two pairs k, k + 1 at a time, against m - k and m - k - 1 read
 * as one register and turned around: every lane the portable step's operations. */
void real_inverse(int n, float *a, const float *tab, int c) {
  const int m = n / 2, stride = 4 * c / n;
  const __m128 half = _mm_set1_ps(0.5f), conj = _mm_setr_ps(0.0f, -0.0f, 0.0f, -0.0f);
  zuvo_fft::real_inverse_ends(a);
  int k = 1;
  for (; k + 1 < m / 2; k += 2) {
    const int j = k * stride;
    __m128 wr = _mm_setr_ps(tab[j], tab[j], tab[j + stride], tab[j + stride]);
    __m128 wi = _mm_setr_ps(tab[c - j], tab[c - j], tab[c - j - stride], tab[c - j - stride]);
    float *upper = a + 2 * (m - k - 1); /* pairs m - k - 1, m - k */
    __m128 x = _mm_loadu_ps(a + 2 * k), u = _mm_loadu_ps(upper);
    __m128 y = _mm_xor_ps(_mm_shuffle_ps(u, u, _MM_SHUFFLE(1, 0, 3, 2)), conj); /* conj X[m-k], conj X[m-k-1] */
    __m128 e = _mm_mul_ps(half, _mm_add_ps(x, y)), v = _mm_mul_ps(half, _mm_sub_ps(x, y));
    __m128 wv = _mm_mul_ps(wr, v);
    __m128 wv_swapped = _mm_mul_ps(wi, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
    __m128 o = even_odd(_mm_add_ps(wv, wv_swapped), _mm_sub_ps(wv, wv_swapped)); /* [orr oi ..] */
    __m128 o_swapped = _mm_shuffle_ps(o, o, _MM_SHUFFLE(2, 3, 0, 1));              /* [oi orr ..] */
    __m128 plus = _mm_add_ps(e, o_swapped), minus = _mm_sub_ps(e, o_swapped);
    _mm_storeu_ps(a + 2 * k, even_odd(minus, plus)); /* [er - oi, ei + orr] */
    __m128 z = _mm_xor_ps(even_odd(plus, minus), conj); /* [er + oi, -(ei - orr)] */
    _mm_storeu_ps(upper, _mm_shuffle_ps(z, z, _MM_SHUFFLE(1, 0, 3, 2)));
  }
  for (; k < m / 2; k++) zuvo_fft::real_inverse_pair(a, m, k, tab[k * stride], tab[c - k * stride]);
}

}  // namespace

extern "C" void ZuvoFftDspInitSse2(ZuvoFftDsp *dsp) {
  dsp->stage = stage;
  dsp->first_stages = first_stages;
  dsp->real_inverse = real_inverse;
}
