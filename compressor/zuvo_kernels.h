/* The compressor's block kernels: forward DCT, quantisers, the coefficient and residue list
 * writers (driving the decoder's work-list walk) and the residue read-back. */
#ifndef ZUVO_COMPRESSOR_KERNELS_H
#define ZUVO_COMPRESSOR_KERNELS_H

#include <stdint.h>

#include "compressor/zuvo_bitwriter.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The forward DCT of a block of 64 values, through the kernel table for ZuvoCpuFlags(). */
void ZuvoForwardDCT(const uint8_t *pixels, int32_t coef[64]);
void ZuvoForwardDCTResidue(const int8_t *residue, int32_t coef[64]);

/* Quantiser multipliers: 2^35 / dequantisation entry, rounded. */
const uint32_t *ZuvoIntraQuant(unsigned q);
const uint32_t *ZuvoResidueQuant(unsigned q);

/* The quantisers through the kernel table for ZuvoCpuFlags(). */
void ZuvoQuantize(unsigned q, const int32_t coef[64], int16_t out[64]);
void ZuvoQuantizeResidue(unsigned q, const int32_t coef[64], int16_t out[64]);

/* Kernel table of the block transform and the quantised blocks, portable and SIMD forms with
 * identical results: forward_dct and forward_dct_residue (portable, SSE2, AVX2): as
 * ZuvoForwardDCT and ZuvoForwardDCTResidue; quantize (portable, AVX2): out[k] is the low 16
 * bits of (coef[k] * multiplier[k] + 2^29 - 1) >> 30, the product taken in 64 bits, for
 * multipliers below 2^31 (those of ZuvoIntraQuant and ZuvoResidueQuant are below 2^22);
 * coefficient_bits (portable, SSE2): as ZuvoCoefficientBits. */
typedef struct ZuvoQuantDsp {
  void (*quantize)(const uint32_t multiplier[64], const int32_t coef[64], int16_t out[64]);
  uint32_t (*coefficient_bits)(const int16_t quant[64]);
  void (*forward_dct)(const uint8_t *pixels, int32_t coef[64]);
  void (*forward_dct_residue)(const int8_t *residue, int32_t coef[64]);
} ZuvoQuantDsp;
/* Fills dsp for cpu_flags: the portable kernel, then what cpu_flags allow. */
void ZuvoQuantDspInit(ZuvoQuantDsp *dsp, uint32_t cpu_flags);
/* The table filled once for cpu_flags' level. */
const ZuvoQuantDsp *ZuvoQuantDspGet(uint32_t cpu_flags);
/* x86 builds: put the SSE2 and the AVX2 kernels in. */
void ZuvoQuantDspInitSse2(ZuvoQuantDsp *dsp);
void ZuvoQuantDspInitAvx2(ZuvoQuantDsp *dsp);
void ZuvoQuantDspInitFdctSse2(ZuvoQuantDsp *dsp);
void ZuvoQuantDspInitFdctAvx2(ZuvoQuantDsp *dsp);

/* A residue DC of -1024 cannot be coded as a chunk's first value: it becomes -1023. */
int16_t ZuvoClampResidueDC(int16_t dc);

/* Bits ZuvoWriteDctCoefficients writes for the block (coefficients 1..63); the portable form. */
uint32_t ZuvoCoefficientBits(const int16_t quant[64]);
/* The same from the coefficients' 2x2 squares (q = 4 * (row / 2) + column / 2, DC left out): the
 * magnitudes of each ORed, and how many are nonzero; for 1..15 bit planes (the OR of all). */
uint32_t ZuvoCoefficientBitsOfSquares(const uint32_t ored[16], const uint32_t nonzero[16], unsigned planes);
void ZuvoWriteDctCoefficients(const int16_t quant[64], ZuvoBitWriter *w);

/* Residue in raster order; 0 when all zero (nothing written), else 1 after the list. */
int ZuvoWriteResidue(const int8_t residue[64], ZuvoBitWriter *w);
/* Reads a residue list of size bytes (positioned after the limit) with the limit; residue out
 * in raster order; returns the bits consumed. */
uint32_t ZuvoReadResidue(const uint8_t *code, uint32_t size, uint32_t limit, int8_t residue[64]);

/* Steps through a residue code as the decoder reads it: after each value change, calls
 * change(user, k, bits consumed including the 3-bit plane count, residue so far in raster
 * order, the raster position that changed); a nonzero answer stops.  Returns the number of
 * changes seen. */
typedef int (*ZuvoResidueStep)(void *user, uint32_t k, uint32_t bits, const int8_t *raster, unsigned changed);
uint32_t ZuvoStepResidue(const uint8_t *code, uint32_t size, ZuvoResidueStep change, void *user);
/* As ZuvoStepResidue on the list ZuvoWriteResidue writes for residue (raster order), without
 * writing it: the same calls with the same arguments; 0 when the residue is all zero. */
uint32_t ZuvoStepResidueOf(const int8_t residue[64], ZuvoResidueStep change, void *user);

#ifdef __cplusplus
}
#endif

#endif
