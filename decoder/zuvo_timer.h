/* The millisecond timer: counts from 0 at its first call on the performance counter, is pulled
 * back to the tick count whenever the two drift more than 200 ms apart over one interval, and
 * never runs backwards. */
#ifndef ZUVO_DECODER_TIMER_H
#define ZUVO_DECODER_TIMER_H

#include "decoder/olm_timer.h"

#ifdef __cplusplus
extern "C" {
#endif
/* Forgets the timer state, so that the next OLMTimerRead is a first call (tests only). */
void OLMTimerReset(void);
#ifdef __cplusplus
}
#endif

#endif
