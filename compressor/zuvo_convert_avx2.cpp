/* AVX2 form of the pixel conversion: eight pixels of each row a register, one 32-bit lane
 * each (the sums stay below 2^28); the chroma from the column sums added in pairs. */
#include <immintrin.h>

#include "compressor/zuvo_convert.h"

namespace {

struct Channels {
  __m256i b, g, r, a;
};

inline Channels Split(const uint8_t *pixels) {
  const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(pixels));
  const __m256i byte = _mm256_set1_epi32(0xFF);
  return {_mm256_and_si256(w, byte), _mm256_and_si256(_mm256_srli_epi32(w, 8), byte),
          _mm256_and_si256(_mm256_srli_epi32(w, 16), byte), _mm256_srli_epi32(w, 24)};
}

inline __m256i Mul(__m256i v, int32_t k) { return _mm256_mullo_epi32(v, _mm256_set1_epi32(k)); }

inline __m256i Luma(const Channels &c) {
  const __m256i sum = _mm256_add_epi32(_mm256_add_epi32(Mul(c.r, 67371), Mul(c.g, 132120)),
                                       _mm256_add_epi32(Mul(c.b, 25690), _mm256_set1_epi32(131071)));
  return _mm256_add_epi32(_mm256_srli_epi32(sum, 18), _mm256_set1_epi32(16));
}

// sum / 2^20 rounded toward zero, as a signed division, then + 128.
inline __m256i Chroma(__m256i sum) {
  const __m256i toward_zero = _mm256_and_si256(_mm256_srai_epi32(sum, 31), _mm256_set1_epi32(0xFFFFF));
  return _mm256_add_epi32(_mm256_srai_epi32(_mm256_add_epi32(sum, toward_zero), 20), _mm256_set1_epi32(128));
}

// The low bytes of the eight lanes, in order, as the low 8 bytes.
inline __m128i Bytes(__m256i v) {
  v = _mm256_and_si256(v, _mm256_set1_epi32(0xFF));
  const __m256i b = _mm256_packus_epi16(_mm256_packus_epi32(v, v), _mm256_setzero_si256());
  return _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(b, _mm256_setr_epi32(0, 4, 1, 1, 1, 1, 1, 1)));
}

void pairs(const uint8_t *row0, const uint8_t *row1, uint32_t n, uint8_t *y0, uint8_t *y1, uint8_t *a0, uint8_t *a1,
           uint8_t *cr, uint8_t *cb) {
  uint32_t gx = 0;
  for (; gx + 4 <= n; gx += 4) {
    const Channels t = Split(row0 + 8 * gx), u = Split(row1 + 8 * gx);
    // Written in the portable form's order, so that one row given twice ends the same.
    _mm_storel_epi64(reinterpret_cast<__m128i *>(y0 + 2 * gx), Bytes(Luma(t)));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(y1 + 2 * gx), Bytes(Luma(u)));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(a0 + 2 * gx), Bytes(t.a));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(a1 + 2 * gx), Bytes(u.a));
    // Column sums of the two rows, then the pairs of columns: lanes 0, 1, 4, 5 of the pairwise
    // sums are the four squares in order.
    const __m256i order = _mm256_setr_epi32(0, 1, 4, 5, 0, 1, 4, 5);
    auto squares = [&](__m256i top, __m256i bottom) {
      const __m256i s = _mm256_add_epi32(top, bottom);
      return _mm256_permutevar8x32_epi32(_mm256_hadd_epi32(s, s), order);
    };
    const __m256i b4 = squares(t.b, u.b), g4 = squares(t.g, u.g), r4 = squares(t.r, u.r);
    const __m256i half = _mm256_set1_epi32(524287);
    const __m256i vr = _mm256_add_epi32(_mm256_sub_epi32(Mul(r4, 115081), _mm256_add_epi32(Mul(g4, 96468), Mul(b4, 18612))), half);
    const __m256i vb = _mm256_add_epi32(_mm256_sub_epi32(Mul(b4, 115081), _mm256_add_epi32(Mul(r4, 38797), Mul(g4, 76283))), half);
    const int32_t r = _mm_cvtsi128_si32(Bytes(Chroma(vr))), b = _mm_cvtsi128_si32(Bytes(Chroma(vb)));
    __builtin_memcpy(cr + gx, &r, 4);
    __builtin_memcpy(cb + gx, &b, 4);
  }
  for (; gx < n; gx++) {
    const uint8_t *const p[4] = {row0 + 8 * gx, row0 + 8 * gx + 4, row1 + 8 * gx, row1 + 8 * gx + 4};
    ZuvoConvertPair(p, y0, y1, a0, a1, 2 * gx, 2 * gx + 1, cr + gx, cb + gx);
  }
}

}  // namespace

extern "C" void ZuvoConvertDspInitAvx2(ZuvoConvertDsp *dsp) { dsp->pairs = pairs; }
