// The DCT candidates' measures through the kernel tables of one level, one kernel after the
// other: the portable level's and the SSE2 level's forms.
#include "compressor/zuvo_dctmeasure.h"

#include "compressor/zuvo_candidates.h"
#include "compressor/zuvo_dcteach.h"
#include "compressor/zuvo_kernels.h"
#include "compressor/zuvo_sad.h"
#include "decoder/zuvo_blocktables.h"
#include "decoder/zuvo_cpu.h"
#include "decoder/zuvo_idct_dsp.h"

namespace {

// The intra measures against a block (doubled false) or a halved area (doubled true).
template <int kLevel, bool kDoubled>
int Intra(const int32_t coef[64], const uint32_t multiplier[64], const uint32_t dequant[64], const uint8_t *source,
          uint32_t measure[2]) {
  // The flags of the fixed level kLevel, not of the running CPU, so each instantiation takes that
  // level's quantiser, inverse DCT and sums from end to end.
  const uint32_t flags = ZuvoCpuLevelFlags(kLevel);
  const ZuvoQuantDsp *quantiser = ZuvoQuantDspGet(flags);
  int16_t quant[64];
  quantiser->quantize(multiplier, coef, quant);
  // When every AC coefficient is 0, nothing is written to measure and 0 is returned; ZuvoIntraEach
  // then stops at this quantiser without counting it.
  if (ZuvoAcZero(quant)) return 0;
  uint8_t block[64];
  // The inverse DCT writes the 8x8 block with a stride of 8, contiguous in raster order like
  // source.
  ZuvoIdctDspGet(flags)->put(quant, dequant, block, 8);
  measure[0] = quantiser->coefficient_bits(quant);
  const ZuvoSadDsp *sad = ZuvoSadDspGet(flags);
  measure[1] = kDoubled ? sad->doubled_sad(block, source) : sad->block_sad(block, source);
  return 1;
}

template <int kLevel>
int Residue(const int32_t coef[64], const uint32_t multiplier[64], const uint32_t dequant[64],
            const uint8_t prediction[64], const uint8_t source[64], uint32_t measure[2]) {
  const uint32_t flags = ZuvoCpuLevelFlags(kLevel);
  const ZuvoQuantDsp *quantiser = ZuvoQuantDspGet(flags);
  int16_t quant[64];
  quantiser->quantize(multiplier, coef, quant);
  // The DC is clamped before both the inverse DCT and the bit count, so that both measure the
  // coefficients as they will be coded.
  quant[0] = ZuvoClampResidueDC(quant[0]);
  uint8_t block[64];
  ZuvoIdctDspGet(flags)->add(quant, dequant, block, 8, prediction, 8);
  measure[0] = quantiser->coefficient_bits(quant);
  measure[1] = ZuvoSadDspGet(flags)->block_sad(block, source);
  // Unlike Intra, measure is always filled; the return only tells whether an AC coefficient
  // survived, and ZuvoResidueEach counts this quantiser in and then stops when it is 0.
  return !ZuvoAcZero(quant);
}

// All six slots come from one level, so the single and the _each entries agree; a later level's
// call overwrites every one of them.
template <int kLevel>
void InitLevel(ZuvoDctMeasureDsp *dsp) {
  dsp->intra = Intra<kLevel, false>;
  dsp->residue = Residue<kLevel>;
  dsp->scaled = Intra<kLevel, true>;
  dsp->intra_each = ZuvoIntraEach<Intra<kLevel, false>>;
  dsp->residue_each = ZuvoResidueEach<Residue<kLevel>>;
  dsp->scaled_each = ZuvoIntraEach<Intra<kLevel, true>>;
}

// Collects the 16 per-quantiser pointers from the two getters, so that the _each kernels index
// them without a call per quantiser.
ZuvoDctQuantisers QuantisersOf(const uint32_t *(*multiplier)(unsigned), const uint32_t *(*dequant)(unsigned)) {
  ZuvoDctQuantisers tables;
  for (unsigned q = 0; q < 16; q++) {
    tables.multiplier[q] = multiplier(q);
    tables.dequant[q] = dequant(q);
  }
  return tables;
}

}  // namespace

extern "C" const ZuvoDctQuantisers *ZuvoIntraQuantisers(void) {
  // Built on the first call as a function-local static and returned by address afterwards; the
  // residue tables below work the same way.
  static const ZuvoDctQuantisers tables = QuantisersOf(ZuvoIntraQuant, ZuvoIntraDequant);
  return &tables;
}

extern "C" const ZuvoDctQuantisers *ZuvoResidueQuantisers(void) {
  static const ZuvoDctQuantisers tables = QuantisersOf(ZuvoResidueQuant, ZuvoResidueDequant);
  return &tables;
}

extern "C" void ZuvoDctMeasureDspInit(ZuvoDctMeasureDsp *dsp, uint32_t cpu_flags) {
  InitLevel<ZUVO_CPU_LEVEL_PORTABLE>(dsp);
#if ZUVO_SIMD_X86
  // Each level overwrites what the one before it put, so the highest level that cpu_flags allow
  // wins: portable, then SSE2, then AVX2.
  if (cpu_flags & ZUVO_CPU_SSE2) InitLevel<ZUVO_CPU_LEVEL_SSE2>(dsp);
  if (cpu_flags & ZUVO_CPU_AVX2) ZuvoDctMeasureDspInitAvx2(dsp);
#else
  (void)cpu_flags;
#endif
}

extern "C" const ZuvoDctMeasureDsp *ZuvoDctMeasureDspGet(uint32_t cpu_flags) {
  static const ZuvoCpuTables<ZuvoDctMeasureDsp> tables(ZuvoDctMeasureDspInit);
  return tables.get(cpu_flags);
}
