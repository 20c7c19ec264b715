/* The inverse DCT's kernel table (internal): the block written as samples and the block added
 * to a prediction, in a portable form and SSE2 and AVX2 forms with identical results, the
 * wrapping arithmetic included. */
#ifndef ZUVO_DECODER_IDCT_DSP_H
#define ZUVO_DECODER_IDCT_DSP_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZuvoIdctDsp {
  /* As ZuvoIDCT8x8. */
  void (*put)(const int16_t coef[64], const uint32_t table[64], uint8_t *out, uint32_t pitch);
  /* As ZuvoIDCT8x8AddFrom: pred must not overlap the block at out. */
  void (*add)(const int16_t coef[64], const uint32_t table[64], uint8_t *out, uint32_t pitch, const uint8_t *pred,
              uint32_t predPitch);
} ZuvoIdctDsp;

/* Fills dsp for cpu_flags: the portable kernels, then those cpu_flags allow. */
void ZuvoIdctDspInit(ZuvoIdctDsp *dsp, uint32_t cpu_flags);
/* The table filled once for cpu_flags' level. */
const ZuvoIdctDsp *ZuvoIdctDspGet(uint32_t cpu_flags);
/* x86 builds: put the SSE2 and the AVX2 kernels in. */
void ZuvoIdctDspInitSse2(ZuvoIdctDsp *dsp);
void ZuvoIdctDspInitAvx2(ZuvoIdctDsp *dsp);

#ifdef __cplusplus
}
#endif

#endif
