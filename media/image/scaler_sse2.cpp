// The resampler's passes with SSE2: a pixel's four channel sums in two registers (blue and
// green, red and alpha), each lane adding the portable form's products in its order, the
// horizontal pass over four source rows at once and the vertical pass down four destination
// columns at once, so that their sums do not wait on each other.
#include <emmintrin.h>

#include <cstring>

#include "media/image/scaler_dsp.h"

namespace {

// A pixel's blue and green, and its red and alpha, as doubles.
inline void channels(uint32_t p, __m128d *bg, __m128d *ra) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i v = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(p)), zero), zero);
  *bg = _mm_cvtepi32_pd(v);
  *ra = _mm_cvtepi32_pd(_mm_shuffle_epi32(v, _MM_SHUFFLE(3, 2, 3, 2)));
}

// Two sums as ScalerToByte makes them, without a branch, as 32-bit values in the low half:
// sums at or below 0 become 0.0 and those from 254.5 on 255.0 before the conversion, which
// rounds in the current rounding mode as nearbyint does.
inline __m128i round_pair(__m128d sums) {
  const __m128d low = _mm_cmple_pd(sums, _mm_setzero_pd());
  const __m128d high = _mm_cmpge_pd(sums, _mm_set1_pd(254.5));
  const __m128d rounded = _mm_add_pd(sums, _mm_set1_pd(0.4999989867210388));
  const __m128d x = _mm_or_pd(_mm_and_pd(high, _mm_set1_pd(255.0)), _mm_andnot_pd(_mm_or_pd(low, high), rounded));
  return _mm_cvtpd_epi32(x);
}

// A pixel from its four sums.
inline uint32_t to_pixel(__m128d bg, __m128d ra) {
  const __m128i words = _mm_packs_epi32(_mm_unpacklo_epi64(round_pair(bg), round_pair(ra)), _mm_setzero_si128());
  return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
}

// One tap: sum += weight x the pixel's channels.
inline void add_tap(__m128d weight, uint32_t p, __m128d *bg, __m128d *ra) {
  __m128d pbg, pra;
  channels(p, &pbg, &pra);
  *bg = _mm_add_pd(*bg, _mm_mul_pd(weight, pbg));
  *ra = _mm_add_pd(*ra, _mm_mul_pd(weight, pra));
}

// Destination column x's horizontal sums of every source row into work: 4 a row, rows stride
// doubles apart.
void horizontal(const Scaler *s, int32_t x, const uint32_t *pixels, double *work, size_t stride) {
  const ScalerEntry *e = s->horizontal.entries + size_t(x) * size_t(s->horizontal.stride);
  const int32_t count = s->horizontal.counts[x];
  const size_t w = size_t(s->src_width);
  int32_t r = 0;
  for (; r + 3 < s->src_height; r += 4) {
    const uint32_t *row0 = pixels + size_t(r) * w, *row1 = row0 + w, *row2 = row1 + w, *row3 = row2 + w;
    __m128d bg0 = _mm_setzero_pd(), ra0 = bg0, bg1 = bg0, ra1 = bg0, bg2 = bg0, ra2 = bg0,
            bg3 = bg0, ra3 = bg0;
    for (int32_t k = 0; k < count; ++k) {
      const __m128d weight = _mm_set1_pd(e[k].weight);
      const uint32_t i = e[k].index;
      add_tap(weight, row0[i], &bg0, &ra0);
      add_tap(weight, row1[i], &bg1, &ra1);
      add_tap(weight, row2[i], &bg2, &ra2);
      add_tap(weight, row3[i], &bg3, &ra3);
    }
    double *sum = work + stride * size_t(r);
    _mm_storeu_pd(sum, bg0);
    _mm_storeu_pd(sum + 2, ra0);
    _mm_storeu_pd(sum + stride, bg1);
    _mm_storeu_pd(sum + stride + 2, ra1);
    _mm_storeu_pd(sum + 2 * stride, bg2);
    _mm_storeu_pd(sum + 2 * stride + 2, ra2);
    _mm_storeu_pd(sum + 3 * stride, bg3);
    _mm_storeu_pd(sum + 3 * stride + 2, ra3);
  }
  for (; r + 1 < s->src_height; r += 2) {
    const uint32_t *row0 = pixels + size_t(r) * w, *row1 = row0 + w;
    __m128d bg0 = _mm_setzero_pd(), ra0 = bg0, bg1 = bg0, ra1 = bg0;
    for (int32_t k = 0; k < count; ++k) {
      const __m128d weight = _mm_set1_pd(e[k].weight);
      add_tap(weight, row0[e[k].index], &bg0, &ra0);
      add_tap(weight, row1[e[k].index], &bg1, &ra1);
    }
    double *sum = work + stride * size_t(r);
    _mm_storeu_pd(sum, bg0);
    _mm_storeu_pd(sum + 2, ra0);
    _mm_storeu_pd(sum + stride, bg1);
    _mm_storeu_pd(sum + stride + 2, ra1);
  }
  if (r < s->src_height) {
    const uint32_t *row = pixels + size_t(r) * w;
    __m128d bg = _mm_setzero_pd(), ra = bg;
    for (int32_t k = 0; k < count; ++k) add_tap(_mm_set1_pd(e[k].weight), row[e[k].index], &bg, &ra);
    _mm_storeu_pd(work + stride * size_t(r), bg);
    _mm_storeu_pd(work + stride * size_t(r) + 2, ra);
  }
}

// One tap of the vertical pass: sum += weight x the 4 sums at p.
inline void add_sums(__m128d weight, const double *p, __m128d *bg, __m128d *ra) {
  *bg = _mm_add_pd(*bg, _mm_mul_pd(weight, _mm_loadu_pd(p)));
  *ra = _mm_add_pd(*ra, _mm_mul_pd(weight, _mm_loadu_pd(p + 2)));
}

// The vertical pass down one destination column from out, its sums 4 a row of work (rows
// stride doubles apart).
void vertical(const Scaler *s, const double *work, size_t stride, uint8_t *out, ptrdiff_t dst_pitch) {
  for (int32_t y = 0; y < s->dst_height; ++y, out += dst_pitch) {
    const ScalerEntry *e = s->vertical.entries + size_t(y) * size_t(s->vertical.stride);
    const int32_t count = s->vertical.counts[y];
    uint32_t pixel = 0;
    if (count > 0) {
      __m128d bg = _mm_setzero_pd(), ra = bg;
      for (int32_t k = 0; k < count; ++k)
        add_sums(_mm_set1_pd(e[k].weight), work + stride * size_t(e[k].index), &bg, &ra);
      pixel = to_pixel(bg, ra);
    }
    std::memcpy(out, &pixel, 4);
  }
}

// The same down four neighbouring columns at once, their sums side by side in each row: each
// column's sums add the same products in the same order as alone, and the four go on without
// waiting for each other.
void vertical4(const Scaler *s, const double *work, size_t stride, uint8_t *out, ptrdiff_t dst_pitch) {
  for (int32_t y = 0; y < s->dst_height; ++y, out += dst_pitch) {
    const ScalerEntry *e = s->vertical.entries + size_t(y) * size_t(s->vertical.stride);
    const int32_t count = s->vertical.counts[y];
    __m128i pixels = _mm_setzero_si128();
    if (count > 0) {
      __m128d bg0 = _mm_setzero_pd(), ra0 = bg0, bg1 = bg0, ra1 = bg0, bg2 = bg0, ra2 = bg0,
              bg3 = bg0, ra3 = bg0;
      for (int32_t k = 0; k < count; ++k) {
        const __m128d weight = _mm_set1_pd(e[k].weight);
        const double *sum = work + stride * size_t(e[k].index);
        add_sums(weight, sum, &bg0, &ra0);
        add_sums(weight, sum + 4, &bg1, &ra1);
        add_sums(weight, sum + 8, &bg2, &ra2);
        add_sums(weight, sum + 12, &bg3, &ra3);
      }
      pixels = _mm_setr_epi32(int(to_pixel(bg0, ra0)), int(to_pixel(bg1, ra1)),
                              int(to_pixel(bg2, ra2)), int(to_pixel(bg3, ra3)));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), pixels);
  }
}

void sse2_apply_held(Scaler *s, uint8_t *dst, ptrdiff_t dst_pitch, const uint32_t *pixels) {
  const size_t stride = 4 * size_t(ScalerWorkColumns(s->dst_width));
  int32_t x = 0;
  for (; x + 4 <= s->dst_width; x += 4) {
    for (int32_t j = 0; j < 4; ++j) horizontal(s, x + j, pixels, s->work + 4 * size_t(j), stride);
    vertical4(s, s->work, stride, dst + 4 * size_t(x), dst_pitch);
  }
  for (; x < s->dst_width; ++x) {
    horizontal(s, x, pixels, s->work, stride);
    vertical(s, s->work, stride, dst + 4 * size_t(x), dst_pitch);
  }
}

}  // namespace

extern "C" void ScalerDspInitSse2(ScalerDsp *dsp) { dsp->apply_held = sse2_apply_held; }
