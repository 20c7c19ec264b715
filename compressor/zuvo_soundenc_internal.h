/* Internal steps of the sound encoder (C++ only). */
#ifndef ZUVO_COMPRESSOR_SOUNDENC_INTERNAL_H
#define ZUVO_COMPRESSOR_SOUNDENC_INTERNAL_H

#include <stdint.h>

#include "compressor/zuvo_soundenc.h"

/* Writer of 32-bit little-endian words, fields from the least significant bit up; it never
 * writes past its capacity (the buffer is sized so that it cannot be reached). */
struct ZuvoSoundBitWriter {
  uint8_t *data;
  uint32_t capacity;
  uint32_t pos; /* bytes written */
  uint64_t acc;
  uint32_t count;

  void init(uint8_t *d, uint32_t cap) {
    data = d;
    capacity = cap;
    pos = 0;
    acc = 0;
    count = 0;
  }
  inline void flush_word() {
    uint32_t w = uint32_t(acc);
    if (pos + 4 <= capacity) {
      data[pos] = uint8_t(w);
      data[pos + 1] = uint8_t(w >> 8);
      data[pos + 2] = uint8_t(w >> 16);
      data[pos + 3] = uint8_t(w >> 24);
      pos += 4;
    }
    acc >>= 32;
    count -= 32;
  }
  /* n <= 32 bits of v. */
  inline void put(uint32_t v, uint32_t n) {
    if (n == 0) return;
    acc |= uint64_t(v & (n == 32 ? 0xFFFFFFFFu : (1u << n) - 1u)) << count;
    count += n;
    if (count >= 32) flush_word();
  }
  /* Zero bits to the next word boundary; returns the bytes written. */
  uint32_t finish() {
    if (count > 0) {
      count = 32;
      flush_word();
    }
    return pos;
  }
};

namespace zuvo_sound {
struct Geometry;
}

/* S(d), the spreading of a band's energy into the band d bands above it. */
float ZuvoSpreading(int d);

/* The band starts of a new encoder of the rate, channels and variant, and its spreading norms,
 * hearing thresholds and band minima: the process's tables of that kind, or the encoder's own
 * arrays filled when the process keeps no more kinds (zuvo_soundenc_tables.cpp). */
void ZuvoSoundSetTables(ZuvoSoundEncoder *enc, const zuvo_sound::Geometry &g, uint32_t rate, uint32_t channels,
                        bool dct);
/* The encoder's floor powers at the level (quality mod 100), in the same way. */
void ZuvoSoundSetFloorPowers(ZuvoSoundEncoder *enc, uint32_t level);

/* Masking model of one transform: analysis coefficients c (modified: c[0] = 1, c[1] = 0),
 * the transform's history; gives the allowed noise A[0..B-1]. */
void ZuvoMaskingModel(ZuvoSoundEncoder *enc, float *c, float *history, float m, float *allowed);
void ZuvoChooseBandSteps(const ZuvoSoundEncoder *enc, const float *c, const float *allowed, uint32_t *q);
void ZuvoHearingFloor(const ZuvoSoundEncoder *enc, float m, uint32_t *q);
void ZuvoEdgeFade(float *x, uint32_t e);
/* Writes the groups of coefficients 2 .. e - 1; the encoder's floor powers are those of the
 * frame's level. */
void ZuvoCodeCoefficients(const ZuvoSoundEncoder *enc, const float *c, const uint32_t *q, ZuvoSoundBitWriter &bw);

/* Entries of the group merge: run index (-1 for none), width and the groups covered. */
struct ZuvoGroupEntry {
  int32_t run_index;
  uint32_t width;
  uint32_t groups;
};
/* Cuts widths[0..count-1] into entries; returns the entry count (at most count). */
uint32_t ZuvoMergeGroupRuns(const uint8_t *widths, uint32_t count, ZuvoGroupEntry *entries);

#endif
