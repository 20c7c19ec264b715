// Planes, destinations with guard bytes and the family list shared by the conversion tests.
#ifndef ZUVO_TESTS_DISPLAY_CONVERT_FIXTURE_H
#define ZUVO_TESTS_DISPLAY_CONVERT_FIXTURE_H

#include <stdint.h>

#include <random>
#include <vector>

#include "display/yuv_blit.h"
#include "display/yuv_blit_state.h"
#include "display/yuv_tables.h"
#include "tests/display/convert_model.h"

using WholeEntry = void (*)(uint8_t *, uint32_t, uint32_t, uint32_t, const uint8_t *, uint32_t,
                            uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, const uint8_t *,
                            uint32_t);
using DirtyEntry = void (*)(uint8_t *, uint32_t, uint32_t, uint32_t, const uint8_t *, uint32_t,
                            const uint8_t *, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                            uint32_t, const uint8_t *, uint32_t);

// Pairs a model family with the whole-frame and dirty-region entry points and the blit table to be
// compared against it.
struct FamilyCase {
  model::Family m;
  WholeEntry whole;
  DirtyEntry dirty;
  YUVBlitFamily *table;
};

// The four 16-bit cases share one pair of entry points and one table, so they differ only in the
// model family's fields.
inline std::vector<FamilyCase> rgb_families() {
  return {
      {{"32", 4, 3, false, false, 0}, YUV_blit_32bpp, YUV_blit_32bpp_dirty, &yuv_family_32},
      {{"32R", 4, 4, true, false, 0}, YUV_blit_32rbpp, YUV_blit_32rbpp_dirty, &yuv_family_32r},
      {{"32A", 4, 5, false, true, 0}, YUV_blit_32abpp, YUV_blit_32abpp_dirty, &yuv_family_32a},
      {{"32RA", 4, 6, true, true, 0}, YUV_blit_32rabpp, YUV_blit_32rabpp_dirty, &yuv_family_32ra},
      {{"24", 3, 1, false, false, 0}, YUV_blit_24bpp, YUV_blit_24bpp_dirty, &yuv_family_24},
      {{"24R", 3, 2, true, false, 0}, YUV_blit_24rbpp, YUV_blit_24rbpp_dirty, &yuv_family_24r},
      {{"16/9", 2, 9, false, false, 0}, YUV_blit_16bpp, YUV_blit_16bpp_dirty, &yuv_family_16},
      {{"16/10", 2, 10, false, false, 0}, YUV_blit_16bpp, YUV_blit_16bpp_dirty, &yuv_family_16},
      {{"16/11", 2, 11, false, false, 0}, YUV_blit_16bpp, YUV_blit_16bpp_dirty, &yuv_family_16},
      {{"16/12", 2, 12, false, false, 0}, YUV_blit_16bpp, YUV_blit_16bpp_dirty, &yuv_family_16},
      {{"4444", 2, 7, false, true, 4444}, YUV_blit_16a4bpp, YUV_blit_16a4bpp_dirty, &yuv_family_4444},
      {{"5551", 2, 8, false, true, 5551}, YUV_blit_16a1bpp, YUV_blit_16a1bpp_dirty, &yuv_family_5551},
  };
}

// Decoded planes: Y (pitch x height), V and U (pitch/2 x height/2) in one buffer, and alpha.
struct Planes {
  uint32_t pitch, height;
  std::vector<uint8_t> buf, alpha;
  // Y takes w*h bytes and V and U a quarter each, so the shared buffer is w*h*3/2: for 8x4 that is
  // 32 + 8 + 8 = 48. Alpha is full size.
  Planes(uint32_t w, uint32_t h) : pitch(w), height(h), buf(size_t(w) * h * 3 / 2), alpha(size_t(w) * h) {}
  uint8_t &Y(uint32_t x, uint32_t y) { return buf[size_t(y) * pitch + x]; }
  // V begins right after Y, and each chroma sample covers a 2x2 block: with pitch 8 and height 4,
  // (5, 3) maps to 32 + 1*4 + 2 = 38.
  uint8_t &V(uint32_t x, uint32_t y) { return buf[size_t(pitch) * height + size_t(y / 2) * (pitch / 2) + x / 2]; }
  uint8_t &U(uint32_t x, uint32_t y) {
    // U follows V, which is height/2 rows of pitch/2 bytes.
    return buf[size_t(pitch) * height + size_t(height / 2) * (pitch / 2) + size_t(y / 2) * (pitch / 2) + x / 2];
  }
  uint8_t &A(uint32_t x, uint32_t y) { return alpha[size_t(y) * pitch + x]; }
  // The seed fixes the contents, so a failing case can be repeated exactly.
  void randomise(uint32_t seed) {
    std::mt19937 rng(seed);
    for (auto &b : buf) b = uint8_t(rng());
    for (auto &b : alpha) b = uint8_t(rng());
  }
};

// A destination with guard bytes before and after; base may sit at any byte offset.
struct Dest {
  static constexpr size_t kGuard = 64;
  // Every byte starts as kFill, so any guard byte that no longer holds it shows a write outside
  // the image.
  static constexpr uint8_t kFill = 0xA5;
  std::vector<uint8_t> mem;
  uint32_t pitch, rows, offset;
  // Besides the two guards there are 8 spare bytes, so an offset of up to 8 still leaves all 64
  // guard bytes after the image.
  Dest(uint32_t pitch_, uint32_t rows_, uint32_t offset_ = 0)
      : mem(kGuard * 2 + size_t(pitch_) * rows_ + 8, kFill), pitch(pitch_), rows(rows_), offset(offset_) {}
  uint8_t *base() { return mem.data() + kGuard + offset; }
  uint8_t *at(uint32_t x, uint32_t y, uint32_t bpp) { return base() + size_t(y) * pitch + size_t(x) * bpp; }
};

// Pins the run-time choices: without a usable time-stamp counter the driver takes the
// alignment lead and the copy strategy and measures nothing.
struct NoTimestampCounter {
  // The previous state is captured before the constructor overwrites it and is restored by the
  // destructor, so later tests see it unchanged.
  int saved = yuv_tsc_state;
  NoTimestampCounter() { yuv_tsc_state = -1; }
  ~NoTimestampCounter() { yuv_tsc_state = saved; }
};

#endif
