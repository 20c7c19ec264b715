/* SSE2 form of the candidate prune: the slopes from the last hull point two candidates at a
 * time and the largest, then those equal to the largest. */
#include <emmintrin.h>

#include "compressor/zuvo_candidates.h"
#include "compressor/zuvo_prune.h"

namespace {

inline __m128d Select(__m128d mask, __m128d a, __m128d b) {
  return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b));
}

double Slopes(const double *rate, const double *distortion, double *slope, int start, int count, int p) {
  const __m128d pr = _mm_set1_pd(rate[p]), pd = _mm_set1_pd(distortion[p]);
  const __m128d one = _mm_set1_pd(1), none = _mm_set1_pd(-1);
  // -1 for a candidate that is not below and right of the point (a real slope is above 0).
  __m128d top = none;
  for (int i = start; i < ((count + 3) & ~3); i += 2) {
    const __m128d r = _mm_load_pd(rate + i), d = _mm_load_pd(distortion + i);
    const __m128d below_right = _mm_and_pd(_mm_cmpgt_pd(r, pr), _mm_cmplt_pd(d, pd));
    const __m128d run = Select(below_right, _mm_sub_pd(r, pr), one);
    const __m128d s = Select(below_right, _mm_div_pd(_mm_sub_pd(pd, d), run), none);
    _mm_store_pd(slope + i, s);
    top = _mm_max_pd(top, s);
  }
  top = _mm_max_pd(top, _mm_unpackhi_pd(top, top));
  top = _mm_unpacklo_pd(top, top);
  return _mm_cvtsd_f64(top);
}

unsigned Hits(const double *slope, double largest) {
  const __m128d top = _mm_set1_pd(largest);
  return (unsigned)(_mm_movemask_pd(_mm_cmpeq_pd(_mm_load_pd(slope), top)) |
                    _mm_movemask_pd(_mm_cmpeq_pd(_mm_load_pd(slope + 2), top)) << 2);
}

}  // namespace

extern "C" void ZuvoPruneDspInitSse2(ZuvoPruneDsp *dsp) { dsp->prune = ZuvoPruneWalk<Slopes, Hits>; }
