// The driver's process-wide run-time state, shared with the doubled-line strategies and read
// by tests.  Internal to the display code.
#ifndef ZUVO_DISPLAY_YUV_BLIT_STATE_H
#define ZUVO_DISPLAY_YUV_BLIT_STATE_H

#include <stdint.h>

#include "display/yuv_blit.h"

struct YUVBlitState {
  YUVMainLoop main_even = nullptr, main_odd = nullptr;  // slots the walk calls
  YUVMainLoop real_even = nullptr, real_odd = nullptr;  // the family's loops behind them
  YUVSpanKernel span_one = nullptr, span_two = nullptr;
  uint32_t group_mask = 3;
  uint32_t bpp = 4;
  uint32_t *doubled_word = nullptr;  // the doubled-line word of this conversion
  bool doubled_measuring = false;
  uint32_t *lead_word = nullptr;
  uint32_t lead_start = 0;
  bool swapped = false;               // chroma tables held exchanged
  uint8_t *temp = nullptr, *temp_line1 = nullptr;
  uint32_t temp_capacity = 0;
  bool temp_refused = false;          // tests: make the line pair allocation fail
};

extern YUVBlitState yuv_state;

#endif
