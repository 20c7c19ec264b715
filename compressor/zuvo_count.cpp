// The change counts' portable kernel and their table.
#include "compressor/zuvo_count.h"

#include "decoder/zuvo_cpu.h"

namespace {

// The portable kernel over the whole range 0 .. n, with the signature of ZuvoCountDsp::changed, so
// that it can fill the table's slot directly.
void changed(uint32_t histogram[257], const uint8_t *plane, const uint8_t *a, uint32_t ta, const uint8_t *b,
             uint32_t tb, size_t n) {
  ZuvoCountChanged(histogram, plane, a, ta, b, tb, 0, n);
}

}  // namespace

extern "C" {

void ZuvoCountDspInit(ZuvoCountDsp *dsp, uint32_t cpu_flags) {
  dsp->changed = changed;
#if ZUVO_SIMD_X86
  // The AVX2 kernel replaces the portable one; it counts its last n mod 32 values through
  // ZuvoCountChanged, so both forms give the same histogram.
  if (cpu_flags & ZUVO_CPU_AVX2) ZuvoCountDspInitAvx2(dsp);
#else
  (void)cpu_flags;
#endif
}

const ZuvoCountDsp *ZuvoCountDspGet(uint32_t cpu_flags) {
  static const ZuvoCpuTables<ZuvoCountDsp> tables(ZuvoCountDspInit);
  return tables.get(cpu_flags);
}

}  // extern "C"
