/* AVX2 form of the motion search: each row of offsets summed eight offsets at a time with
 * multiple sums of absolute differences (vmpsadbw), two block rows per instruction; a row
 * whose sums over the first half of the block already reach the best so far is left there. */
#include <immintrin.h>
#include <stddef.h>

#include <algorithm>

#include "compressor/zuvo_motion.h"
#include "compressor/zuvo_sad.h"

namespace {

// Adds to sum the block's rows 2k and 2k + 1 for k in [k0, k1) against the eight offsets from at
// (the reference at one of them), as 16-bit sums.  Lane 0 of each register holds block row 2k,
// lane 1 row 2k + 1; vmpsadbw sums four bytes at eight places, so two of them make a row of
// eight.  back: the 16 bytes from at would pass the row's end, so they are read from one byte
// before.
inline __m256i AddRowSums(__m256i sum, const __m256i rows[4], const uint8_t *at, ptrdiff_t pitch, bool back, int k0,
                          int k1) {
  const uint8_t *p = back ? at - 1 : at;
  for (int k = k0; k < k1; k++) {
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 2 * k * pitch));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + (2 * k + 1) * pitch));
    __m256i r = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
    if (back) r = _mm256_srli_si256(r, 1);
    // Low lane against bytes 0-3 and 4-7 (row 2k), high lane against bytes 8-11 and 12-15.
    sum = _mm256_add_epi16(sum, _mm256_mpsadbw_epu8(r, rows[k], 0x10));
    sum = _mm256_add_epi16(sum, _mm256_mpsadbw_epu8(r, rows[k], 0x3D));
  }
  return sum;
}

inline __m128i AddLanes(__m256i sum) {
  return _mm_add_epi16(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
}

constexpr int kMaxColumns = 64;

// Every sum of a row of offsets is taken, the smallest found with phminposuw; a row with a
// smaller one than the rows before it gives the best so far, its first offset in order with
// that sum.  After a best of 0 no row can do better.
void motion_search(const uint8_t *src, const uint8_t *block, uint32_t pitch, int x, int dxmin, int dxmax, int dymin,
                   int dymax, int *best_x, int *best_y) {
  const int nx = dxmax - dxmin + 1;
  if (nx < 8 || nx > kMaxColumns || pitch < 16) {  // narrow planes and wide ranges
    ZuvoMotionSearchWith<ZuvoBlockSadPlaneSse2>(src, block, pitch, x, dxmin, dxmax, dymin, dymax, best_x, best_y);
    return;
  }
  __m256i rows[4];
  for (int k = 0; k < 4; k++)
    rows[k] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 16 * k)));
  const int groups = (nx + 7) / 8;
  uint16_t sums[kMaxColumns];
  uint32_t best = 0x7FFFFFF;
  int bx = 0, by = 0;
  const int ny = dymax - dymin + 1;
  for (int iy = 0; iy < ny; iy++) {
    const int dy = iy <= dymax ? iy : dymin + (iy - dymax - 1);
    const uint8_t *row = block + (ptrdiff_t)dy * (ptrdiff_t)pitch;
    // The first four block rows' sums are a floor of the whole: a row of offsets all of whose
    // floors reach the best so far cannot give a smaller sum, and is passed over.
    __m256i part[kMaxColumns / 8];
    __m128i floors = _mm_set1_epi16(0x7FFF);
    for (int g = 0; g < groups; g++) {
      const int dx0 = g < groups - 1 ? dxmin + 8 * g : dxmax - 7;
      part[g] = AddRowSums(_mm256_setzero_si256(), rows, row + dx0, (ptrdiff_t)pitch, x + dx0 + 16 > (int)pitch, 0, 2);
      floors = _mm_min_epi16(floors, AddLanes(part[g]));
    }
    if (_mm_movemask_epi8(_mm_cmpgt_epi16(_mm_set1_epi16((int16_t)std::min<uint32_t>(best, 0x7FFF)), floors)) == 0)
      continue;
    __m128i least = _mm_set1_epi16(-1);
    for (int g = 0; g < groups; g++) {
      const int dx0 = g < groups - 1 ? dxmin + 8 * g : dxmax - 7;
      const __m128i s =
          AddLanes(AddRowSums(part[g], rows, row + dx0, (ptrdiff_t)pitch, x + dx0 + 16 > (int)pitch, 2, 4));
      _mm_storeu_si128(reinterpret_cast<__m128i *>(sums + (dx0 - dxmin)), s);
      least = _mm_min_epu16(least, s);
    }
    const uint32_t m = (uint32_t)_mm_cvtsi128_si32(_mm_minpos_epu16(least)) & 0xFFFF;
    if (m >= best) continue;
    best = m;
    by = dy;
    for (int ix = 0; ix < nx; ix++) {
      const int dx = ix <= dxmax ? ix : dxmin + (ix - dxmax - 1);
      if (sums[dx - dxmin] == m) {
        bx = dx;
        break;
      }
    }
    if (m == 0) break;
  }
  *best_x = bx;
  *best_y = by;
}

}  // namespace

extern "C" void ZuvoSadDspInitAvx2(ZuvoSadDsp *dsp) { dsp->motion_search = motion_search; }
