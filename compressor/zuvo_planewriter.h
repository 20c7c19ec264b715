/* Pieces of the plane writer that tests reach directly. */
#ifndef ZUVO_COMPRESSOR_PLANEWRITER_H
#define ZUVO_COMPRESSOR_PLANEWRITER_H

#include <stdint.h>

#include "compressor/zuvo_bitwriter.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Chooses the cheapest code table for the symbol counts and writes its choice; lengths and
 * codes receive each symbol's code.  Returns the bits written. */
uint64_t ZuvoChooseCodeTable(ZuvoBitWriter *w, const uint32_t counts[16], uint8_t lengths[16], uint32_t codes[16]);

/* Halving of a 16x16 area (pitch) into 8x8 by the mean of the two middle values of each 2x2
 * square, and the pixel doubling back. */
void ZuvoHalveArea(const uint8_t *plane, uint32_t pitch, uint8_t out[64]);
void ZuvoDoubleBlock(const uint8_t block[64], uint8_t *area, uint32_t pitch);

#ifdef __cplusplus
}
#endif

#endif
