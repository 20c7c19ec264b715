// The pixel conversion's portable kernel and its table.
#include "compressor/zuvo_convert.h"

#include "decoder/zuvo_cpu.h"

namespace {

void pairs(const uint8_t *row0, const uint8_t *row1, uint32_t n, uint8_t *y0, uint8_t *y1, uint8_t *a0, uint8_t *a1,
           uint8_t *cr, uint8_t *cb) {
  for (uint32_t gx = 0; gx < n; gx++) {
    // Each pixel is 4 bytes, so pixel 2gx starts at byte 8gx: gx = 3 takes pixels 6 and 7 of both
    // rows.
    const uint8_t *const p[4] = {row0 + 8 * gx, row0 + 8 * gx + 4, row1 + 8 * gx, row1 + 8 * gx + 4};
    ZuvoConvertPair(p, y0, y1, a0, a1, 2 * gx, 2 * gx + 1, cr + gx, cb + gx);
  }
}

}  // namespace

extern "C" {

void ZuvoConvertDspInit(ZuvoConvertDsp *dsp, uint32_t cpu_flags) {
  // The portable kernel goes in first, so the entry is set even when no AVX2 kernel replaces it.
  dsp->pairs = pairs;
#if ZUVO_SIMD_X86
  if (cpu_flags & ZUVO_CPU_AVX2) ZuvoConvertDspInitAvx2(dsp);
#else
  (void)cpu_flags;
#endif
}

const ZuvoConvertDsp *ZuvoConvertDspGet(uint32_t cpu_flags) {
  // Built once, on the first call, as a function-local static.
  static const ZuvoCpuTables<ZuvoConvertDsp> tables(ZuvoConvertDspInit);
  return tables.get(cpu_flags);
}

}  // extern "C"
