// Scaling cases run both by the test and by a copy of the resampler built without
// optimisation, whose results must be identical.
#ifndef ZUVO_TESTS_IMAGE_SCALER_CASES_H
#define ZUVO_TESTS_IMAGE_SCALER_CASES_H

#include <cstring>
#include <string>
#include <vector>

#include "media/image/scaler.h"

namespace scaler_test {

inline uint32_t fetch32(const uint8_t *row, int32_t x) {
  uint32_t p;
  std::memcpy(&p, row + 4 * size_t(x), 4);
  return p;
}

// A noisy picture: every byte of every pixel from a small linear congruential generator.
inline std::vector<uint32_t> noise(int32_t w, int32_t h, uint32_t seed) {
  std::vector<uint32_t> p(size_t(w) * size_t(h));
  for (uint32_t &v : p) v = seed = seed * 1664525u + 1013904223u;
  return p;
}

inline std::vector<uint32_t> scale(int kernel, int32_t dw, int32_t dh, const std::vector<uint32_t> &src,
                                   int32_t sw, int32_t sh) {
  std::vector<uint32_t> out(size_t(dw) * size_t(dh), 0xDEADBEEF);
  Scaler *s = ScalerOpen(kernel, dw, dh, sw, sh);
  if (!s) return {};
  ScalerApply(s, reinterpret_cast<uint8_t *>(out.data()), ptrdiff_t(dw) * 4,
              reinterpret_cast<const uint8_t *>(src.data()), ptrdiff_t(sw) * 4, fetch32);
  ScalerClose(s);
  return out;
}

// Every kernel over enlarging, shrinking, equal and one-pixel sizes, as one hexadecimal text.
inline std::string all_cases() {
  static const int32_t sizes[][4] = {{17, 9, 40, 23}, {40, 23, 17, 9}, {13, 13, 13, 13}, {1, 7, 9, 1},
                                     {64, 48, 640, 480}, {7, 5, 3, 2}};
  std::string text;
  char hex[16];
  for (int kernel = 0; kernel < 3; ++kernel)
    for (const auto &s : sizes) {
      std::vector<uint32_t> src = noise(s[2], s[3], uint32_t(kernel * 100 + s[0]));
      for (uint32_t v : scale(kernel, s[0], s[1], src, s[2], s[3])) {
        std::snprintf(hex, sizeof(hex), "%08x", v);
        text += hex;
      }
      text += "\n";
    }
  return text;
}

}  // namespace scaler_test

#endif
