/* The kernel table of the change counts (internal): histograms of the values of a plane that
 * differ from one or two others by more than a threshold, in a portable and an AVX2 form with
 * identical counts. */
#ifndef ZUVO_COMPRESSOR_COUNT_H
#define ZUVO_COMPRESSOR_COUNT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZuvoCountDsp {
  /* Adds to histogram (257 words: a count for each value, then their total) the values
   * plane[i], i in [0, n), that differ from a[i] by more than ta and, when b is not NULL, from
   * b[i] by more than tb. */
  void (*changed)(uint32_t histogram[257], const uint8_t *plane, const uint8_t *a, uint32_t ta, const uint8_t *b,
                  uint32_t tb, size_t n);
} ZuvoCountDsp;

/* Fills dsp for cpu_flags: the portable kernel, then what cpu_flags allow. */
void ZuvoCountDspInit(ZuvoCountDsp *dsp, uint32_t cpu_flags);
/* The table filled once for cpu_flags' level. */
const ZuvoCountDsp *ZuvoCountDspGet(uint32_t cpu_flags);
/* x86 builds: puts the AVX2 kernel in. */
void ZuvoCountDspInitAvx2(ZuvoCountDsp *dsp);

#ifdef __cplusplus
}

#include "compressor/zuvo_histogram.h"

/* The portable form of ZuvoCountDsp::changed over i = begin .. end - 1. */
inline void ZuvoCountChanged(uint32_t histogram[257], const uint8_t *plane, const uint8_t *a, uint32_t ta,
                             const uint8_t *b, uint32_t tb, size_t begin, size_t end) {
  auto differs = [](int v, int w, uint32_t t) { return uint32_t(v > w ? v - w : w - v) > t; };
  ZuvoCountValues(histogram, begin, end, [&](size_t i, unsigned *value) {
    const int v = plane[i];
    uint32_t counted = differs(v, a[i], ta);
    if (b) counted &= differs(v, b[i], tb);
    *value = (unsigned)v;
    return counted;
  });
}
#endif

#endif
