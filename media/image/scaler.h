/* The image resampler: a picture of 32-bit pixels scaled to another size by a separable
 * filter, a horizontal and a vertical pass through tables of weights built once per pair of
 * sizes.  All arithmetic is in 64-bit floating point without contraction, so results are the
 * same at every optimisation level.  Compiles as C and as C++. */
#ifndef ZUVO_MEDIA_IMAGE_SCALER_H
#define ZUVO_MEDIA_IMAGE_SCALER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Kernel indices. */
enum { SCALER_CUBIC = 0, SCALER_TRIANGLE = 1, SCALER_BOX = 2 };

double FilterCubic(double x);    /* B = C = 1/3, support 2 */
double FilterTriangle(double x); /* support 1 */
double FilterBox(double x);      /* 1 on (-0.5, 0.5], support 0.5 */

typedef struct ScalerEntry {
  double weight;
  uint32_t index; /* source pixel, edges already mirrored */
} ScalerEntry;

/* One axis: for destination pixel i, counts[i] entries from entries[i x stride]. */
typedef struct ScalerAxis {
  int32_t *counts;
  ScalerEntry *entries;
  int32_t stride;
} ScalerAxis;

typedef struct Scaler {
  int32_t kernel, dst_width, dst_height, src_width, src_height;
  ScalerAxis horizontal, vertical;
  double *work;     /* the sums of up to 4 columns: 4 per column and source row */
  uint32_t *pixels; /* the source picture, each pixel fetched once */
} Scaler;

/* Returns source pixel x of a row as a 32-bit value. */
typedef uint32_t (*ScalerFetch)(const uint8_t *row, int32_t x);

/* Null when memory runs out or a size is below 1. */
Scaler *ScalerOpen(int32_t kernel, int32_t dst_width, int32_t dst_height, int32_t src_width,
                   int32_t src_height);
/* Destination pixel (x, y) at dst + y x dst_pitch + 4x; source row r at src + r x src_pitch
 * (pitches in bytes, either may be negative). */
void ScalerApply(Scaler *scaler, uint8_t *dst, ptrdiff_t dst_pitch, const uint8_t *src,
                 ptrdiff_t src_pitch, ScalerFetch fetch);
void ScalerClose(Scaler *scaler);

/* Builds one axis of n destination pixels from m source pixels; 0 on success, -1 when
 * memory runs out (nothing stays allocated). */
int ScalerBuildAxis(int32_t n, int32_t m, double (*kernel)(double), double support,
                    ScalerAxis *axis);
void ScalerFreeAxis(ScalerAxis *axis);

#ifdef __cplusplus
}
#endif

#endif
