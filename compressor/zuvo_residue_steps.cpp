// The residue steps' kernel table.
#include "compressor/zuvo_residue_steps.h"

#include <stdlib.h>

#include "decoder/zuvo_cpu.h"

namespace {

// Reads the residue in ZuvoCoefficientOrder, so every array is by coding index; exactly[n] gathers
// the indices of length n, and at_least[n] is their union for lengths n and up.
void code_of(ZuvoResidueCode *code, const int8_t residue[64]) {
  uint64_t exactly[9] = {};
  unsigned top = 0;
  for (unsigned c = 0; c < 64; c++) {
    const int8_t v = residue[ZuvoCoefficientOrder[c]];
    // Negating through int keeps -128 at magnitude 128, length 8, the longest, so at_least[9]
    // stays empty.
    const uint32_t m = (uint32_t)(v < 0 ? -(int)v : v);
    const unsigned n = m ? 32u - (unsigned)__builtin_clz(m) : 0u;
    code->value[c] = v;
    code->magnitude[c] = (uint8_t)m;
    code->length[c] = (uint8_t)n;
    exactly[n] |= 1ull << c;
    if (n > top) top = n;
  }
  code->at_least[9] = 0;
  for (unsigned n = 9; n-- > 0;) code->at_least[n] = code->at_least[n + 1] | exactly[n];
  code->top = top;
}

// Each step moves one pixel from p + before to p + after, wrapped to 8 bits, so the distortion
// changes by that pixel's error alone: p 100, source 103, 0 to 4 takes off 3 and adds 1.
int measures(const ZuvoResidueSteps *steps, const uint8_t *prediction, const uint8_t *source, uint32_t distortion,
             uint32_t rate_base, int32_t *rate, uint32_t *dist) {
  int made = 0;
  for (uint32_t k = 0; k < steps->count; k++) {
    const unsigned at = ZuvoCoefficientOrder[steps->index[k]];
    const int p = prediction[at], src = source[at];
    const int was = (uint8_t)(p + (uint8_t)steps->before[k]), now = (uint8_t)(p + (uint8_t)steps->after[k]);
    distortion = distortion + (uint32_t)abs(now - src) - (uint32_t)abs(was - src);
    rate[k] = (int32_t)(steps->bits[k] * 256u + rate_base);
    dist[k] = distortion;
    made++;
    // The step that reaches distortion 0 is counted before stopping.
    if (!distortion) break;
  }
  return made;
}

}  // namespace

// Later forms overwrite earlier ones, so AVX2 wins where both flags are set.
void ZuvoResidueStepDspInit(ZuvoResidueStepDsp *dsp, uint32_t cpu_flags) {
  dsp->code_of = code_of;
  dsp->measures = measures;
#if ZUVO_SIMD_X86
  if (cpu_flags & ZUVO_CPU_SSE2) ZuvoResidueStepDspInitSse2(dsp);
  if (cpu_flags & ZUVO_CPU_AVX2) ZuvoResidueStepDspInitAvx2(dsp);
#else
  (void)cpu_flags;
#endif
}

const ZuvoResidueStepDsp *ZuvoResidueStepDspGet(uint32_t cpu_flags) {
  static const ZuvoCpuTables<ZuvoResidueStepDsp> tables(ZuvoResidueStepDspInit);
  return tables.get(cpu_flags);
}

void ZuvoResidueCodeOf(ZuvoResidueCode *code, const int8_t residue[64]) {
  ZuvoResidueStepDspGet(ZuvoCpuFlags())->code_of(code, residue);
}
