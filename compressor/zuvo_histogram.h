// Histograms of byte values counted without a branch on the values (internal, C++ only).
#ifndef ZUVO_COMPRESSOR_HISTOGRAM_H
#define ZUVO_COMPRESSOR_HISTOGRAM_H

#include <stddef.h>
#include <stdint.h>

// Adds the values i = begin .. end - 1 that count: counted(i, &value) gives 1 for those (0 for
// the others) and the value.  Their number goes to histogram[256].  Neighbours go to two
// histograms in turn, so that two counts of one value do not wait for each other.
template <class Counted>
inline void ZuvoCountValues(uint32_t histogram[257], size_t begin, size_t end, Counted counted) {
  uint32_t other[256] = {}, total = 0;
  auto count = [&](uint32_t *h, size_t i) {
    unsigned value;
    const uint32_t c = counted(i, &value);
    h[value] += c;
    total += c;
  };
  size_t i = begin;
  for (; i + 2 <= end; i += 2) {
    count(histogram, i);
    count(other, i + 1);
  }
  if (i < end) count(histogram, i);
  for (int v = 0; v < 256; v++) histogram[v] += other[v];
  histogram[256] += total;
}

#endif
