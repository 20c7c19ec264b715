/*
 * Probes the processor once for SSE2 and AVX2, ANDs the result with a process-wide mask, and maps
 * the flags to a kernel-table level and back. ZuvoCpuProcessorFlags caches the probe, and
 * ZuvoCpuFlags combines it with the atomic mask that ZuvoCpuSetMask swaps, so a new mask affects
 * only later calls. ZuvoCpuFlagsFor drops every flag for callers whose flags ask for the portable
 * path.
 */
#include "decoder/zuvo_cpu.h"

#include <atomic>

#include "decoder/zuvo_video.h"
#include "display/zuvo_pixel.h"

// Open flags and conversion flags carry the portable-path bit at the same place.
static_assert(ZUVO_OPEN_NO_MMX == ZUVO_CONV_NO_MMX, "one portable-path bit");

#if ZUVO_SIMD_X86
#include <cpuid.h>
#endif

namespace {

// Relaxed order is enough because only the mask's own value is shared; all bits start set, so
// nothing is masked until ZuvoCpuSetMask.
std::atomic<uint32_t> cpu_mask{0xFFFFFFFFu};

uint32_t probe() {
  uint32_t flags = 0;
#if ZUVO_SIMD_X86
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return 0;
  if (d & bit_SSE2) flags |= ZUVO_CPU_SSE2;
  /* AVX2 needs the processor's bit and a system that saves the SSE and AVX state (XCR0). */
  const bool saves_avx = (c & bit_OSXSAVE) && (c & bit_AVX);
  if (saves_avx && __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_AVX2)) {
    uint32_t lo, hi;
    __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    // XCR0 bits 1 and 2 mean the system saves the SSE and AVX register state; AVX2 is reported
    // only when both are set.
    if ((lo & 6u) == 6u) flags |= ZUVO_CPU_AVX2;
  }
#endif
  return flags;
}

}  // namespace

extern "C" uint32_t ZuvoCpuProcessorFlags(void) {
  // A function-local static is initialised once even under concurrent first calls, so probe runs
  // one time per process.
  static const uint32_t flags = probe();
  return flags;
}

extern "C" uint32_t ZuvoCpuFlags(void) {
  return ZuvoCpuProcessorFlags() & cpu_mask.load(std::memory_order_relaxed);
}

extern "C" uint32_t ZuvoCpuFlagsFor(uint32_t flags) {
  return (flags & ZUVO_CONV_NO_MMX) ? 0u : ZuvoCpuFlags();
}

extern "C" uint32_t ZuvoCpuSetMask(uint32_t mask) {
  return cpu_mask.exchange(mask, std::memory_order_relaxed);
}

extern "C" int ZuvoCpuLevel(uint32_t cpu_flags) {
  // Without SSE2 the level is portable even if AVX2 is set, since the AVX2 level needs both flags.
  if (!(cpu_flags & ZUVO_CPU_SSE2)) return ZUVO_CPU_LEVEL_PORTABLE;
  return (cpu_flags & ZUVO_CPU_AVX2) ? ZUVO_CPU_LEVEL_AVX2 : ZUVO_CPU_LEVEL_SSE2;
}

extern "C" uint32_t ZuvoCpuLevelFlags(int level) {
  switch (level) {
    case ZUVO_CPU_LEVEL_SSE2: return ZUVO_CPU_SSE2;
    case ZUVO_CPU_LEVEL_AVX2: return ZUVO_CPU_SSE2 | ZUVO_CPU_AVX2;
    default: return 0;
  }
}
