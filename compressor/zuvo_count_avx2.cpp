/* AVX2 form of the change counts: which of 32 values count comes from byte comparisons, as
 * bytes of 0 or 1 that are then added to the values' counts. */
#include <immintrin.h>

#include <algorithm>

#include "compressor/zuvo_count.h"

namespace {

// Bytes k of the 32 from v and w differ by more than t: their distance less t (saturated) is
// not 0.  1 where they do, else 0.
inline __m256i Differs(const uint8_t *v, const uint8_t *w, __m256i t) {
  const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(v));
  const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(w));
  const __m256i d = _mm256_or_si256(_mm256_subs_epu8(x, y), _mm256_subs_epu8(y, x));
  return _mm256_min_epu8(_mm256_subs_epu8(d, t), _mm256_set1_epi8(1));
}

void changed(uint32_t histogram[257], const uint8_t *plane, const uint8_t *a, uint32_t ta, const uint8_t *b,
             uint32_t tb, size_t n) {
  // A threshold of 255 or more leaves every value out, as 255 does.
  const __m256i sa = _mm256_set1_epi8((char)std::min<uint32_t>(ta, 255));
  const __m256i sb = _mm256_set1_epi8((char)std::min<uint32_t>(tb, 255));
  uint32_t other[256] = {};
  __m256i total = _mm256_setzero_si256();
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    __m256i c = Differs(plane + i, a + i, sa);
    if (b) c = _mm256_and_si256(c, Differs(plane + i, b + i, sb));
    total = _mm256_add_epi64(total, _mm256_sad_epu8(c, _mm256_setzero_si256()));
    alignas(32) uint8_t counted[32];
    _mm256_store_si256(reinterpret_cast<__m256i *>(counted), c);
    // Neighbours into two histograms in turn, so that two counts of one value do not wait for
    // each other.
    for (int k = 0; k < 32; k += 2) {
      histogram[plane[i + k]] += counted[k];
      other[plane[i + k + 1]] += counted[k + 1];
    }
  }
  const __m128i t = _mm_add_epi64(_mm256_castsi256_si128(total), _mm256_extracti128_si256(total, 1));
  for (int v = 0; v < 256; v++) histogram[v] += other[v];
  histogram[256] += (uint32_t)(_mm_cvtsi128_si64(t) + _mm_extract_epi64(t, 1));
  ZuvoCountChanged(histogram, plane, a, ta, b, tb, i, n);
}

}  // namespace

extern "C" void ZuvoCountDspInitAvx2(ZuvoCountDsp *dsp) { dsp->changed = changed; }
