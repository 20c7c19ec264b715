// A test-side model of the colour conversion formulas: the portable (table) arithmetic and
// the SIMD arithmetic, written from the formulas themselves rather than from the tables.
#ifndef ZUVO_TESTS_DISPLAY_CONVERT_MODEL_H
#define ZUVO_TESTS_DISPLAY_CONVERT_MODEL_H

#include <stdint.h>

#include <algorithm>
#include <cstring>

namespace model {

inline int trunc_div(int64_t n) { return int(n / 32768); }
inline int clamp255(int v) { return std::clamp(v, 0, 255); }
inline int ramp(int y) { return y <= 16 ? 0 : y >= 235 ? 255 : (38329 * (y - 16)) / 32768; }
inline int luma_x86(int y) { return trunc_div(38146LL * y - 593953); }
inline int luma_simd(int y) { return ((std::max(y - 16, 0) * 4) * 0x4A85) >> 16; }

struct RGB {
  int r, g, b;
};

// simd: the SIMD luma; l16: the 16-bit types' portable luma (the grey ramp).
inline RGB colour(int y, int u, int v, bool simd, bool l16) {
  const int l = simd ? luma_simd(y) : l16 ? ramp(y) : luma_x86(y);
  const int rv = trunc_div(52291LL * (v - 128)), gv = trunc_div(26656LL * (128 - v));
  const int gu = trunc_div(12827LL * (128 - u)), bu = trunc_div(66120LL * (u - 128));
  return {clamp255(l + rv), clamp255(l + gv + gu), clamp255(l + bu)};
}

struct Fields {
  int bd, bp, gd, gp, rd, rp;
};
inline Fields fields_of(int type) {
  switch (type) {
    case 7: return {4, 0, 4, 4, 4, 8};
    case 8:
    case 9: return {3, 0, 3, 5, 3, 10};
    case 10: return {3, 0, 2, 5, 3, 11};
    case 11: return {3, 0, 3, 5, 2, 10};
    default: return {4, 0, 2, 4, 2, 10};  // 12
  }
}

// kind: 0 the plain 16-bit family, 4444, 5551.
inline uint32_t pixel16(int type, int kind, int y, int u, int v, int a, bool grey, bool simd) {
  const Fields f = fields_of(type);
  uint32_t alpha = kind == 4444 ? uint32_t(a >> 4) << 12 : kind == 5551 ? uint32_t(a >> 7) << 15 : 0;
  if (grey) {
    if (simd) {
      const bool four = kind == 4444 || (kind == 0 && (type == 7 || type == 12));
      const int k = four ? 4769 : 9538, max = four ? 15 : 31;
      const uint32_t word = kind == 4444 ? 0x0111 : kind == 5551 ? 0x0421
                          : type == 7 ? 0x0111 : type == 10 ? 0x0841 : type == 11 ? 0x0821
                          : type == 12 ? 0x1041 : 0x0421;
      const int g = std::min((std::max(y - 16, 0) * k) >> 16, max);
      return ((uint32_t(g) * word) & 0xFFFFu) | alpha;
    }
    const int c = ramp(y);
    return uint32_t((c >> f.bd) << f.bp | (c >> f.gd) << f.gp | (c >> f.rd) << f.rp) | alpha;
  }
  const RGB c = colour(y, u, v, simd, !simd);
  return uint32_t((c.b >> f.bd) << f.bp | (c.g >> f.gd) << f.gp | (c.r >> f.rd) << f.rp) | alpha;
}

// One destination pixel of a family: bytes in memory order.
struct Family {
  const char *name;
  int bpp;
  int type;   // pixel type the tables are made for
  bool rgb;   // R first (24/32)
  bool alpha;
  int kind16; // 0, 4444, 5551 for bpp 2
};

inline void pixel(const Family &fam, int y, int u, int v, int a, bool grey, bool simd, uint8_t *out) {
  if (fam.bpp == 2) {
    const uint32_t w = pixel16(fam.type, fam.kind16, y, u, v, a, grey, simd);
    out[0] = uint8_t(w);
    out[1] = uint8_t(w >> 8);
    return;
  }
  RGB c;
  if (grey) {
    const int g = simd ? clamp255(luma_simd(y)) : ramp(y);
    c = {g, g, g};
  } else {
    c = colour(y, u, v, simd, false);
  }
  out[0] = uint8_t(fam.rgb ? c.r : c.b);
  out[1] = uint8_t(c.g);
  out[2] = uint8_t(fam.rgb ? c.b : c.r);
  if (fam.bpp == 4) out[3] = uint8_t(fam.alpha ? a : 0);
}

}  // namespace model

#endif
