/* AVX2 forms of run coding: the run cache's set-up of the SSE2 form 32 starts a register, the
 * cut's walk two runs a step over tables made 32 starts at a time, the scan choice, two scans
 * at a time, one in each half of the registers, their values gathered from the block's four
 * rows of 16 with byte shuffles (and so the values of the scan chosen), the sort of 64 values
 * through a bitonic network, the floor under a block's cuts with its eight weightings in the
 * lanes, and the two-colour pair with every split's pair and cost in the lanes. */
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

// For scan s, output bytes 32h .. 32h + 31 and the block's bytes 16j .. 16j + 15: the shuffle
// that picks the output bytes lying there (others 0), both halves of the register alike.
struct ScanOrderShuffles {
  alignas(32) uint8_t index[16][2][4][32];
  ScanOrderShuffles() {
    for (int s = 0; s < 16; s++)
      for (int h = 0; h < 2; h++)
        for (int j = 0; j < 4; j++)
          for (int i = 0; i < 32; i++) {
            const uint8_t at = ZuvoRunScan[s][32 * h + i];
            index[s][h][j][i] = at / 16 == j ? (uint8_t)(at % 16) : 0x80;
          }
  }
};

inline __m256i Load(const uint8_t *p) { return _mm256_load_si256(reinterpret_cast<const __m256i *>(p)); }

// The values in scan order, 32 a register, each from the block's four rows of 16; stored as
// whole registers, which the cache's set-up reads back.
void in_scan(const uint8_t *block, int scan, uint8_t *v) {
  static const ScanOrderShuffles shuffles;
  __m256i rows[4];
  for (int j = 0; j < 4; j++)
    rows[j] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(block + 16 * j)));
  for (int h = 0; h < 2; h++) {
    const auto &idx = shuffles.index[scan][h];
    const __m256i x = _mm256_or_si256(
        _mm256_or_si256(_mm256_shuffle_epi8(rows[0], Load(idx[0])), _mm256_shuffle_epi8(rows[1], Load(idx[1]))),
        _mm256_or_si256(_mm256_shuffle_epi8(rows[2], Load(idx[2])), _mm256_shuffle_epi8(rows[3], Load(idx[3]))));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(v + 32 * h), x);
  }
}

int best_scan(const uint8_t *block) {
  static const ScanShuffles shuffles;
  __m256i rows[4];
  for (int j = 0; j < 4; j++)
    rows[j] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(block + 16 * j)));
  const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi8(1);
  // The least of the scans' keys, score less 1 times 16 plus the scan: the first of the least
  // scores.  The scores stay below 2^16, so the keys fit the low half of each 64-bit sum.
  __m256i least = _mm256_set1_epi32(-1);
#pragma GCC unroll 8
  for (int g = 0; g < 8; g++) {
    // The score less 1: each step's size, plus 1 for every step that is not 0 (counted in
    // bytes, at most 4 each, and summed once).  A step from the value before the first is 0.
    __m256i total = zero, steps = zero, before = zero;
#pragma GCC unroll 4
    for (int c = 0; c < 4; c++) {
      const auto &idx = shuffles.index[g][c];
      const __m256i v = _mm256_or_si256(
          _mm256_or_si256(_mm256_shuffle_epi8(rows[0], Load(idx[0])), _mm256_shuffle_epi8(rows[1], Load(idx[1]))),
          _mm256_or_si256(_mm256_shuffle_epi8(rows[2], Load(idx[2])), _mm256_shuffle_epi8(rows[3], Load(idx[3]))));
      const __m256i previous = _mm256_alignr_epi8(v, c ? before : _mm256_slli_si256(v, 15), 15);
      const __m256i step = _mm256_sub_epi8(_mm256_max_epu8(v, previous), _mm256_min_epu8(v, previous));
      total = _mm256_add_epi64(total, _mm256_sad_epu8(step, zero));
      steps = _mm256_add_epi8(steps, _mm256_min_epu8(step, one));
      before = v;
    }
    total = _mm256_add_epi64(total, _mm256_sad_epu8(steps, zero));
    // Scan 2g in the low half, 2g + 1 in the high half, each summed over its two 64-bit lanes.
    total = _mm256_add_epi64(total, _mm256_shuffle_epi32(total, 0x4E));
    const __m256i key = _mm256_or_si256(_mm256_slli_epi64(total, 4), _mm256_setr_epi64x(2 * g, 2 * g, 2 * g + 1, 2 * g + 1));
    least = _mm256_min_epu32(least, key);
  }
  const __m128i x = _mm_min_epu32(_mm256_castsi256_si128(least), _mm256_extracti128_si256(least, 1));
  return _mm_cvtsi128_si32(x) & 15;
}

// The run cache's set-up of the SSE2 form 32 starts a register (Lanes of RunsFrom).
struct Lanes32 {
  using Bytes = __m256i;
  static constexpr int kStarts = 32;
  static Bytes Load(const uint8_t *p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)); }
  static void Store(uint8_t *p, Bytes x) { _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), x); }
  static Bytes Fill(int x) { return _mm256_set1_epi8((char)x); }
  static Bytes Min(Bytes a, Bytes b) { return _mm256_min_epu8(a, b); }
  static Bytes Max(Bytes a, Bytes b) { return _mm256_max_epu8(a, b); }
  static Bytes Sub(Bytes a, Bytes b) { return _mm256_sub_epi8(a, b); }
  static Bytes Or(Bytes a, Bytes b) { return _mm256_or_si256(a, b); }
  static Bytes Gap(Bytes lo, Bytes hi, Bytes x) {
    return _mm256_or_si256(_mm256_subs_epu8(lo, x), _mm256_subs_epu8(x, hi));
  }
  static Bytes FlooredMean(Bytes a, Bytes b) {
    return _mm256_sub_epi8(_mm256_avg_epu8(a, b), _mm256_and_si256(_mm256_xor_si256(a, b), _mm256_set1_epi8(1)));
  }
  // The runs' distortions, 16-bit, starts in order: 0-15 and 16-31.
  struct Sums {
    __m256i low = _mm256_setzero_si256(), high = _mm256_setzero_si256();
    void Add(Bytes gap) {
      low = _mm256_add_epi16(low, _mm256_cvtepu8_epi16(_mm256_castsi256_si128(gap)));
      high = _mm256_add_epi16(high, _mm256_cvtepu8_epi16(_mm256_extracti128_si256(gap, 1)));
    }
  };
  static void StoreWords(ZuvoRunCache *cache, int p0, int n, const Sums &d, Bytes median, Bytes less) {
    // The median and the spread less 1 of each start as one 16-bit word, starts in order; the
    // unpacks work in halves of 8 starts, which the lane swaps put back in order.
    auto pairs = [](__m128i m, __m128i l) {
      return _mm256_or_si256(_mm256_cvtepu8_epi16(m), _mm256_slli_epi16(_mm256_cvtepu8_epi16(l), 8));
    };
    const __m256i ml[2] = {pairs(_mm256_castsi256_si128(median), _mm256_castsi256_si128(less)),
                           pairs(_mm256_extracti128_si256(median, 1), _mm256_extracti128_si256(less, 1))};
    const __m256i sums[2] = {d.low, d.high};
    for (int h = 0; h < 2; h++) {
      const __m256i lo = _mm256_unpacklo_epi16(sums[h], ml[h]), hi = _mm256_unpackhi_epi16(sums[h], ml[h]);
      __m256i *to = reinterpret_cast<__m256i *>(cache->run[n - 1] + p0 + 16 * h);
      _mm256_storeu_si256(to, _mm256_permute2x128_si256(lo, hi, 0x20));
      _mm256_storeu_si256(to + 1, _mm256_permute2x128_si256(lo, hi, 0x31));
    }
  }
  static Bytes Full(int p0, int n) {
    const __m256i lane = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                                          21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
    return n == 16 ? _mm256_set1_epi8(-1) : _mm256_cmpgt_epi8(lane, _mm256_set1_epi8((char)(63 - p0 - n)));
  }
};

// Bytes of a 64-byte table at the indices 0..63 of idx: each index picks within every quarter
// of the table, its quarter decides which.
inline __m256i Lookup64(const __m256i quarter[4], __m256i idx) {
  __m256i r = _mm256_shuffle_epi8(quarter[0], idx);
  for (int k = 1; k < 4; k++) {
    const __m256i beyond = _mm256_cmpgt_epi8(idx, _mm256_set1_epi8((char)(16 * k - 1)));
    r = _mm256_blendv_epi8(r, _mm256_shuffle_epi8(quarter[k], idx), beyond);
  }
  return r;
}

// The walk's tables for a threshold: the run lengths of the SSE2 form, 32 starts at a time;
// pair[p], the length of the run from p with that of the run after it (none where the first
// reaches the end); word[p], the place of the run from p in the cache's words, and word[64]
// that of a run of one value (distortion 0), which the last run's follower reads.
struct Walk {
  alignas(32) uint8_t length[64];
  alignas(32) uint8_t pair[64];
  alignas(32) uint16_t word[64 + 16];
};

// Each start's run length for the thresholds t[0 .. kCuts): 16 less the count of its spreads
// above each, at most the values left; len[c][h] holds starts 32h .. 32h + 31.  The spreads are
// read once for every threshold and compared signed, with their top bits turned.
template <int kCuts>
inline void Lengths(const ZuvoRunCache *cache, const int *threshold, __m256i len[][2]) {
  const __m256i left = _mm256_setr_epi8(16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 15, 14,
                                        13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
  const __m256i top = _mm256_set1_epi8(-128);
  __m256i t[kCuts];
  for (int c = 0; c < kCuts; c++) t[c] = _mm256_set1_epi8((char)(threshold[c] ^ 128));
  for (int h = 0; h < 2; h++) {
    __m256i count[kCuts];
    for (int c = 0; c < kCuts; c++) count[c] = _mm256_set1_epi8(16);
#pragma GCC unroll 16
    for (int k = 1; k < 16; k++) {
      const __m256i s = _mm256_xor_si256(
          _mm256_loadu_si256(reinterpret_cast<const __m256i *>(cache->spread[k] + 32 * h)), top);
      for (int c = 0; c < kCuts; c++) count[c] = _mm256_add_epi8(count[c], _mm256_cmpgt_epi8(s, t[c]));
    }
    for (int c = 0; c < kCuts; c++) len[c][h] = h ? _mm256_min_epu8(count[c], left) : count[c];
  }
}

// The walk's tables from the run lengths.
inline void Tables(const __m256i len[2], Walk *w) {
  const __m256i lane = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                        22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
  for (int h = 0; h < 2; h++) {
    _mm256_store_si256(reinterpret_cast<__m256i *>(w->length + 32 * h), len[h]);
    // (len - 1) * 64 + p, 16 starts at a time.
    const __m128i l8[2] = {_mm256_castsi256_si128(len[h]), _mm256_extracti128_si256(len[h], 1)};
    for (int i = 0; i < 2; i++) {
      const __m256i l16 = _mm256_cvtepu8_epi16(l8[i]);
      const __m256i p16 = _mm256_add_epi16(_mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                                           _mm256_set1_epi16((short)(32 * h + 16 * i)));
      _mm256_store_si256(reinterpret_cast<__m256i *>(w->word + 32 * h + 16 * i),
                         _mm256_add_epi16(_mm256_slli_epi16(l16, 6), _mm256_sub_epi16(p16, _mm256_set1_epi16(64))));
    }
  }
  w->word[64] = 0;
  const __m256i quarter[4] = {_mm256_permute2x128_si256(len[0], len[0], 0x00),
                              _mm256_permute2x128_si256(len[0], len[0], 0x11),
                              _mm256_permute2x128_si256(len[1], len[1], 0x00),
                              _mm256_permute2x128_si256(len[1], len[1], 0x11)};
  const __m256i end = _mm256_set1_epi8(64);
  for (int h = 0; h < 2; h++) {
    const __m256i after = _mm256_add_epi8(_mm256_add_epi8(lane, _mm256_set1_epi8((char)(32 * h))), len[h]);
    const __m256i more = _mm256_andnot_si256(_mm256_cmpeq_epi8(after, end), Lookup64(quarter, after));
    _mm256_store_si256(reinterpret_cast<__m256i *>(w->pair + 32 * h), _mm256_add_epi8(len[h], more));
  }
}

// A cut walked two runs a step from p.  Each run's word is added whole into sum: the runs'
// distortions (at most 64 x 255 in all) fill its low 16 bits and never carry out of them.  Each
// run writes its word's median and spread less 1 over the 16 places from its start (two bytes a
// place), the next run over the rest: every place ends with its own run's, so the values and the
// equal neighbours come from the medians, and the next threshold from the least spread.
__attribute__((always_inline)) inline void WalkStep(const Walk &w, const uint32_t *words, uint8_t *marks, size_t &p,
                                                    uint32_t &sum) {
  const size_t q = p + w.length[p];
  const uint32_t *a = words + w.word[p], *b = words + w.word[q];
  sum += *a + *b;
  // The high halves straight from the words, broadcast.
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(marks + 2 * p),
                      _mm256_broadcastw_epi16(_mm_loadu_si16(reinterpret_cast<const uint8_t *>(a) + 2)));
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(marks + 2 * q),
                      _mm256_broadcastw_epi16(_mm_loadu_si16(reinterpret_cast<const uint8_t *>(b) + 2)));
  p += w.pair[p];
}

// The values of a walked cut (when out is not null) and its equal neighbours from its marks;
// returns the next threshold.
inline int FinishCut(const uint8_t *marks, uint8_t *out, uint64_t *same) {
  // Medians to the low half of each register, spreads to the high half.
  const __m256i split = _mm256_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15, 0, 2, 4, 6, 8, 10, 12,
                                         14, 1, 3, 5, 7, 9, 11, 13, 15);
  auto part = [&](int k) { return _mm256_permute4x64_epi64(_mm256_shuffle_epi8(Load(marks + 32 * k), split), 0xD8); };
  const __m256i p0 = part(0), p1 = part(1), p2 = part(2), p3 = part(3);
  const __m256i m0 = _mm256_permute2x128_si256(p0, p1, 0x20);
  const __m256i m1 = _mm256_permute2x128_si256(p2, p3, 0x20);
  if (out) {
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), m0);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 32), m1);
  }
  // Each median against the next one, shifted in the registers (a 0 after the last, not counted).
  const __m256i after0 = _mm256_alignr_epi8(_mm256_permute2x128_si256(m0, m1, 0x21), m0, 1);
  const __m256i after1 = _mm256_alignr_epi8(_mm256_permute2x128_si256(m1, m1, 0x81), m1, 1);
  const uint32_t e0 = (uint32_t)_mm256_movemask_epi8(_mm256_cmpeq_epi8(m0, after0));
  const uint32_t e1 = (uint32_t)_mm256_movemask_epi8(_mm256_cmpeq_epi8(m1, after1));
  *same = ((uint64_t)e1 << 32 | e0) & ~(1ull << 63);
  __m256i least = _mm256_min_epu8(_mm256_permute2x128_si256(p0, p1, 0x31), _mm256_permute2x128_si256(p2, p3, 0x31));
  __m128i x = _mm_min_epu8(_mm256_castsi256_si128(least), _mm256_extracti128_si256(least, 1));
  x = _mm_min_epu8(x, _mm_srli_si128(x, 8));
  x = _mm_min_epu8(x, _mm_srli_si128(x, 4));
  x = _mm_min_epu8(x, _mm_srli_si128(x, 2));
  x = _mm_min_epu8(x, _mm_srli_si128(x, 1));
  return (_mm_cvtsi128_si32(x) & 255) + 1;
}

int cut(const ZuvoRunCache *cache, int threshold, uint8_t *out, uint32_t *distortion, uint64_t *same) {
  __m256i len[1][2];
  Lengths<1>(cache, &threshold, len);
  Walk w;
  Tables(len[0], &w);
  alignas(32) uint8_t marks[2 * 64 + 32];
  uint32_t sum = 0;
  for (size_t p = 0; p < 64;) WalkStep(w, cache->run[0], marks, p, sum);
  *distortion = sum & 0xFFFF;
  return FinishCut(marks, out, same);
}

// Two cuts with their walks side by side, so that the steps of one wait less on their reads.
void cut2(const ZuvoRunCache *cache, const int threshold[2], uint8_t *out, uint32_t distortion[2], uint64_t same[2],
          int next[2]) {
  __m256i len[2][2];
  Lengths<2>(cache, threshold, len);
  Walk w[2];
  Tables(len[0], &w[0]);
  Tables(len[1], &w[1]);
  alignas(32) uint8_t marks[2][2 * 64 + 32];
  const uint32_t *words = cache->run[0];
  uint32_t d0 = 0, d1 = 0;
  size_t p0 = 0, p1 = 0;
  while (p0 < 64 && p1 < 64) {
    WalkStep(w[0], words, marks[0], p0, d0);
    WalkStep(w[1], words, marks[1], p1, d1);
  }
  while (p0 < 64) WalkStep(w[0], words, marks[0], p0, d0);
  while (p1 < 64) WalkStep(w[1], words, marks[1], p1, d1);
  distortion[0] = d0 & 0xFFFF;
  distortion[1] = d1 & 0xFFFF;
  next[0] = FinishCut(marks[0], out, &same[0]);
  next[1] = FinishCut(marks[1], out ? out + 64 : nullptr, &same[1]);
}

// The bitonic sorting network over 64 bytes held in two registers (values 0-31 and 32-63):
// stage t of block size k and distance j sets element i to the smaller of it and element
// i ^ j when (i < i ^ j) == ((i & k) == 0), else to the larger.
struct SortNetwork {
  alignas(32) uint8_t partner[4][32];    // the in-lane shuffles for j = 1, 2, 4, 8
  alignas(32) uint8_t keep_larger[21][64];  // per stage, 0xFF where element i takes the larger
  SortNetwork() {
    for (int s = 0; s < 4; s++)
      for (int i = 0; i < 32; i++) partner[s][i] = (uint8_t)((i % 16) ^ (1 << s));
    int t = 0;
    for (int k = 2; k <= 64; k *= 2)
      for (int j = k / 2; j >= 1; j /= 2, t++)
        for (int i = 0; i < 64; i++) keep_larger[t][i] = (i < (i ^ j)) == ((i & k) == 0) ? 0 : 0xFF;
  }
};

void sort64(uint8_t *bytes) {
  static const SortNetwork network;
  __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(bytes));
  __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(bytes + 32));
  int t = 0;
#pragma GCC unroll 8
  for (int k = 2; k <= 64; k *= 2)
#pragma GCC unroll 8
    for (int j = k / 2; j >= 1; j /= 2, t++) {
      if (j == 32) {  // the last merge: the smaller of each pair below, the larger above
        const __m256i low = _mm256_min_epu8(a, b);
        b = _mm256_max_epu8(a, b);
        a = low;
        continue;
      }
      __m256i pa, pb;
      if (j == 16) {
        pa = _mm256_permute2x128_si256(a, a, 0x01);
        pb = _mm256_permute2x128_si256(b, b, 0x01);
      } else {
        const __m256i partner = Load(network.partner[__builtin_ctz(j)]);
        pa = _mm256_shuffle_epi8(a, partner);
        pb = _mm256_shuffle_epi8(b, partner);
      }
      a = _mm256_blendv_epi8(_mm256_min_epu8(a, pa), _mm256_max_epu8(a, pa), Load(network.keep_larger[t]));
      b = _mm256_blendv_epi8(_mm256_min_epu8(b, pb), _mm256_max_epu8(b, pb), Load(network.keep_larger[t] + 32));
    }
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(bytes), a);
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(bytes + 32), b);
}

// Eight floats in one register, for the floor's path.
struct Lanes8 {
  __m256 v;
  static Lanes8 Load(const float *p) { return {_mm256_loadu_ps(p)}; }
  static Lanes8 Broadcast(const float *p) { return {_mm256_broadcast_ss(p)}; }
  static Lanes8 Zero() { return {_mm256_setzero_ps()}; }
  friend Lanes8 operator+(Lanes8 a, Lanes8 b) { return {_mm256_add_ps(a.v, b.v)}; }
  friend Lanes8 Min(Lanes8 a, Lanes8 b) { return {_mm256_min_ps(a.v, b.v)}; }
  void Store(float *p) const { _mm256_storeu_ps(p, v); }
  // The distortions of the eight runs' words from p as floats.
  static void Distortions(const uint32_t *words, float *out) {
    const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(words));
    _mm256_store_ps(out, _mm256_cvtepi32_ps(_mm256_and_si256(w, _mm256_set1_epi32(0xFFFF))));
  }
};

// The two-colour search with every split's pair and cost found at once, eight halves m a
// register, the splits 2m and 2m + 1 of the portable form side by side; only the walk that
// leaves out a split whose pair is the last split's is taken one split at a time, and the
// first of the smallest costs is found in the registers.
int two_colour(const uint8_t *s, int *low_out, int *high_out) {
  if (s[0] == s[63]) return 0;
  alignas(32) uint32_t sums[65 + 7];
  sums[0] = 0;
  for (int k = 0; k < 64; k++) sums[k + 1] = sums[k] + s[k];
  const __m256i all = _mm256_set1_epi32((int)sums[64]);
  auto bytes = [&](int at) {
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(s + at)));
  };
  auto words = [&](int at) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(sums + at)); };
  const __m256i evens = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
  alignas(32) uint32_t cost[64], key[64];
  for (int g = 0; g < 4; g++) {
    const int m = 8 * g;
    const __m256i s0 = bytes(m), s1 = bytes(m + 1), s31 = bytes(m + 31), s32 = bytes(m + 32);
    // sums[2m] and sums[2m + 1] for the eight m.
    const __m256i a = _mm256_permutevar8x32_epi32(words(2 * m), evens),
                  b = _mm256_permutevar8x32_epi32(words(2 * m + 8), evens);
    const __m256i even_sums = _mm256_permute2x128_si256(a, b, 0x20), odd_sums = _mm256_permute2x128_si256(a, b, 0x31);
    const __m256i outer = _mm256_add_epi32(words(m + 1), words(m + 32));
    const __m256i low_even = s0, high_even = _mm256_srli_epi32(_mm256_add_epi32(s31, s32), 1);
    const __m256i cost_even = _mm256_add_epi32(
        _mm256_add_epi32(_mm256_slli_epi32(low_even, 1), _mm256_slli_epi32(_mm256_sub_epi32(even_sums, outer), 1)), all);
    const __m256i low_odd = _mm256_srli_epi32(_mm256_add_epi32(s0, s1), 1), high_odd = s32;
    const __m256i cost_odd = _mm256_add_epi32(
        _mm256_add_epi32(_mm256_add_epi32(low_odd, high_odd),
                         _mm256_slli_epi32(_mm256_sub_epi32(odd_sums, _mm256_add_epi32(words(m + 1), words(m + 33))), 1)),
        all);
    const __m256i key_even = _mm256_or_si256(_mm256_slli_epi32(low_even, 8), high_even);
    const __m256i key_odd = _mm256_or_si256(_mm256_slli_epi32(low_odd, 8), high_odd);
    // Splits 2m and 2m + 1 in turn.
    auto store = [&](uint32_t *to, __m256i e, __m256i o) {
      const __m256i lo = _mm256_unpacklo_epi32(e, o), hi = _mm256_unpackhi_epi32(e, o);
      _mm256_store_si256(reinterpret_cast<__m256i *>(to + 2 * m), _mm256_permute2x128_si256(lo, hi, 0x20));
      _mm256_store_si256(reinterpret_cast<__m256i *>(to + 2 * m + 8), _mm256_permute2x128_si256(lo, hi, 0x31));
    };
    store(cost, cost_even, cost_odd);
    store(key, key_even, key_odd);
  }
  // Bit i: s[i] and s[i - 1] differ, a split.  The walk over them in order keeps those whose
  // pair is not the last split's.
  const __m256i lower = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s)),
                upper = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + 31));
  const uint32_t equal_low =
      (uint32_t)_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + 1)), lower));
  const uint32_t equal_high =
      (uint32_t)_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + 32)), upper));
  const uint64_t splits = (uint64_t)~equal_low << 1 | (uint64_t)~equal_high << 32;
  uint64_t fresh = 0;
  uint32_t last = ~0u;
  for (uint64_t left = splits; left; left &= left - 1) {
    const int i = __builtin_ctzll(left);
    fresh |= (uint64_t)(key[i] != last) << i;
    last = key[i];
  }
  // The first of the smallest costs among them.
  __m256i least = _mm256_set1_epi32(-1), c[8];
  for (int r = 0; r < 8; r++) {
    const __m256i bits = _mm256_set1_epi32((int)(uint8_t)(fresh >> (8 * r)));
    const __m256i lane = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    const __m256i keep = _mm256_cmpeq_epi32(_mm256_and_si256(bits, lane), lane);
    c[r] = _mm256_or_si256(_mm256_load_si256(reinterpret_cast<const __m256i *>(cost + 8 * r)),
                           _mm256_andnot_si256(keep, _mm256_set1_epi32(-1)));
    least = _mm256_min_epu32(least, c[r]);
  }
  least = _mm256_min_epu32(least, _mm256_permute2x128_si256(least, least, 0x01));
  least = _mm256_min_epu32(least, _mm256_shuffle_epi32(least, 0x4E));
  least = _mm256_min_epu32(least, _mm256_shuffle_epi32(least, 0xB1));
  int at = 0;
  for (int r = 0; r < 8; r++) {
    const unsigned hits = (unsigned)_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(c[r], least)));
    if (hits) {
      at = 8 * r + __builtin_ctz(hits);
      break;
    }
  }
  *low_out = (int)(key[at] >> 8);
  *high_out = (int)(key[at] & 255);
  return 1;
}

}  // namespace

extern "C" void ZuvoRunDspInitAvx2(ZuvoRunDsp *dsp) {
  dsp->init = RunCacheSetUp<Lanes32>;
  dsp->cut = cut;
  dsp->cut2 = cut2;
  dsp->best_scan = best_scan;
  dsp->in_scan = in_scan;
  dsp->sort64 = sort64;
  dsp->piece_floor = ZuvoPieceFloor<Lanes8>;
  dsp->two_colour = two_colour;
}
