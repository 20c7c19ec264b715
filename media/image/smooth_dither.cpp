// The smooth dither.  Every source row is first expanded to 24 bits into the output; for each
// interior row the largest and smallest byte of every 3 x 3 neighbourhood come from a
// vertical pass over the three rows and a horizontal pass over neighbouring pixels, 16 bytes
// at a time with SSE2 (a part of every x86-64 processor).  A pixel is then dithered when
// its neighbourhood is neither dark, nor flat (spread of at most 4), nor an edge (at least 16).
#include "media/image/smooth_dither.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

const uint8_t kThreshold[8][8] = {
    {0, 11, 3, 14, 1, 12, 3, 15}, {8, 4, 11, 7, 8, 5, 11, 7}, {2, 13, 1, 12, 2, 14, 2, 13},
    {9, 6, 8, 5, 10, 6, 9, 5},    {0, 12, 3, 15, 0, 12, 3, 14}, {8, 4, 11, 7, 8, 4, 11, 7},
    {2, 14, 1, 13, 2, 14, 1, 13}, {10, 6, 9, 5, 10, 6, 9, 5}};

// dithered[t][v]: v to 4 bits with threshold t.
struct DitherTable {
  uint8_t value[16][256];
  DitherTable() {
    for (int t = 0; t < 16; ++t)
      for (int v = 0; v < 256; ++v) {
        int r = (v & ~15) + (t < (v & 15) ? 16 : 0);
        value[t][v] = uint8_t(r > 255 ? 255 : r);
      }
  }
};
const DitherTable kDither;

using Expand = void (*)(uint8_t *out, const uint8_t *in, int32_t width, const uint8_t *palette);

void expand24(uint8_t *out, const uint8_t *in, int32_t width, const uint8_t *) {
  std::memcpy(out, in, size_t(width) * 3);
}
void expand32(uint8_t *out, const uint8_t *in, int32_t width, const uint8_t *) {
  for (int32_t x = 0; x < width; ++x, out += 3, in += 4) out[0] = in[0], out[1] = in[1], out[2] = in[2];
}
void expand555(uint8_t *out, const uint8_t *in, int32_t width, const uint8_t *) {
  for (int32_t x = 0; x < width; ++x, out += 3, in += 2) {
    unsigned v = unsigned(in[0]) | (unsigned(in[1]) << 8);
    out[0] = uint8_t((v & 31) << 3), out[1] = uint8_t(((v >> 5) & 31) << 3), out[2] = uint8_t(((v >> 10) & 31) << 3);
  }
}
void expand8(uint8_t *out, const uint8_t *in, int32_t width, const uint8_t *palette) {
  for (int32_t x = 0; x < width; ++x, out += 3) {
    const uint8_t *p = palette + 3 * size_t(in[x]);
    out[0] = p[2], out[1] = p[1], out[2] = p[0];
  }
}

// Per byte of a row: the largest and smallest of the three rows above, at and below.
void column_extremes(const uint8_t *u, const uint8_t *m, const uint8_t *l, uint8_t *high, uint8_t *low, size_t n) {
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(u + i));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(m + i));
    __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(l + i));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(high + i), _mm_max_epu8(_mm_max_epu8(a, b), c));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(low + i), _mm_min_epu8(_mm_min_epu8(a, b), c));
  }
  for (; i < n; ++i) {
    high[i] = std::max(std::max(u[i], m[i]), l[i]);
    low[i] = std::min(std::min(u[i], m[i]), l[i]);
  }
}

// Per byte from 3 to n - 4: the largest of the column maxima of the pixel and its left and
// right neighbours (3 bytes away), and the spread (largest - smallest) of the same.
void window_extremes(const uint8_t *cmax, const uint8_t *cmin, uint8_t *high, uint8_t *spread, size_t n) {
  size_t i = 3;
  for (; i + 16 + 3 <= n; i += 16) {
    __m128i h = _mm_max_epu8(_mm_max_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(cmax + i - 3)),
                                          _mm_loadu_si128(reinterpret_cast<const __m128i *>(cmax + i))),
                             _mm_loadu_si128(reinterpret_cast<const __m128i *>(cmax + i + 3)));
    __m128i l = _mm_min_epu8(_mm_min_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(cmin + i - 3)),
                                          _mm_loadu_si128(reinterpret_cast<const __m128i *>(cmin + i))),
                             _mm_loadu_si128(reinterpret_cast<const __m128i *>(cmin + i + 3)));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(high + i), h);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(spread + i), _mm_subs_epu8(h, l));
  }
  for (; i + 3 < n; ++i) {
    uint8_t h = std::max(std::max(cmax[i - 3], cmax[i]), cmax[i + 3]);
    uint8_t l = std::min(std::min(cmin[i - 3], cmin[i]), cmin[i + 3]);
    high[i] = h;
    spread[i] = uint8_t(h - l);
  }
}

void run(uint8_t *dst, const uint8_t *src, int32_t width, int32_t height, ptrdiff_t pitch,
         const uint8_t *palette, Expand expand) {
  if (width <= 0 || height <= 0) return;
  size_t row_bytes = size_t(width) * 3;
  // Every row is expanded into the output first: the border and the pixels left alone are done.
  for (int32_t y = 0; y < height; ++y) expand(dst + size_t(y) * row_bytes, src + y * pitch, width, palette);
  if (width < 3 || height < 3) return;
  // The undithered copies of the rows above and at the one being dithered.
  std::vector<uint8_t> upper(dst, dst + row_bytes), middle(row_bytes);
  std::vector<uint8_t> column_max(row_bytes), column_min(row_bytes), high(row_bytes), spread(row_bytes);
  int a = 7, b = 0;
  for (int32_t y = 1; y + 1 < height; ++y) {
    uint8_t *out = dst + size_t(y) * row_bytes;
    std::memcpy(middle.data(), out, row_bytes);
    column_extremes(upper.data(), middle.data(), out + row_bytes, column_max.data(), column_min.data(), row_bytes);
    window_extremes(column_max.data(), column_min.data(), high.data(), spread.data(), row_bytes);
    b = (b + 7) & 7;
    const uint8_t *hi = high.data(), *sp = spread.data();
    for (int32_t x = 1; x + 1 < width; ++x) {
      a = (a + 7) & 7;
      size_t i = size_t(x) * 3;
      if ((hi[i] | hi[i + 1] | hi[i + 2]) < 32) continue;  // dark: every channel below 32
      int s = sp[i] + sp[i + 1] + sp[i + 2];
      if (s <= 4 || s >= 16) continue;
      const uint8_t *table = kDither.value[kThreshold[a][b]];
      out[i] = table[out[i]], out[i + 1] = table[out[i + 1]], out[i + 2] = table[out[i + 2]];
    }
    std::swap(upper, middle);
  }
}

}  // namespace

void SmoothDither24(uint8_t *dst, const uint8_t *src, int32_t width, int32_t height, ptrdiff_t pitch) {
  run(dst, src, width, height, pitch, nullptr, expand24);
}
void SmoothDither32(uint8_t *dst, const uint8_t *src, int32_t width, int32_t height, ptrdiff_t pitch) {
  run(dst, src, width, height, pitch, nullptr, expand32);
}
void SmoothDither555(uint8_t *dst, const uint8_t *src, int32_t width, int32_t height, ptrdiff_t pitch) {
  run(dst, src, width, height, pitch, nullptr, expand555);
}
void SmoothDither8(uint8_t *dst, const uint8_t *src, int32_t width, int32_t height, ptrdiff_t pitch,
                   const uint8_t *palette) {
  run(dst, src, width, height, pitch, palette, expand8);
}
