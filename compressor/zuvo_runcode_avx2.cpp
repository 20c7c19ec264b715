/* AVX2 forms of run coding: the run cache's kernels of the SSE2 form in the shorter encoding,
 * and the scan choice, two scans at a time, one in each half of the registers, their values
 * gathered from the block's four rows of 16 with byte shuffles. */
#include <immintrin.h>

#include "compressor/zuvo_runcode_x86.h"
#include "decoder/zuvo_blocktables.h"

namespace {

// For scans 2g and 2g + 1 (low and high half), output bytes 16c .. 16c + 15 and the block's
// bytes 16j .. 16j + 15: the shuffle that picks the output bytes lying there (others 0).
struct ScanShuffles {
  alignas(32) uint8_t index[8][4][4][32];
  ScanShuffles() {
    for (int g = 0; g < 8; g++)
      for (int c = 0; c < 4; c++)
        for (int j = 0; j < 4; j++)
          for (int half = 0; half < 2; half++)
            for (int i = 0; i < 16; i++) {
              const uint8_t at = ZuvoRunScan[2 * g + half][16 * c + i];
              index[g][c][j][16 * half + i] = at / 16 == j ? (uint8_t)(at % 16) : 0x80;
            }
  }
};

inline __m256i Load(const uint8_t *p) { return _mm256_load_si256(reinterpret_cast<const __m256i *>(p)); }

int best_scan(const uint8_t *block) {
  static const ScanShuffles shuffles;
  __m256i rows[4];
  for (int j = 0; j < 4; j++)
    rows[j] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(block + 16 * j)));
  const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi8(1);
  alignas(32) uint64_t sums[8][4];
  for (int g = 0; g < 8; g++) {
    // The score less 1: each step's size, plus 1 for every step that is not 0.  A step from the
    // value before the first is 0.
    __m256i total = zero, before = zero;
    for (int c = 0; c < 4; c++) {
      const auto &idx = shuffles.index[g][c];
      const __m256i v = _mm256_or_si256(
          _mm256_or_si256(_mm256_shuffle_epi8(rows[0], Load(idx[0])), _mm256_shuffle_epi8(rows[1], Load(idx[1]))),
          _mm256_or_si256(_mm256_shuffle_epi8(rows[2], Load(idx[2])), _mm256_shuffle_epi8(rows[3], Load(idx[3]))));
      const __m256i previous = _mm256_alignr_epi8(v, c ? before : _mm256_slli_si256(v, 15), 15);
      const __m256i step = _mm256_sub_epi8(_mm256_max_epu8(v, previous), _mm256_min_epu8(v, previous));
      total = _mm256_add_epi64(total, _mm256_sad_epu8(step, zero));
      total = _mm256_add_epi64(total, _mm256_sad_epu8(_mm256_min_epu8(step, one), zero));
      before = v;
    }
    _mm256_store_si256(reinterpret_cast<__m256i *>(sums[g]), total);
  }
  int best = 0;
  uint64_t best_score = sums[0][0] + sums[0][1];
  for (int s = 1; s < 16; s++) {
    const uint64_t score = sums[s / 2][2 * (s % 2)] + sums[s / 2][2 * (s % 2) + 1];
    if (score < best_score) {
      best = s;
      best_score = score;
    }
  }
  return best;
}

}  // namespace

extern "C" void ZuvoRunDspInitAvx2(ZuvoRunDsp *dsp) {
  dsp->init = init;
  dsp->cut = ZuvoRunCutWalk<RunLengths>;
  dsp->best_scan = best_scan;
}
