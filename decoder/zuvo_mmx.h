/* The processor check that tells whether the SIMD paths may run.  "MMX" in the names is the
 * design's; the SIMD paths themselves are SSE2 and later.  The kernels do not read UseMMX:
 * they come from their modules' tables (decoder/zuvo_cpu.h). */
#ifndef ZUVO_DECODER_MMX_H
#define ZUVO_DECODER_MMX_H

#include <stdint.h>

#include "display/zuvo_pixel.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when the SIMD paths may run (set by the last DetectMMX call). */
extern int UseMMX;

/* Returns 1 when the processor has the SIMD instructions (under the mask of
 * ZuvoCpuSetMask), else 0; sets UseMMX to 1 when it has them and flags lacks
 * ZUVO_CONV_NO_MMX, else to 0. */
int DetectMMX(uint32_t flags);

#ifdef __cplusplus
}
#endif

#endif
