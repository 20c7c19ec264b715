/* SSE2 path of the 16-bit sample conversion: exact products in double, conversion with the
 * default rounding (nearest, ties to even) and packing with signed saturation as the clamp. */
#include <emmintrin.h>

#include "decoder/zuvo_sound_pcm.h"

namespace {

/* Four floats to four rounded 32-bit integers; values beyond the int32 range give
 * 0x80000000, which the saturating pack turns into -32768 (and a big positive value would be
 * wrong), so the products are clamped first. */
inline __m128i convert4(__m128 v, __m128d scale) {
  const __m128d lo_lim = _mm_set1_pd(-32768.0), hi_lim = _mm_set1_pd(32767.0);
  __m128d a = _mm_mul_pd(_mm_cvtps_pd(v), scale);
  __m128d b = _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(v, v)), scale);
  a = _mm_min_pd(_mm_max_pd(a, lo_lim), hi_lim);
  b = _mm_min_pd(_mm_max_pd(b, lo_lim), hi_lim);
  return _mm_unpacklo_epi64(_mm_cvtpd_epi32(a), _mm_cvtpd_epi32(b));
}

inline int16_t one(float v, float scale) {
  __m128i r = convert4(_mm_set1_ps(v), _mm_set1_pd(double(scale)));
  return int16_t(_mm_cvtsi128_si32(r));
}

void mono(const float *in, uint32_t count, float scale, int16_t *out) {
  const __m128d s = _mm_set1_pd(double(scale));
  uint32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    __m128i a = convert4(_mm_loadu_ps(in + i), s);
    __m128i b = convert4(_mm_loadu_ps(in + i + 4), s);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_packs_epi32(a, b));
  }
  for (; i < count; i++) out[i] = one(in[i], scale);
}

void stereo(const float *left, const float *right, uint32_t count, float scale, int16_t *out) {
  const __m128d s = _mm_set1_pd(double(scale));
  uint32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    __m128i a = convert4(_mm_loadu_ps(left + i), s);
    __m128i b = convert4(_mm_loadu_ps(right + i), s);
    __m128i lo = _mm_unpacklo_epi32(a, b), hi = _mm_unpackhi_epi32(a, b);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 2 * i), _mm_packs_epi32(lo, hi));
  }
  for (; i < count; i++) {
    out[2 * i] = one(left[i], scale);
    out[2 * i + 1] = one(right[i], scale);
  }
}

}  // namespace

extern "C" void ZuvoPcmDspInitSse2(ZuvoPcmDsp *dsp) {
  dsp->mono = mono;
  dsp->stereo = stereo;
}
