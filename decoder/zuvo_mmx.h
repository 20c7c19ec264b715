/* The one-time processor check that decides whether the SIMD paths may run.  "MMX" in the
 * names is the design's; the SIMD paths themselves are SSE2. */
#ifndef ZUVO_DECODER_MMX_H
#define ZUVO_DECODER_MMX_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Conversion flag that turns the SIMD paths off. */
#define ZUVO_FLAG_NO_MMX 0x40000u

/* 1 when the SIMD paths may run (set by the last DetectMMX call). */
extern int UseMMX;

/* Returns 1 when the processor has the SIMD instructions, else 0; sets UseMMX to 1 when it
 * has them and flags lacks ZUVO_FLAG_NO_MMX, else to 0. */
int DetectMMX(uint32_t flags);

#ifdef __cplusplus
}
#endif

#endif
