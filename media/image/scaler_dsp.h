/* The resampler's kernel table (internal): both passes over a picture held as 32-bit pixels,
 * in a portable and an SSE2 form with identical results (each sum adds the same products in
 * the same order). */
#ifndef ZUVO_MEDIA_IMAGE_SCALER_DSP_H
#define ZUVO_MEDIA_IMAGE_SCALER_DSP_H

#include <math.h>
#include <stddef.h>
#include <stdint.h>

#include "media/image/scaler.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ScalerDsp {
  /* The scaler's picture from pixels (src_width a row, top row first) into dst. */
  void (*apply_held)(Scaler *s, uint8_t *dst, ptrdiff_t dst_pitch, const uint32_t *pixels);
} ScalerDsp;

/* Fills dsp for cpu_flags: the portable kernel, then those cpu_flags allow. */
void ScalerDspInit(ScalerDsp *dsp, uint32_t cpu_flags);
/* The table filled once for cpu_flags' level. */
const ScalerDsp *ScalerDspGet(uint32_t cpu_flags);
/* x86 builds: put the SSE2 kernel in. */
void ScalerDspInitSse2(ScalerDsp *dsp);

/* Destination columns whose horizontal sums the scaler's work holds at once (4 at most), for a
 * destination dst_width wide: it holds 4 sums of each of those columns for every source row. */
static inline int32_t ScalerWorkColumns(int32_t dst_width) { return dst_width < 4 ? dst_width : 4; }

/* A channel's sum as a byte: 0 at or below 0, 255 from 254.5, else rounded up from a fraction
 * above about 0.000001. */
static inline uint32_t ScalerToByte(double v) {
  if (v <= 0.0) return 0;
  if (v >= 254.5) return 255;
  return (uint32_t)nearbyint(v + 0.4999989867210388);
}

#ifdef __cplusplus
}
#endif

#endif
