// The residue steps' kernel table.
#include "compressor/zuvo_residue_steps.h"
#include "decoder/zuvo_cpu.h"

namespace {

void code_of(ZuvoResidueCode *code, const int8_t residue[64]) {
  uint64_t exactly[9] = {};
  unsigned top = 0;
  for (unsigned c = 0; c < 64; c++) {
    const int8_t v = residue[ZuvoCoefficientOrder[c]];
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

}  // namespace

void ZuvoResidueStepDspInit(ZuvoResidueStepDsp *dsp, uint32_t cpu_flags) {
  dsp->code_of = code_of;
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
