/* The kernel table of the 16-bit sample conversion (internal): a portable and an SSE2 form with
 * identical results. */
#ifndef ZUVO_DECODER_SOUND_PCM_H
#define ZUVO_DECODER_SOUND_PCM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZuvoPcmDsp {
  /* What ZuvoFloatToPcm16 and ZuvoFloatToPcm16Stereo do (decoder/zuvo_sound.h). */
  void (*mono)(const float *in, uint32_t count, float scale, int16_t *out);
  void (*stereo)(const float *left, const float *right, uint32_t count, float scale, int16_t *out);
} ZuvoPcmDsp;

/* Fills dsp for cpu_flags: the portable kernels, then those cpu_flags allow. */
void ZuvoPcmDspInit(ZuvoPcmDsp *dsp, uint32_t cpu_flags);
/* The table filled once for cpu_flags' level. */
const ZuvoPcmDsp *ZuvoPcmDspGet(uint32_t cpu_flags);
/* x86 builds: puts the SSE2 kernels in. */
void ZuvoPcmDspInitSse2(ZuvoPcmDsp *dsp);

#ifdef __cplusplus
}
#endif

#endif
