// Runs a scope on the kernel tables that a processor flags mask leaves (0: the portable ones).
#ifndef ZUVO_TESTS_SUPPORT_CPU_MASK_H
#define ZUVO_TESTS_SUPPORT_CPU_MASK_H

#include <stdint.h>

#include "decoder/zuvo_cpu.h"

struct CpuMask {
  uint32_t saved;
  explicit CpuMask(uint32_t mask) : saved(ZuvoCpuSetMask(mask)) {}
  ~CpuMask() { ZuvoCpuSetMask(saved); }
  CpuMask(const CpuMask &) = delete;
  CpuMask &operator=(const CpuMask &) = delete;
};

#endif
