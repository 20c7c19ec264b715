/* The residue add's kernel table (internal): a block of 8-bit residues added to a prediction
 * modulo 256, in a portable form and an SSE2 form with identical results. */
#ifndef ZUVO_DECODER_RESIDUE_DSP_H
#define ZUVO_DECODER_RESIDUE_DSP_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZuvoResidueDsp {
  /* out = pred + add (raster order), modulo 256, for the 8x8 block; pred must not overlap the
   * block at out. */
  void (*add)(uint8_t *out, uint32_t pitch, const uint8_t *pred, uint32_t predPitch, const uint8_t add[64]);
} ZuvoResidueDsp;

/* Fills dsp for cpu_flags: the portable kernels, then those cpu_flags allow. */
void ZuvoResidueDspInit(ZuvoResidueDsp *dsp, uint32_t cpu_flags);
/* The table filled once for cpu_flags' level. */
const ZuvoResidueDsp *ZuvoResidueDspGet(uint32_t cpu_flags);
/* x86 builds: puts the SSE2 kernels in. */
void ZuvoResidueDspInitSse2(ZuvoResidueDsp *dsp);

#ifdef __cplusplus
}
#endif

#endif
