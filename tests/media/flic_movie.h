// Animations for the FLIC tests and benchmark: 8-bit frames of a still gradient with a block
// that moves, a patch of noise drawn anew each frame and, every sixth frame, a repeat of the
// frame before; palettes whose entries change in a few stretches every fifth frame.
#ifndef ZUVO_TESTS_MEDIA_FLIC_MOVIE_H
#define ZUVO_TESTS_MEDIA_FLIC_MOVIE_H

#include <cstdint>
#include <random>
#include <vector>

namespace flic_test {

struct FlicMovie {
  uint32_t width, height;
  uint32_t seed = 1;

  std::vector<uint8_t> frame(uint32_t i) const {
    if (i % 6 == 5) i--;
    std::vector<uint8_t> f(size_t(width) * height);
    for (uint32_t y = 0; y < height; y++)
      for (uint32_t x = 0; x < width; x++) f[size_t(y) * width + x] = uint8_t((x / 4 + y * 3 / 8 + seed) & 0x3F);
    uint32_t bw = width / 6 + 1, bh = height / 6 + 1;
    uint32_t bx = (i * 7) % width, by = (i * 3) % height;
    for (uint32_t y = by; y < by + bh && y < height; y++)
      for (uint32_t x = bx; x < bx + bw && x < width; x++) f[size_t(y) * width + x] = uint8_t(64 + i * 13 % 64);
    std::mt19937 rng(seed * 1000 + i);
    uint32_t nx = width / 3, ny = height / 3;
    for (uint32_t y = ny; y < ny + height / 8 && y < height; y++)
      for (uint32_t x = nx; x < nx + width / 5 && x < width; x++) f[size_t(y) * width + x] = uint8_t(rng());
    return f;
  }

  std::vector<uint8_t> palette(uint32_t i) const {
    std::vector<uint8_t> p(768);
    for (uint32_t e = 0; e < 256; e++)
      for (uint32_t c = 0; c < 3; c++) p[3 * e + c] = uint8_t(e * (c + 1) + seed);
    for (uint32_t epoch = 1; epoch <= i / 5; epoch++)
      for (uint32_t e = (epoch * 37) % 200; e < (epoch * 37) % 200 + 9; e++) p[3 * e + epoch % 3] ^= uint8_t(epoch * 29);
    return p;
  }
};

}  // namespace flic_test

#endif
