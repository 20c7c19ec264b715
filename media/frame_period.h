// Frame periods of the conversion layer, in 1/100000 s.
#ifndef ZUVO_MEDIA_FRAME_PERIOD_H
#define ZUVO_MEDIA_FRAME_PERIOD_H

#include <cstdint>

// The period of num / den frames a second; 0 when num is 0.
inline uint64_t FramePeriod(uint32_t num, uint32_t den) {
  return num ? 100000ull * den / num : 0;
}

#endif
