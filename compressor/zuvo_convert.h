/* The pixel conversion's kernel table (internal): 32-bit pixels (B, G, R, A bytes) of two rows
 * to their luma and alpha planes and their 2x2-averaged chroma, in a portable and an AVX2 form
 * with identical results. */
#ifndef ZUVO_COMPRESSOR_CONVERT_H
#define ZUVO_COMPRESSOR_CONVERT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZuvoConvertDsp {
  /* Columns 0 .. 2n - 1 of the rows row0 and row1 (which may be the same row): lumas into y0
   * and y1, alphas into a0 and a1, chroma of each 2x2 square into cr[0 .. n) and cb[0 .. n). */
  void (*pairs)(const uint8_t *row0, const uint8_t *row1, uint32_t n, uint8_t *y0, uint8_t *y1, uint8_t *a0,
                uint8_t *a1, uint8_t *cr, uint8_t *cb);
} ZuvoConvertDsp;

/* Fills dsp for cpu_flags: the portable kernel, then what cpu_flags allow. */
void ZuvoConvertDspInit(ZuvoConvertDsp *dsp, uint32_t cpu_flags);
/* The table filled once for cpu_flags' level. */
const ZuvoConvertDsp *ZuvoConvertDspGet(uint32_t cpu_flags);
/* x86 builds: puts the AVX2 kernel in. */
void ZuvoConvertDspInitAvx2(ZuvoConvertDsp *dsp);

#ifdef __cplusplus
}

/* One 2x2 square of pixels p[0..3] (top left, top right, bottom left, bottom right): the four
 * lumas and alphas at their places, and the square's two chroma values. */
static inline uint8_t ZuvoLumaOf(const uint8_t *p) {
  return (uint8_t)((67371u * p[2] + 132120u * p[1] + 25690u * p[0] + 131071u) / 262144u + 16u);
}
static inline void ZuvoConvertPair(const uint8_t *const p[4], uint8_t *y0, uint8_t *y1, uint8_t *a0, uint8_t *a1,
                                   uint32_t c0, uint32_t c1, uint8_t *cr, uint8_t *cb) {
  y0[c0] = ZuvoLumaOf(p[0]);
  y0[c1] = ZuvoLumaOf(p[1]);
  y1[c0] = ZuvoLumaOf(p[2]);
  y1[c1] = ZuvoLumaOf(p[3]);
  a0[c0] = p[0][3];
  a0[c1] = p[1][3];
  a1[c0] = p[2][3];
  a1[c1] = p[3][3];
  const int32_t b4 = p[0][0] + p[1][0] + p[2][0] + p[3][0];
  const int32_t g4 = p[0][1] + p[1][1] + p[2][1] + p[3][1];
  const int32_t r4 = p[0][2] + p[1][2] + p[2][2] + p[3][2];
  *cr = (uint8_t)((115081 * r4 - 96468 * g4 - 18612 * b4 + 524287) / 1048576 + 128);
  *cb = (uint8_t)((115081 * b4 - 38797 * r4 - 76283 * g4 + 524287) / 1048576 + 128);
}
#endif

#endif
