/* The two lists a block carries in the plane's own bit stream: the DCT coefficient list and the
 * residue list, and the residue add.  Shared by the decoder and the compressor; free of decoder
 * state.  Both readers return 0, or -1 when the bit stream ran past its buffer. */
#ifndef ZUVO_DECODER_RESIDUE_H
#define ZUVO_DECODER_RESIDUE_H

#include <stdint.h>

#include "decoder/zuvo_bitreader.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Clears coefficients 1..63 (raster order) and reads a coefficient list into them; coefficient 0
 * is the caller's. */
int ZuvoReadDctCoefficients(ZuvoBitReader *r, int16_t coef[64]);

/* Reads a residue list into 64 signed 8-bit values by coding index (already zero), stopping
 * after limit + 1 value changes. */
int ZuvoReadCoefficients(ZuvoBitReader *r, int8_t residue[64], uint32_t limit);

/* Reads a residue list with the limit into 64 byte values in raster order. */
int ZuvoReadResidueBlock(ZuvoBitReader *r, uint32_t limit, uint8_t add[64]);

/* Reads a residue list with the limit and writes prediction (pitch 8) plus residue, modulo 256,
 * into the 8x8 block at out. */
int ZuvoAddResidue(uint8_t *out, uint32_t pitch, const uint8_t pred[64], ZuvoBitReader *r, uint32_t limit);
/* The same with the prediction read in place (predPitch bytes between rows); pred must not
 * overlap the block at out. */
int ZuvoAddResidueFrom(uint8_t *out, uint32_t pitch, const uint8_t *pred, uint32_t predPitch, ZuvoBitReader *r,
                       uint32_t limit);

#ifdef __cplusplus
}
#endif

#endif
