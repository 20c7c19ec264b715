/* AVX2 form of the candidate prune: the slopes from the last hull point four candidates at a
 * time and the largest, then those equal to the largest. */
#include <immintrin.h>

#include "compressor/zuvo_candidates.h"
#include "compressor/zuvo_prune.h"

namespace {

double Slopes(const double *rate, const double *distortion, double *slope, int start, int count, int p) {
  const __m256d pr = _mm256_set1_pd(rate[p]), pd = _mm256_set1_pd(distortion[p]);
  const __m256d one = _mm256_set1_pd(1), none = _mm256_set1_pd(-1);
  // -1 for a candidate that is not below and right of the point (a real slope is above 0).
  __m256d top = none;
  for (int i = start; i < count; i += 4) {
    const __m256d r = _mm256_load_pd(rate + i), d = _mm256_load_pd(distortion + i);
    const __m256d below_right = _mm256_and_pd(_mm256_cmp_pd(r, pr, _CMP_GT_OQ), _mm256_cmp_pd(d, pd, _CMP_LT_OQ));
    const __m256d run = _mm256_blendv_pd(one, _mm256_sub_pd(r, pr), below_right);
    const __m256d s = _mm256_blendv_pd(none, _mm256_div_pd(_mm256_sub_pd(pd, d), run), below_right);
    _mm256_store_pd(slope + i, s);
    top = _mm256_max_pd(top, s);
  }
  top = _mm256_max_pd(top, _mm256_permute4x64_pd(top, 0x4E));
  top = _mm256_max_pd(top, _mm256_permute_pd(top, 5));
  return _mm256_cvtsd_f64(top);
}

unsigned Hits(const double *slope, double largest) {
  return (unsigned)_mm256_movemask_pd(_mm256_cmp_pd(_mm256_load_pd(slope), _mm256_set1_pd(largest), _CMP_EQ_OQ));
}

}  // namespace

extern "C" void ZuvoPruneDspInitAvx2(ZuvoPruneDsp *dsp) { dsp->prune = ZuvoPruneWalk<Slopes, Hits>; }
