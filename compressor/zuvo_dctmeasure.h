/* The measures of a block's DCT candidates: for one quantiser, the coefficient list's bits and
 * the sum of absolute differences between the source block and the block rebuilt as a decoder
 * rebuilds it (for a halved area, between the area and the rebuilt block doubled).  A kernel
 * table: the portable and SSE2 forms run their level's quantiser, bit count, inverse DCT and
 * block sum one after the other; the AVX2 form keeps the quantised and the rebuilt block in
 * registers.  Blocks are 64 contiguous bytes in raster order. */
#ifndef ZUVO_COMPRESSOR_DCTMEASURE_H
#define ZUVO_COMPRESSOR_DCTMEASURE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZuvoDctMeasureDsp {
  /* coef quantised with multiplier: 0 when its coefficients 1..63 are all 0 (nothing is
   * measured), else 1 with measure[0] = ZuvoCoefficientBits and measure[1] = the sum against
   * source of the block that the inverse DCT with dequant writes. */
  int (*intra)(const int32_t coef[64], const uint32_t multiplier[64], const uint32_t dequant[64],
               const uint8_t source[64], uint32_t measure[2]);
  /* coef quantised with multiplier and its DC held by ZuvoClampResidueDC: measure as above, the
   * inverse DCT's samples added to prediction modulo 256; 1 when one of coefficients 1..63 is
   * nonzero, else 0. */
  int (*residue)(const int32_t coef[64], const uint32_t multiplier[64], const uint32_t dequant[64],
                 const uint8_t prediction[64], const uint8_t source[64], uint32_t measure[2]);
  /* As intra, for a halved area: measure[1] the sum against area (16x16, 256 bytes) of the
   * rebuilt block doubled both ways. */
  int (*scaled)(const int32_t coef[64], const uint32_t multiplier[64], const uint32_t dequant[64],
                const uint8_t area[256], uint32_t measure[2]);
} ZuvoDctMeasureDsp;

/* Fills dsp for cpu_flags: the portable kernels, then those cpu_flags allow. */
void ZuvoDctMeasureDspInit(ZuvoDctMeasureDsp *dsp, uint32_t cpu_flags);
/* The table filled once for cpu_flags' level. */
const ZuvoDctMeasureDsp *ZuvoDctMeasureDspGet(uint32_t cpu_flags);
/* x86 builds: put the AVX2 kernels in. */
void ZuvoDctMeasureDspInitAvx2(ZuvoDctMeasureDsp *dsp);

#ifdef __cplusplus
}
#endif

#endif
