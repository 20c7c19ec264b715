/* The 8x8 inverse DCT that the decoder and the compressor share bit for bit.
 *
 * Coefficients are 64 signed 16-bit values in raster order, tables 64 dequantisation entries
 * (zuvo_blocktables.h).  Samples are stored as the low 8 bits of the result, without clamping. */
#ifndef ZUVO_DECODER_IDCT_H
#define ZUVO_DECODER_IDCT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The 64 results ((y + 127) >> 8) before they are narrowed to samples. */
void ZuvoIDCT8x8Values(const int16_t coef[64], const uint32_t table[64], int32_t out[64]);

/* Writes the 8x8 block at out (pitch bytes between rows). */
void ZuvoIDCT8x8(const int16_t coef[64], const uint32_t table[64], uint8_t *out, uint32_t pitch);
/* The same samples, each written into a 2x2 square of a 16x16 area. */
void ZuvoIDCT8x8Doubled(const int16_t coef[64], const uint32_t table[64], uint8_t *out, uint32_t pitch);
/* Each result added modulo 256 to the prediction (64 samples, pitch 8). */
void ZuvoIDCT8x8Add(const int16_t coef[64], const uint32_t table[64], uint8_t *out, uint32_t pitch,
                    const uint8_t pred[64]);
/* The same with the prediction read in place (predPitch bytes between rows); pred must not
 * overlap the block at out. */
void ZuvoIDCT8x8AddFrom(const int16_t coef[64], const uint32_t table[64], uint8_t *out, uint32_t pitch,
                        const uint8_t *pred, uint32_t predPitch);

#ifdef __cplusplus
}
#endif

#endif
