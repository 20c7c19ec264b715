/* The two paths of the 16-bit sample conversion (internal; tests compare them). */
#ifndef ZUVO_DECODER_SOUND_PCM_H
#define ZUVO_DECODER_SOUND_PCM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

void ZuvoFloatToPcm16Portable(const float *in, uint32_t count, float scale, int16_t *out);
void ZuvoFloatToPcm16StereoPortable(const float *left, const float *right, uint32_t count, float scale,
                                    int16_t *out);
void ZuvoFloatToPcm16Sse2(const float *in, uint32_t count, float scale, int16_t *out);
void ZuvoFloatToPcm16StereoSse2(const float *left, const float *right, uint32_t count, float scale,
                                int16_t *out);

#ifdef __cplusplus
}
#endif

#endif
