/* The millisecond timer that both libraries export.  Compiles as C and as C++. */
#ifndef ZUVO_DECODER_OLM_TIMER_H
#define ZUVO_DECODER_OLM_TIMER_H

#include <stdint.h>

#include "platform/export.h"

/* Milliseconds since the first call; never runs backwards. */
ZUVO_EXPORT(OLM_MAKE) uint32_t OLMTimerRead(void);

#endif
