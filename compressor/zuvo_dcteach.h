/* The DCT measures of a family's quantisers in turn through one quantiser's measure (internal,
 * C++): with an inline measure, one loop that keeps the block and the constants at hand. */
#ifndef ZUVO_COMPRESSOR_DCTEACH_H
#define ZUVO_COMPRESSOR_DCTEACH_H

#include "compressor/zuvo_dctmeasure.h"

template <int (*kMeasure)(const int32_t *, const uint32_t *, const uint32_t *, const uint8_t *, uint32_t *)>
int ZuvoIntraEach(const int32_t coef[64], const ZuvoDctQuantisers *tables, const uint8_t *source,
                  uint32_t measure[16][2]) {
  int q = 0;
  while (q < 16 && kMeasure(coef, tables->multiplier[q], tables->dequant[q], source, measure[q])) q++;
  return q;
}

template <int (*kMeasure)(const int32_t *, const uint32_t *, const uint32_t *, const uint8_t *, const uint8_t *,
                          uint32_t *)>
int ZuvoResidueEach(const int32_t coef[64], const ZuvoDctQuantisers *tables, const uint8_t *prediction,
                    const uint8_t *source, uint32_t measure[16][2]) {
  for (int q = 0; q < 16; q++)
    if (!kMeasure(coef, tables->multiplier[q], tables->dequant[q], prediction, source, measure[q])) return q + 1;
  return 16;
}

#endif
