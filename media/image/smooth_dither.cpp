// The smooth dither.  Each source row is first expanded to 24 bits; three expanded rows are
// kept, and for the middle one the largest and smallest byte of every 3 x 3 neighbourhood
// come from a vertical pass over the three rows and a horizontal pass over neighbouring
// pixels, both plain byte loops that the compiler vectorises.  A pixel is then dithered when
// its neighbourhood is neither dark, nor flat (spread of at most 4), nor an edge (at least 16).
#include "media/image/smooth_dither.h"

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

void run(uint8_t *dst, const uint8_t *src, int32_t width, int32_t height, ptrdiff_t pitch,
         const uint8_t *palette, Expand expand) {
  if (width <= 0 || height <= 0) return;
  size_t row_bytes = size_t(width) * 3;
  if (width < 3 || height < 3) {
    for (int32_t y = 0; y < height; ++y) expand(dst + size_t(y) * row_bytes, src + y * pitch, width, palette);
    return;
  }
  // The first row and the last row are border rows, and the expanded rows are the output's.
  for (int32_t y = 0; y < height; ++y) expand(dst + size_t(y) * row_bytes, src + y * pitch, width, palette);
  std::vector<uint8_t> upper(row_bytes), middle(row_bytes), lower(row_bytes);  // rows y-1, y, y+1
  std::vector<uint8_t> column_max(row_bytes), column_min(row_bytes), high(row_bytes), low(row_bytes);
  std::memcpy(upper.data(), dst, row_bytes);
  std::memcpy(middle.data(), dst + row_bytes, row_bytes);
  int a = 7, b = 0;
  for (int32_t y = 1; y + 1 < height; ++y) {
    std::memcpy(lower.data(), dst + size_t(y + 1) * row_bytes, row_bytes);
    const uint8_t *u = upper.data(), *m = middle.data(), *l = lower.data();
    uint8_t *cmax = column_max.data(), *cmin = column_min.data();
    for (size_t i = 0; i < row_bytes; ++i) {
      cmax[i] = std::max(std::max(u[i], m[i]), l[i]);
      cmin[i] = std::min(std::min(u[i], m[i]), l[i]);
    }
    uint8_t *hi = high.data(), *lo = low.data();
    for (size_t i = 3; i + 3 < row_bytes; ++i) {
      hi[i] = std::max(std::max(cmax[i - 3], cmax[i]), cmax[i + 3]);
      lo[i] = std::min(std::min(cmin[i - 3], cmin[i]), cmin[i + 3]);
    }
    b = (b + 7) & 7;
    uint8_t *out = dst + size_t(y) * row_bytes;
    for (int32_t x = 1; x + 1 < width; ++x) {
      a = (a + 7) & 7;
      size_t i = size_t(x) * 3;
      if (hi[i] < 32 && hi[i + 1] < 32 && hi[i + 2] < 32) continue;
      int spread = (hi[i] - lo[i]) + (hi[i + 1] - lo[i + 1]) + (hi[i + 2] - lo[i + 2]);
      if (spread <= 4 || spread >= 16) continue;
      const uint8_t *table = kDither.value[kThreshold[a][b]];
      out[i] = table[out[i]], out[i + 1] = table[out[i + 1]], out[i + 2] = table[out[i + 2]];
    }
    std::swap(upper, middle);  // the unchanged row y becomes the next upper row
    std::swap(middle, lower);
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
