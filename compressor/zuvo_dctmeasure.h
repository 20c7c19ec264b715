/* The measures of a block's DCT candidates: for one quantiser, the coefficient list's bits and
 * the sum of absolute differences between the source block and the block rebuilt as a decoder
 * rebuilds it (for a halved area, between the area and the rebuilt block doubled).  A kernel
 * table: the portable and SSE2 forms run their level's quantiser, bit count, inverse DCT and
 * block sum one after the other; the AVX2 form keeps the quantised and the rebuilt block in
 * registers.  Blocks are 64 contiguous bytes in raster order.  The _each entries measure a
 * family's quantisers in turn in one call, which keeps the block and the constants at hand. */
#ifndef ZUVO_COMPRESSOR_DCTMEASURE_H
#define ZUVO_COMPRESSOR_DCTMEASURE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The tables of a family's 16 quantisers. */
typedef struct ZuvoDctQuantisers {
  const uint32_t *multiplier[16];
  const uint32_t *dequant[16];
} ZuvoDctQuantisers;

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
  /* The measures of quantisers 0, 1, ... of tables in turn, measure[q] as the entry above
   * gives it: intra and scaled up to the first that measures nothing, residue up to the first
   * whose coefficients 1..63 are all 0 (itself measured); each returns how many it measured. */
  int (*intra_each)(const int32_t coef[64], const ZuvoDctQuantisers *tables, const uint8_t source[64],
                    uint32_t measure[16][2]);
  int (*residue_each)(const int32_t coef[64], const ZuvoDctQuantisers *tables, const uint8_t prediction[64],
                      const uint8_t source[64], uint32_t measure[16][2]);
  int (*scaled_each)(const int32_t coef[64], const ZuvoDctQuantisers *tables, const uint8_t area[256],
                     uint32_t measure[16][2]);
} ZuvoDctMeasureDsp;

/* The intra and the residue quantisers' tables (ZuvoIntraQuant and ZuvoIntraDequant, ...). */
const ZuvoDctQuantisers *ZuvoIntraQuantisers(void);
const ZuvoDctQuantisers *ZuvoResidueQuantisers(void);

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
