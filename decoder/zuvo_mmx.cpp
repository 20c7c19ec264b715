/*
 * Reports whether the processor has SSE2, and sets UseMMX from the SSE2 bit that the caller's
 * flags leave.
 */
#include "decoder/zuvo_mmx.h"

#include "decoder/zuvo_cpu.h"

int UseMMX = 0;

extern "C" int DetectMMX(uint32_t flags) {
  const int has = (ZuvoCpuFlags() & ZUVO_CPU_SSE2) ? 1 : 0;
  UseMMX = (ZuvoCpuFlagsFor(flags) & ZUVO_CPU_SSE2) ? 1 : 0;
  return has;
}
