// Camera motion over a textured picture, as 32-bit frames for the compressor: a pan, a shaking
// camera and cuts between two pictures (the compressor's reference test and its benchmark).
#ifndef ZUVO_TESTS_SUPPORT_CAMERA_CLIP_H
#define ZUVO_TESTS_SUPPORT_CAMERA_CLIP_H

#include <cstdint>
#include <vector>

namespace camera_clip {

/* Smooth value noise over a lattice of cell x cell pixels plus fine grain: a stand-in for a
 * photograph that has both gradients and texture.  Integer only, so it is the same everywhere. */
inline uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
  uint32_t h = x * 0x9E3779B1u ^ y * 0x85EBCA77u ^ seed * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h;
}

inline uint32_t Noise(int32_t x, int32_t y, uint32_t cell, uint32_t seed) {
  const uint32_t ux = uint32_t(x + 4096), uy = uint32_t(y + 4096);
  const uint32_t cx = ux / cell, cy = uy / cell, fx = ux % cell, fy = uy % cell;
  const uint32_t a = Hash(cx, cy, seed) & 255, b = Hash(cx + 1, cy, seed) & 255;
  const uint32_t c = Hash(cx, cy + 1, seed) & 255, d = Hash(cx + 1, cy + 1, seed) & 255;
  const uint32_t top = a * (cell - fx) + b * fx, bottom = c * (cell - fx) + d * fx;
  return (top * (cell - fy) + bottom * fy) / (cell * cell);
}

/* The picture at scene position (x, y), as B, G, R, A bytes of one word. */
inline uint32_t Picture(int32_t x, int32_t y, uint32_t seed) {
  const uint32_t grain = Hash(uint32_t(x + 4096), uint32_t(y + 4096), seed + 7) & 15;
  const uint32_t r = (Noise(x, y, 16, seed) * 3 + Noise(x, y, 5, seed + 1)) / 4 + grain;
  const uint32_t g = (Noise(x, y, 24, seed + 2) * 3 + Noise(x, y, 4, seed + 3)) / 4 + grain;
  const uint32_t b = Noise(x, y, 12, seed + 4);
  const uint32_t a = Noise(x, y, 32, seed + 5);
  auto clamp = [](uint32_t v) { return v > 255 ? 255u : v; };
  return clamp(b) | clamp(g) << 8 | clamp(r) << 16 | a << 24;
}

enum Motion { kPan, kShake, kCuts };

/* Frame i of a clip: where the camera looks and which picture it sees. */
inline std::vector<uint32_t> Frame(Motion motion, uint32_t w, uint32_t h, uint32_t i) {
  static const int8_t shake[][2] = {{0, 0}, {3, -2}, {-2, 1}, {1, 3}, {-3, -1}, {2, 2}, {0, -3}, {-1, 2}};
  int32_t ox = 0, oy = 0;
  uint32_t seed = 1;
  switch (motion) {
    case kPan: ox = int32_t(3 * i); oy = int32_t(i); break;
    case kShake: ox = shake[i % 8][0]; oy = shake[i % 8][1]; break;
    case kCuts: ox = int32_t(2 * i); seed = (i / 3) % 2 ? 9 : 1; break;
  }
  std::vector<uint32_t> px(size_t(w) * h);
  for (uint32_t y = 0; y < h; y++)
    for (uint32_t x = 0; x < w; x++) px[size_t(y) * w + x] = Picture(int32_t(x) + ox, int32_t(y) + oy, seed);
  return px;
}

}  // namespace camera_clip

#endif
