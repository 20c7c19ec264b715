/* Tables shared by the decoder and the compressor: the coefficient order and the two sets of
 * sixteen dequantisation tables (16.16 fixed point, scale factors of the inverse DCT included). */
#ifndef ZUVO_DECODER_BLOCKTABLES_H
#define ZUVO_DECODER_BLOCKTABLES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Coding index 0..63 to raster position (8 x row + column). */
extern const uint8_t ZuvoCoefficientOrder[64];
/* Run scan orders: raster position of run position p for scan s. */
extern const uint8_t ZuvoRunScan[16][64];

/* Table q (0..15) of the intra tables (intra DCT blocks, scaled intra areas) or of the residue
 * tables (residue DCT blocks): 64 entries by raster position. */
const uint32_t *ZuvoIntraDequant(unsigned q);
const uint32_t *ZuvoResidueDequant(unsigned q);

#ifdef __cplusplus
}
#endif

#endif
