/* Internal step of the sound decoder, open to the tests. */
#ifndef ZUVO_DECODER_SOUND_INTERNAL_H
#define ZUVO_DECODER_SOUND_INTERNAL_H

#include <stdint.h>

#include "decoder/zuvo_sound.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Reads a coded frame's coefficients (T x e floats, transform t at t x e) without
 * transforming them.  Returns the frame's byte count or ZUVO_SOUND_DAMAGED. */
int32_t ZuvoReadSoundCoefficients(const ZuvoAudioDecoder *dec, const uint8_t *frame, uint32_t avail,
                                  float *coefficients);

#ifdef __cplusplus
}
#endif

#endif
