/* Sums of absolute differences and block copies.  Blocks are 64 contiguous bytes in raster
 * order.  Each sum has an SSE2 form and a portable form with identical results; the SSE2
 * form is chosen when UseMMX is set. */
#ifndef ZUVO_COMPRESSOR_SAD_H
#define ZUVO_COMPRESSOR_SAD_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

uint32_t ZuvoSad8(const uint8_t *a, const uint8_t *b);
uint32_t ZuvoBlockSad(const uint8_t *a, const uint8_t *b);
uint32_t ZuvoBlockSadValue(const uint8_t *block, uint8_t value);
/* Sum over 8 rows of 8 bytes, b read with its own pitch; stops once the sum after a row
 * exceeds limit and returns that partial sum. */
uint32_t ZuvoBlockSadPlane(const uint8_t *a, const uint8_t *b, uint32_t pitch, uint32_t limit);

/* The two forms, for tests and benchmarks. */
uint32_t ZuvoSad8C(const uint8_t *a, const uint8_t *b);
uint32_t ZuvoSad8SSE2(const uint8_t *a, const uint8_t *b);
uint32_t ZuvoBlockSadC(const uint8_t *a, const uint8_t *b);
uint32_t ZuvoBlockSadSSE2(const uint8_t *a, const uint8_t *b);
uint32_t ZuvoBlockSadValueC(const uint8_t *block, uint8_t value);
uint32_t ZuvoBlockSadValueSSE2(const uint8_t *block, uint8_t value);
uint32_t ZuvoBlockSadPlaneC(const uint8_t *a, const uint8_t *b, uint32_t pitch, uint32_t limit);
uint32_t ZuvoBlockSadPlaneSSE2(const uint8_t *a, const uint8_t *b, uint32_t pitch,
                               uint32_t limit);

/* source minus prediction per pixel, modulo 256. */
void ZuvoBlockResidue(int8_t *out, const uint8_t *prediction, const uint8_t *source);
void ZuvoLoadBlock(uint8_t *block, const uint8_t *plane, uint32_t pitch);
void ZuvoStoreBlock(uint8_t *plane, uint32_t pitch, const uint8_t *block);

#ifdef __cplusplus
}
#endif

#endif
