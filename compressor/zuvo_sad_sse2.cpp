/* SSE2 forms of the sums of absolute differences (psadbw). */
#include <emmintrin.h>
#include <string.h>

#include "compressor/zuvo_motion.h"
#include "compressor/zuvo_sad.h"

namespace {

// Loads 8 bytes into the low half and zeroes the high half, so a psadbw of two such loads has 0 in
// its high 64-bit sum.
inline __m128i load8(const uint8_t *p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)); }

uint32_t sad8(const uint8_t *a, const uint8_t *b) {
  // The row's sum sits in the low 16 bits of the low 64-bit half. The high half compares zeros
  // with zeros and is ignored.
  return (uint32_t)_mm_cvtsi128_si32(_mm_sad_epu8(load8(a), load8(b)));
}

uint32_t block_sad(const uint8_t *a, const uint8_t *b) {
  __m128i s = _mm_setzero_si128();
  for (int i = 0; i < 64; i += 16) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + i));
    __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + i));
    // Each psadbw yields two partial sums, one per 64-bit half, for bytes 0-7 and 8-15 of the
    // chunk. These are accumulated across the four 16-byte chunks.
    s = _mm_add_epi64(s, _mm_sad_epu8(x, y));
  }
  // Adding the low and high 64-bit halves gives the block total.
  return (uint32_t)(_mm_cvtsi128_si32(s) + _mm_cvtsi128_si32(_mm_srli_si128(s, 8)));
}

uint32_t block_sad_value(const uint8_t *block, uint8_t value) {
  // The cast keeps the byte's bit pattern, and psadbw reads it as unsigned.
  __m128i v = _mm_set1_epi8((char)value);
  __m128i s = _mm_setzero_si128();
  for (int i = 0; i < 64; i += 16) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(block + i));
    s = _mm_add_epi64(s, _mm_sad_epu8(x, v));
  }
  return (uint32_t)(_mm_cvtsi128_si32(s) + _mm_cvtsi128_si32(_mm_srli_si128(s, 8)));
}

// The block's four registers read once for the four blocks.
uint32_t quad_sad(const uint8_t *block, const uint8_t *four) {
  __m128i b[4], s = _mm_setzero_si128();
  for (int i = 0; i < 4; i++) b[i] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(block + 16 * i));
  for (int k = 0; k < 16; k++)
    s = _mm_add_epi64(s, _mm_sad_epu8(b[k % 4], _mm_loadu_si128(reinterpret_cast<const __m128i *>(four + 16 * k))));
  return (uint32_t)(_mm_cvtsi128_si32(s) + _mm_cvtsi128_si32(_mm_srli_si128(s, 8)));
}

// Each row of the block doubled by interleaving it with itself, against two rows of the area.
uint32_t doubled_sad(const uint8_t *block, const uint8_t *area) {
  __m128i s = _mm_setzero_si128();
  for (int r = 0; r < 8; r++) {
    // Unpacking the row with itself gives p0 p0 p1 p1 ... p7 p7, the row doubled across 16 bytes.
    const __m128i row = load8(block + 8 * r), doubled = _mm_unpacklo_epi8(row, row);
    const __m128i upper = _mm_loadu_si128(reinterpret_cast<const __m128i *>(area + 32 * r));
    const __m128i lower = _mm_loadu_si128(reinterpret_cast<const __m128i *>(area + 32 * r + 16));
    // Area rows 2r and 2r + 1 start at 32r and 32r + 16, and both are compared with the same
    // doubled row, which doubles it downward.
    s = _mm_add_epi64(s, _mm_add_epi64(_mm_sad_epu8(doubled, upper), _mm_sad_epu8(doubled, lower)));
  }
  return (uint32_t)(_mm_cvtsi128_si32(s) + _mm_cvtsi128_si32(_mm_srli_si128(s, 8)));
}

// A pair of rows in 16-bit lanes, a square's left pixels in the low bytes: with a <= b and
// c <= d from each row's pair, the two middle values are max(a, c) and min(b, d).
void halve(const uint8_t *plane, uint32_t pitch, uint8_t *out) {
  // Masking the low byte of each 16-bit lane keeps a square's left pixel, and shifting right by 8
  // keeps its right pixel.
  const __m128i low = _mm_set1_epi16(0xFF);
  // Each pass makes two output rows and stores them as one 16-byte write.
  for (int i = 0; i < 8; i += 2) {
    __m128i half[2];
    for (int k = 0; k < 2; k++) {
      const uint8_t *s = plane + (size_t)(2 * (i + k)) * pitch;
      const __m128i upper = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s));
      const __m128i lower = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + pitch));
      const __m128i a = _mm_and_si128(upper, low), b = _mm_srli_epi16(upper, 8);
      const __m128i c = _mm_and_si128(lower, low), d = _mm_srli_epi16(lower, 8);
      const __m128i second = _mm_max_epi16(_mm_min_epi16(a, b), _mm_min_epi16(c, d));
      // For example a = 10, b = 200, c = 20, d = 30: second = max(10, 20) = 20 and third =
      // min(200, 30) = 30, so (20 + 30) >> 1 = 25, the same as the portable form.
      const __m128i third = _mm_min_epi16(_mm_max_epi16(a, b), _mm_max_epi16(c, d));
      half[k] = _mm_srli_epi16(_mm_add_epi16(second, third), 1);
    }
    // Every value is at most 255, so the saturating pack never clips. half[0] becomes output row i
    // and half[1] row i + 1.
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8 * i), _mm_packus_epi16(half[0], half[1]));
  }
}

}  // namespace

uint32_t ZuvoBlockSadPlaneSse2(const uint8_t *a, const uint8_t *b, uint32_t pitch, uint32_t limit) {
  uint32_t s = 0;
  for (int r = 0; r < 8; r++) {
    // Matches the portable kernel, including returning the partial sum once the limit is passed
    // after a row.
    s += (uint32_t)_mm_cvtsi128_si32(_mm_sad_epu8(load8(a + 8 * r), load8(b + (size_t)pitch * r)));
    if (s > limit) break;
  }
  return s;
}

// Sets all eight entries of the table. The AVX2 setup afterwards replaces only the motion search
// and the four-block sum.
extern "C" void ZuvoSadDspInitSse2(ZuvoSadDsp *dsp) {
  dsp->sad8 = sad8;
  dsp->block_sad = block_sad;
  dsp->block_sad_value = block_sad_value;
  dsp->block_sad_plane = ZuvoBlockSadPlaneSse2;
  dsp->motion_search = ZuvoMotionSearchWith<ZuvoBlockSadPlaneSse2>;
  dsp->quad_sad = quad_sad;
  dsp->doubled_sad = doubled_sad;
  dsp->halve = halve;
}
