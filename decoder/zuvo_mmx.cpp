#include "decoder/zuvo_mmx.h"

#include <atomic>
#include <cpuid.h>

int UseMMX = 0;

namespace {
std::atomic<int> probed{-1};

int probe() {
  unsigned eax, ebx, ecx, edx;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return 0;
  return (edx & bit_SSE2) ? 1 : 0;
}
}  // namespace

extern "C" int DetectMMX(uint32_t flags) {
  int has = probed.load(std::memory_order_relaxed);
  if (has < 0) {
    has = probe();
    probed.store(has, std::memory_order_relaxed);
  }
  UseMMX = (has && !(flags & ZUVO_FLAG_NO_MMX)) ? 1 : 0;
  return has;
}
