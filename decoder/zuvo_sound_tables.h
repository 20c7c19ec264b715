/* Tables and frame geometry shared by the sound decoder and the sound encoder (header only, so
 * that each deliverable carrying either gets its own copy).  C++ only. */
#ifndef ZUVO_DECODER_SOUND_TABLES_H
#define ZUVO_DECODER_SOUND_TABLES_H

#include <stdint.h>

#include <cmath>

namespace zuvo_sound {

constexpr uint32_t kMaxBands = 25;
constexpr uint32_t kBandEdges[kMaxBands] = {0,    100,  200,  300,  400,  510,  630,  770,  920,
                                            1080, 1270, 1480, 1720, 2000, 2320, 2700, 3150, 3700,
                                            4400, 5300, 6400, 7700, 9500, 12000, 15500};
/* Group run lengths in groups of 8 coefficients, by 4-bit index. */
constexpr uint32_t kRunLengths[16] = {2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 32, 64};

/* Width of the coded float fields. */
constexpr uint32_t kFloatBits = 29;
constexpr uint32_t kMaxTransform = 4096;

struct Geometry {
  uint32_t n;          /* samples per channel per frame */
  uint32_t e;          /* transform length */
  uint32_t transforms; /* T */
  uint32_t half_rate;  /* H */
  uint32_t bands;      /* B */
  uint32_t frame_bytes;
};

/* Fills g; false for a rate of 0 or 65536 and above, or channels other than 1 and 2. */
inline bool MakeGeometry(uint32_t rate, uint32_t channels, bool dct, Geometry &g) {
  if (rate == 0 || rate > 0xFFFFu || (channels != 1 && channels != 2)) return false;
  g.n = rate < 22050 ? 512 : rate < 44100 ? 1024 : 2048;
  g.e = dct ? g.n : g.n * channels;
  g.transforms = dct ? channels : 1;
  uint32_t seen = dct ? rate : rate * channels;
  g.half_rate = (seen + 1) / 2;
  g.bands = 0;
  while (g.bands < kMaxBands && kBandEdges[g.bands] < g.half_rate) g.bands++;
  g.frame_bytes = 2 * g.n * channels;
  return true;
}

/* E[b] = floor(edge[b] x (e / 2) / H), the product first; E[B] = e / 2. */
inline uint32_t BandStart(const Geometry &g, uint32_t b) {
  if (b >= g.bands) return g.e / 2;
  return uint32_t(uint64_t(kBandEdges[b]) * (g.e / 2) / g.half_rate);
}

/* The quantiser step 10^(0.0664 q), computed in double and kept as a float. */
struct StepTable {
  float step[256];
  StepTable() {
    for (int q = 0; q < 256; q++) step[q] = float(std::pow(10.0, 0.0664 * q));
  }
};

inline const float *Steps() {
  static const StepTable table;
  return table.step;
}

}  // namespace zuvo_sound

#endif
