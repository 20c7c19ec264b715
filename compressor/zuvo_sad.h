/* Sums of absolute differences and block copies.  Blocks are 64 contiguous bytes in raster
 * order.  The sums come from a kernel table with a portable and an SSE2 form of each
 * (identical results); the plain calls take the table for the processor's flags. */
#ifndef ZUVO_COMPRESSOR_SAD_H
#define ZUVO_COMPRESSOR_SAD_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZuvoSadDsp {
  uint32_t (*sad8)(const uint8_t *a, const uint8_t *b);
  uint32_t (*block_sad)(const uint8_t *a, const uint8_t *b);
  uint32_t (*block_sad_value)(const uint8_t *block, uint8_t value);
  /* Sum over 8 rows of 8 bytes, b read with its own pitch; stops once the sum after a row
   * exceeds limit and returns that partial sum. */
  uint32_t (*block_sad_plane)(const uint8_t *a, const uint8_t *b, uint32_t pitch, uint32_t limit);
  /* Full motion search of the block src (64 bytes) in a reference plane: block is the
   * reference at the block's own place, pitch its row length, x the block's column.  Of the
   * offsets dx in [dxmin, dxmax] and dy in [dymin, dymax] (every one a block inside the plane),
   * gives the first with the smallest sum in the search order: rows dy outer, each coordinate
   * from 0 up to its maximum, then from its minimum up to -1.  The portable and SSE2 forms
   * stop at a sum of 0 whose column is a multiple of 4, which cannot change the choice. */
  void (*motion_search)(const uint8_t *src, const uint8_t *block, uint32_t pitch, int x, int dxmin, int dxmax,
                        int dymin, int dymax, int *best_x, int *best_y);
  /* The block against each of four blocks one after the other (256 bytes), summed. */
  uint32_t (*quad_sad)(const uint8_t *block, const uint8_t *four);
  /* The 8x8 block, each pixel doubled both ways, against a 16x16 area (256 bytes). */
  uint32_t (*doubled_sad)(const uint8_t *block, const uint8_t *area);
  /* The 16x16 area at plane (rows pitch apart) halved to 8x8: each pixel the mean of the two
   * middle values of its 2x2 square, rounded down. */
  void (*halve)(const uint8_t *plane, uint32_t pitch, uint8_t *out);
} ZuvoSadDsp;

/* Fills dsp for cpu_flags: the portable kernels, then those cpu_flags allow. */
void ZuvoSadDspInit(ZuvoSadDsp *dsp, uint32_t cpu_flags);
/* The table filled once for cpu_flags' level. */
const ZuvoSadDsp *ZuvoSadDspGet(uint32_t cpu_flags);
/* x86 builds: put the SSE2 and the AVX2 kernels in. */
void ZuvoSadDspInitSse2(ZuvoSadDsp *dsp);
void ZuvoSadDspInitAvx2(ZuvoSadDsp *dsp);

/* The table's kernels for ZuvoCpuFlags(). */
uint32_t ZuvoSad8(const uint8_t *a, const uint8_t *b);
uint32_t ZuvoBlockSad(const uint8_t *a, const uint8_t *b);
uint32_t ZuvoBlockSadValue(const uint8_t *block, uint8_t value);
uint32_t ZuvoBlockSadPlane(const uint8_t *a, const uint8_t *b, uint32_t pitch, uint32_t limit);

/* source minus prediction per pixel, modulo 256. */
void ZuvoBlockResidue(int8_t *out, const uint8_t *prediction, const uint8_t *source);
void ZuvoLoadBlock(uint8_t *block, const uint8_t *plane, uint32_t pitch);
void ZuvoStoreBlock(uint8_t *plane, uint32_t pitch, const uint8_t *block);

#ifdef __cplusplus
}
#endif

#endif
