/* The processor's instruction-set flags, the process-wide mask over them, and the levels of
 * the kernel tables that every module with SIMD forms keeps.
 *
 * A module keeps one table of kernel pointers per level (portable, SSE2, AVX2), each filled
 * once by the module's init function for that level's flags: the portable kernels first, then
 * the SIMD kernels that the flags allow.  A caller takes the table for ZuvoCpuFlags(), or for
 * ZuvoCpuFlagsFor(flags) when it has conversion or open flags: their bit ZUVO_CONV_NO_MMX picks
 * the portable table for that call alone.  Nothing is written per call, so calls with and
 * without that bit may run at the same time.
 *
 * The mask starts with every bit set; tests and benchmarks clear bits with ZuvoCpuSetMask to
 * run a whole program (or a stretch of it) on lower levels.  A build without SIMD files (other
 * architectures, or configured with ZUVO_SIMD off) reports no flags, so every table is the
 * portable one.  Compiles as C and as C++. */
#ifndef ZUVO_DECODER_CPU_H
#define ZUVO_DECODER_CPU_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZUVO_CPU_SSE2 0x1u
#define ZUVO_CPU_AVX2 0x2u /* with the system saving the wide registers */

/* Table levels; a level needs the flags of ZuvoCpuLevelFlags and runs the kernels of every
 * level below it that it does not replace. */
enum { ZUVO_CPU_LEVEL_PORTABLE = 0, ZUVO_CPU_LEVEL_SSE2 = 1, ZUVO_CPU_LEVEL_AVX2 = 2, ZUVO_CPU_LEVELS = 3 };

/* What the processor has of the levels this build carries (probed once). */
uint32_t ZuvoCpuProcessorFlags(void);
/* The processor's flags ANDed with the mask. */
uint32_t ZuvoCpuFlags(void);
/* 0 when flags (conversion or open flags) carry ZUVO_CONV_NO_MMX, else ZuvoCpuFlags(). */
uint32_t ZuvoCpuFlagsFor(uint32_t flags);
/* Sets the process-wide mask; returns the one it replaces. */
uint32_t ZuvoCpuSetMask(uint32_t mask);
/* The highest level that cpu_flags allow, and the flags a level needs. */
int ZuvoCpuLevel(uint32_t cpu_flags);
uint32_t ZuvoCpuLevelFlags(int level);

#ifdef __cplusplus
}

/* One table per level, filled once by init (table, the level's flags). */
template <class Table>
struct ZuvoCpuTables {
  Table level[ZUVO_CPU_LEVELS];
  explicit ZuvoCpuTables(void (*init)(Table *, uint32_t)) {
    for (int l = 0; l < ZUVO_CPU_LEVELS; l++) init(&level[l], ZuvoCpuLevelFlags(l));
  }
  const Table *get(uint32_t cpu_flags) const { return &level[ZuvoCpuLevel(cpu_flags)]; }
};
#endif

#endif
