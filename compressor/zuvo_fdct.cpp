// Forward 8x8 DCT and quantisers.
#include "compressor/zuvo_kernels.h"
#include "decoder/zuvo_blocktables.h"
#include "decoder/zuvo_cpu.h"

namespace {

// One 8-point pass; products are exact in 64 bits.
inline void Pass(int64_t x0, int64_t x1, int64_t x2, int64_t x3, int64_t x4, int64_t x5, int64_t x6,
                 int64_t x7, int64_t out[8]) {
  // Butterfly: the sums a..d feed the even outputs, the differences e..h the odd ones.
  int64_t a = x0 + x7, b = x1 + x6, c = x2 + x5, d = x3 + x4;
  int64_t e = x0 - x7, f = x1 - x6, g = x2 - x5, h = x3 - x4;
  out[0] = a + b + c + d;
  out[4] = (a + d) - (b + c);
  // Multiplying by 1448 and shifting by 11 floors the product over 2048: for (a - d) + (b - c) =
  // 100, 144800 >> 11 gives 70.
  int64_t t = ((a - d) + (b - c)) * 1448 >> 11;
  out[2] = (a - d) + t;
  out[6] = (a - d) - t;
  int64_t r = (g + f) * 1448 >> 11;
  int64_t u = ((g + h) - (e + f)) * 784 >> 11;
  int64_t v = u + ((g + h) * 1108 >> 11);
  int64_t w = u + ((e + f) * 2676 >> 11);
  out[1] = e + r + w;
  out[7] = e + r - w;
  out[3] = e - r - v;
  out[5] = e - r + v;
}

void Transform(const int32_t in[64], int32_t coef[64]) {
  int64_t rows[64];
  for (int i = 0; i < 8; i++) {
    const int32_t *x = in + 8 * i;
    // The inputs are scaled by 256 before the row pass, as the SIMD kernels do by shifting left by
    // 8, so that every form sees the same values.
    Pass((int64_t)x[0] * 256, (int64_t)x[1] * 256, (int64_t)x[2] * 256, (int64_t)x[3] * 256,
         (int64_t)x[4] * 256, (int64_t)x[5] * 256, (int64_t)x[6] * 256, (int64_t)x[7] * 256, rows + 8 * i);
  }
  // The column pass runs on column j of the row results, and its output i becomes row i, column j
  // of coef.
  for (int j = 0; j < 8; j++) {
    int64_t out[8];
    Pass(rows[j], rows[8 + j], rows[16 + j], rows[24 + j], rows[32 + j], rows[40 + j], rows[48 + j],
         rows[56 + j], out);
    // Narrowed to 32 bits.
    for (int i = 0; i < 8; i++) coef[8 * i + j] = (int32_t)out[i];
  }
}

// Multipliers of every quantiser, made once (a function's static: after the first call, a
// test of its guard).
struct QuantTables {
  uint32_t intra[16][64], residue[16][64];
  QuantTables() {
    for (unsigned q = 0; q < 16; q++) {
      const uint32_t *ti = ZuvoIntraDequant(q), *tr = ZuvoResidueDequant(q);
      for (int k = 0; k < 64; k++) {
        // The multiplier is 2^35 / dequant, rounded to nearest; with Quantize's shift by 30 the
        // result is about coef * 32 / dequant: dequant 16 gives 2^31, and coef 1000 then quantises
        // to 2000.
        intra[q][k] = (uint32_t)((((uint64_t)1 << 35) + ti[k] / 2) / ti[k]);
        residue[q][k] = (uint32_t)((((uint64_t)1 << 35) + tr[k] / 2) / tr[k]);
      }
    }
  }
};

const QuantTables &Quant() {
  static const QuantTables tables;
  return tables;
}

void forward_dct(const uint8_t *pixels, int32_t coef[64]) {
  int32_t in[64];
  for (int i = 0; i < 64; i++) in[i] = pixels[i];
  Transform(in, coef);
}

void forward_dct_residue(const int8_t *residue, int32_t coef[64]) {
  int32_t in[64];
  for (int i = 0; i < 64; i++) in[i] = residue[i];
  Transform(in, coef);
}

void Quantize(const uint32_t m[64], const int32_t coef[64], int16_t out[64]) {
  for (int k = 0; k < 64; k++) {
    // The bias is one less than half of 2^30, so a quotient exactly halfway rounds down and the
    // others round to the nearest value; the shift floors negative products as well.
    int64_t p = (int64_t)coef[k] * (int64_t)m[k] + 0x1FFFFFFF;
    // Only the low 16 bits of the quotient are kept.
    out[k] = (int16_t)(uint16_t)(uint64_t)(p >> 30);
  }
}

}  // namespace

extern "C" {

void ZuvoForwardDCT(const uint8_t *pixels, int32_t coef[64]) {
  // The table for the running CPU's flags is looked up on every call; ZuvoForwardDCTResidue
  // dispatches the same way.
  ZuvoQuantDspGet(ZuvoCpuFlags())->forward_dct(pixels, coef);
}

void ZuvoForwardDCTResidue(const int8_t *residue, int32_t coef[64]) {
  ZuvoQuantDspGet(ZuvoCpuFlags())->forward_dct_residue(residue, coef);
}

// q & 15 keeps any q inside the 16 tables, so q = 17 reads quantiser 1.
const uint32_t *ZuvoIntraQuant(unsigned q) { return Quant().intra[q & 15]; }

const uint32_t *ZuvoResidueQuant(unsigned q) { return Quant().residue[q & 15]; }

void ZuvoQuantDspInit(ZuvoQuantDsp *dsp, uint32_t cpu_flags) {
  // The portable entries go first; with SSE2, then with AVX2, both the quantiser entries and the
  // forward DCT pair are replaced in turn.
  dsp->quantize = Quantize;
  dsp->coefficient_bits = ZuvoCoefficientBits;
  dsp->forward_dct = forward_dct;
  dsp->forward_dct_residue = forward_dct_residue;
#if ZUVO_SIMD_X86
  if (cpu_flags & ZUVO_CPU_SSE2) {
    ZuvoQuantDspInitSse2(dsp);
    ZuvoQuantDspInitFdctSse2(dsp);
  }
  if (cpu_flags & ZUVO_CPU_AVX2) {
    ZuvoQuantDspInitAvx2(dsp);
    ZuvoQuantDspInitFdctAvx2(dsp);
  }
#else
  (void)cpu_flags;
#endif
}

const ZuvoQuantDsp *ZuvoQuantDspGet(uint32_t cpu_flags) {
  static const ZuvoCpuTables<ZuvoQuantDsp> tables(ZuvoQuantDspInit);
  return tables.get(cpu_flags);
}

// Quantises with the intra multipliers of q, through the running CPU's kernel.
void ZuvoQuantize(unsigned q, const int32_t coef[64], int16_t out[64]) {
  ZuvoQuantDspGet(ZuvoCpuFlags())->quantize(ZuvoIntraQuant(q), coef, out);
}

void ZuvoQuantizeResidue(unsigned q, const int32_t coef[64], int16_t out[64]) {
  ZuvoQuantDspGet(ZuvoCpuFlags())->quantize(ZuvoResidueQuant(q), coef, out);
}

}  // extern "C"
