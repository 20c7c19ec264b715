// The driver's run-time state of the calling thread, shared with the doubled-line strategies
// and read by tests.  Internal to the display code.
#ifndef ZUVO_DISPLAY_YUV_BLIT_STATE_H
#define ZUVO_DISPLAY_YUV_BLIT_STATE_H

#include <stdint.h>

#include "display/yuv_blit.h"

// Plain data, zero at the start of every thread.
struct YUVBlitState {
  YUVMainLoop main_even, main_odd;  // slots the walk calls
  YUVMainLoop real_even, real_odd;  // the family's loops behind them
  YUVRowsLoop rows_even, rows_odd;  // their several-pair forms; null: none, or doubled lines
  YUVSpanKernel span_one, span_two;
  uint32_t group_mask;
  uint32_t bpp;
  uint32_t *doubled_word;  // the doubled-line word of this conversion
  bool doubled_measuring;
  uint32_t *lead_word;
  uint32_t lead_start;
  bool temp_refused;  // tests: make the temporary line pair allocation fail
};

// Initial-exec, as the cursor (yuv_blit.h).
extern __thread YUVBlitState yuv_state __attribute__((tls_model("initial-exec")));

#endif
