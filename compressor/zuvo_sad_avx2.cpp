/* AVX2 form of the motion search: each row of offsets summed with multiple sums of absolute
 * differences (vmpsadbw), sixteen offsets of one block row per instruction where the rows
 * allow 32-byte reads, else eight offsets of two block rows; a row whose sums over the first
 * half of the block already reach the best so far is left there. */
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

// The block's rows 2k and 2k + 1 in both lanes of rows[k].
inline void LoadRows(const uint8_t *src, __m256i rows[4]) {
  for (int k = 0; k < 4; k++)
    rows[k] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 16 * k)));
}

// The search order of a coordinate: 0 up to its maximum, then its minimum up to -1.
inline int InOrder(int i, int lo, int hi) { return i <= hi ? i : lo + (i - hi - 1); }

// The first column in order whose sum (sums by dx - dxmin) is m.
inline int FirstWith(const uint16_t *sums, int dxmin, int dxmax, uint32_t m) {
  for (int ix = 0; ix < dxmax - dxmin + 1; ix++) {
    const int dx = InOrder(ix, dxmin, dxmax);
    if (sums[dx - dxmin] == m) return dx;
  }
  return 0;  // m is one of the sums
}

// Every sum of a row of offsets is taken, the smallest found with phminposuw; a row with a
// smaller one than the rows before it gives the best so far, its first offset in order with
// that sum.  After a best of 0 no row can do better.  Groups of eight offsets, two block rows
// per instruction.
void search_by_groups(const uint8_t *src, const uint8_t *block, uint32_t pitch, int x, int dxmin, int dxmax, int dymin,
                      int dymax, int *best_x, int *best_y) {
  __m256i rows[4];
  LoadRows(src, rows);
  const int groups = (dxmax - dxmin + 8) / 8;
  uint16_t sums[kMaxColumns];
  uint32_t best = 0x7FFFFFF;
  int bx = 0, by = 0;
  const int ny = dymax - dymin + 1;
  for (int iy = 0; iy < ny; iy++) {
    const int dy = InOrder(iy, dymin, dymax);
    const uint8_t *row = block + (ptrdiff_t)dy * (ptrdiff_t)pitch;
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
    bx = FirstWith(sums, dxmin, dxmax, m);
    if (m == 0) break;
  }
  *best_x = bx;
  *best_y = by;
}

// Adds block rows i0 .. i1 - 1 to the sums of the 16 offsets of a pair of groups: a reference
// row's 32 bytes from at give offsets 0-7 in the low lane and 16-23 in the high one.
template <int i0, int i1>
inline __m256i AddPairRows(__m256i sum, const __m256i rows[4], const uint8_t *at, ptrdiff_t pitch) {
#pragma GCC unroll 8
  for (int i = i0; i < i1; i++) {
    const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at + i * pitch));
    // Block row i is bytes 0-7 (i even) or 8-15 of rows[i / 2]: its halves against the
    // reference from 0 and from 4 in both lanes.
    if (i % 2 == 0) {
      sum = _mm256_add_epi16(sum, _mm256_mpsadbw_epu8(r, rows[i / 2], 0x00));
      sum = _mm256_add_epi16(sum, _mm256_mpsadbw_epu8(r, rows[i / 2], 0x2D));
    } else {
      sum = _mm256_add_epi16(sum, _mm256_mpsadbw_epu8(r, rows[i / 2], 0x12));
      sum = _mm256_add_epi16(sum, _mm256_mpsadbw_epu8(r, rows[i / 2], 0x3F));
    }
  }
  return sum;
}

// As search_by_groups for 31 columns of offsets whose 32-byte reads stay inside the rows: two
// pairs of groups, from dxmin and from dxmin + 8, the last lane (dxmin + 31) left out.
void search_by_pairs(const uint8_t *src, const uint8_t *block, uint32_t pitch, int dxmin, int dxmax, int dymin,
                     int dymax, int *best_x, int *best_y) {
  __m256i rows[4];
  LoadRows(src, rows);
  const __m256i outside = _mm256_setr_epi16(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1);
  alignas(32) uint16_t sums[32];
  uint32_t best = 0xFFFF;
  int bx = 0, by = 0;
  const int ny = dymax - dymin + 1;
  for (int iy = 0; iy < ny; iy++) {
    const int dy = InOrder(iy, dymin, dymax);
    const uint8_t *at = block + (ptrdiff_t)dy * (ptrdiff_t)pitch + dxmin;
    __m256i a = AddPairRows<0, 4>(_mm256_setzero_si256(), rows, at, (ptrdiff_t)pitch);
    __m256i b = AddPairRows<0, 4>(_mm256_setzero_si256(), rows, at + 8, (ptrdiff_t)pitch);
    // Half a block's sums are a floor of the whole: a row none of whose floors is below the
    // best so far cannot give a smaller sum.
    const __m256i floors = _mm256_min_epu16(a, _mm256_or_si256(b, outside));
    const __m256i over = _mm256_subs_epu16(floors, _mm256_set1_epi16((int16_t)(best - 1)));
    const __m256i below = _mm256_cmpeq_epi16(over, _mm256_setzero_si256());
    if (_mm256_testz_si256(below, below)) continue;
    a = AddPairRows<4, 8>(a, rows, at, (ptrdiff_t)pitch);
    b = _mm256_or_si256(AddPairRows<4, 8>(b, rows, at + 8, (ptrdiff_t)pitch), outside);
    const __m256i least = _mm256_min_epu16(a, b);
    const uint32_t m = (uint32_t)_mm_cvtsi128_si32(_mm_minpos_epu16(
        _mm_min_epu16(_mm256_castsi256_si128(least), _mm256_extracti128_si256(least, 1)))) & 0xFFFF;
    if (m >= best) continue;
    best = m;
    by = dy;
    // Lanes of a: offsets 0-7 and 16-23 from dxmin; of b: 8-15 and 24-31.
    _mm256_store_si256(reinterpret_cast<__m256i *>(sums), _mm256_permute2x128_si256(a, b, 0x20));
    _mm256_store_si256(reinterpret_cast<__m256i *>(sums + 16), _mm256_permute2x128_si256(a, b, 0x31));
    bx = FirstWith(sums, dxmin, dxmax, m);
    if (m == 0) break;
  }
  *best_x = bx;
  *best_y = by;
}

void motion_search(const uint8_t *src, const uint8_t *block, uint32_t pitch, int x, int dxmin, int dxmax, int dymin,
                   int dymax, int *best_x, int *best_y) {
  const int nx = dxmax - dxmin + 1;
  if (nx < 8 || nx > kMaxColumns || pitch < 16) {  // narrow planes and wide ranges
    ZuvoMotionSearchWith<ZuvoBlockSadPlaneSse2>(src, block, pitch, x, dxmin, dxmax, dymin, dymax, best_x, best_y);
  } else if (nx == 31 && x + dxmin + 40 <= (int)pitch) {  // the reads of dxmin + 8 end by dxmin + 39
    search_by_pairs(src, block, pitch, dxmin, dxmax, dymin, dymax, best_x, best_y);
  } else {
    search_by_groups(src, block, pitch, x, dxmin, dxmax, dymin, dymax, best_x, best_y);
  }
}

// The block's two registers read once for the four blocks.
uint32_t quad_sad(const uint8_t *block, const uint8_t *four) {
  const __m256i b[2] = {_mm256_loadu_si256(reinterpret_cast<const __m256i *>(block)),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i *>(block + 32))};
  __m256i s = _mm256_setzero_si256();
  for (int k = 0; k < 8; k++)
    s = _mm256_add_epi64(s, _mm256_sad_epu8(b[k % 2], _mm256_loadu_si256(reinterpret_cast<const __m256i *>(four + 32 * k))));
  const __m128i t = _mm_add_epi64(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1));
  return (uint32_t)(_mm_cvtsi128_si32(t) + _mm_cvtsi128_si32(_mm_srli_si128(t, 8)));
}

}  // namespace

extern "C" void ZuvoSadDspInitAvx2(ZuvoSadDsp *dsp) {
  dsp->motion_search = motion_search;
  dsp->quad_sad = quad_sad;
}
