// The shared inverse DCT.  The arithmetic is 32-bit with wrapping products and sums (done in
// unsigned arithmetic) and arithmetic right shifts.
#include "decoder/zuvo_idct.h"

#include "decoder/zuvo_cpu.h"
#include "decoder/zuvo_idct_dsp.h"

namespace {

// Sums and differences go through uint32_t, so overflow wraps instead of being undefined for
// int32_t.
inline int32_t Add(int32_t a, int32_t b) { return (int32_t)((uint32_t)a + (uint32_t)b); }
inline int32_t Sub(int32_t a, int32_t b) { return (int32_t)((uint32_t)a - (uint32_t)b); }
// The product wraps to 32 bits and then shifts arithmetically by 11, which scales a by k / 2048.
// For example, a = 4096 and k = 2896 give 5792.
inline int32_t MulShift(int32_t a, int32_t k) { return (int32_t)((uint32_t)a * (uint32_t)k) >> 11; }

// One 8-point pass: x[0..7] at stride `in`, results at stride `out`.
__attribute__((always_inline)) inline void Pass(const int32_t *x, int in, int32_t *y, int out) {
  int32_t x0 = x[0], x1 = x[in], x2 = x[2 * in], x3 = x[3 * in];
  int32_t x4 = x[4 * in], x5 = x[5 * in], x6 = x[6 * in], x7 = x[7 * in];
  int32_t a0 = Add(x0, x4), a1 = Sub(x0, x4), a2 = Add(x2, x6);
  int32_t a3 = Sub(MulShift(Sub(x2, x6), 2896), a2);
  int32_t b0 = Add(a0, a2), b3 = Sub(a0, a2), b1 = Add(a1, a3), b2 = Sub(a1, a3);
  int32_t s1 = Add(x5, x3), d1 = Sub(x5, x3), s2 = Add(x1, x7), d2 = Sub(x1, x7);
  int32_t c0 = Add(s2, s1);
  int32_t e = MulShift(Add(d2, d1), 3784);
  int32_t c1 = Add(Sub(MulShift(d1, -5352), c0), e);
  int32_t c2 = Sub(MulShift(Sub(s2, s1), 2896), c1);
  int32_t c3 = Add(Sub(MulShift(d2, 2217), e), c2);
  y[0] = Add(b0, c0);
  y[out] = Add(b1, c1);
  y[2 * out] = Add(b2, c2);
  y[3 * out] = Sub(b3, c3);
  y[4 * out] = Add(b3, c3);
  y[5 * out] = Sub(b2, c2);
  y[6 * out] = Sub(b1, c1);
  y[7 * out] = Sub(b0, c0);
}

}  // namespace

extern "C" void ZuvoIDCT8x8Values(const int16_t coef[64], const uint32_t table[64], int32_t out[64]) {
  int32_t x[64], t[64];
  // Each coefficient is scaled by its table entry as a wrapping 32-bit product and shifted down by
  // 11.
  for (int k = 0; k < 64; k++) x[k] = (int32_t)((uint32_t)(int32_t)coef[k] * table[k]) >> 11;
  for (int j = 0; j < 8; j++) {
    int ac = 0;
    for (int i = 1; i < 8; i++) ac |= coef[8 * i + j];
    // When rows 1..7 of column j are zero, every row of that column takes x[j] directly instead of
    // running the pass.
    if (ac == 0) {
      for (int i = 0; i < 8; i++) t[8 * i + j] = x[j];
    } else {
      Pass(x + j, 8, t + j, 8);
    }
  }
  for (int i = 0; i < 8; i++) {
    int32_t y[8];
    Pass(t + 8 * i, 1, y, 1);
    // Adding 127 before the arithmetic shift by 8 rounds the result. For example, 384 becomes 511
    // >> 8 = 1.
    for (int j = 0; j < 8; j++) out[8 * i + j] = Add(y[j], 127) >> 8;
  }
}

extern "C" void ZuvoIDCT8x8(const int16_t coef[64], const uint32_t table[64], uint8_t *out, uint32_t pitch) {
  int32_t v[64];
  ZuvoIDCT8x8Values(coef, table, v);
  for (int i = 0; i < 8; i++)
    for (int j = 0; j < 8; j++) out[i * pitch + j] = (uint8_t)v[8 * i + j];
}

extern "C" void ZuvoIDCT8x8Doubled(const int16_t coef[64], const uint32_t table[64], uint8_t *out, uint32_t pitch) {
  int32_t v[64];
  ZuvoIDCT8x8Values(coef, table, v);
  for (int i = 0; i < 8; i++) {
    // Each value fills a 2x2 square, so the 8x8 block covers 16x16 pixels from out.
    uint8_t *row = out + 2 * i * pitch;
    for (int j = 0; j < 8; j++) {
      uint8_t s = (uint8_t)v[8 * i + j];
      row[2 * j] = row[2 * j + 1] = s;
      row[pitch + 2 * j] = row[pitch + 2 * j + 1] = s;
    }
  }
}

extern "C" void ZuvoIDCT8x8AddFrom(const int16_t coef[64], const uint32_t table[64], uint8_t *out, uint32_t pitch,
                                   const uint8_t *pred, uint32_t predPitch) {
  int32_t v[64];
  ZuvoIDCT8x8Values(coef, table, v);
  for (int i = 0; i < 8; i++)
    for (int j = 0; j < 8; j++) out[i * pitch + j] = (uint8_t)(pred[i * predPitch + j] + (uint32_t)v[8 * i + j]);
}

extern "C" void ZuvoIDCT8x8Add(const int16_t coef[64], const uint32_t table[64], uint8_t *out, uint32_t pitch,
                               const uint8_t pred[64]) {
  // pred is a packed 8x8 block with rows 8 bytes apart.
  ZuvoIDCT8x8AddFrom(coef, table, out, pitch, pred, 8);
}

extern "C" void ZuvoIdctDspInit(ZuvoIdctDsp *dsp, uint32_t cpu_flags) {
  // The portable kernels go in first. SSE2 and then AVX2 replace them when cpu_flags allows, so
  // the last allowed level's entries remain.
  dsp->put = ZuvoIDCT8x8;
  dsp->add = ZuvoIDCT8x8AddFrom;
#if ZUVO_SIMD_X86
  if (cpu_flags & ZUVO_CPU_SSE2) ZuvoIdctDspInitSse2(dsp);
  if (cpu_flags & ZUVO_CPU_AVX2) ZuvoIdctDspInitAvx2(dsp);
#else
  (void)cpu_flags;
#endif
}

extern "C" const ZuvoIdctDsp *ZuvoIdctDspGet(uint32_t cpu_flags) {
  // The tables are built once, on the first call, by ZuvoIdctDspInit.
  static const ZuvoCpuTables<ZuvoIdctDsp> tables(ZuvoIdctDspInit);
  return tables.get(cpu_flags);
}
