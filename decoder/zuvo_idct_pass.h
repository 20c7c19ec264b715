/* The inverse DCT over vectors (internal), shared by the SIMD kernels so that their arithmetic
 * is the portable form's line for line.
 *
 * Ops gives the lane arithmetic of the portable pass on its vector type Ops::V: Add and Sub
 * wrapping at 32 bits, MulShift the low 32 bits of the product shifted right arithmetically by
 * 11.  For the whole block it also gives Load, Transpose and Sample over a block held as
 * V m[Ops::kHalves][8], where m[h][i] is row i, columns h * L .. h * L + L - 1 for L 32-bit lanes
 * a register (kHalves = 8 / L). */
#ifndef ZUVO_DECODER_IDCT_PASS_H
#define ZUVO_DECODER_IDCT_PASS_H

#include <stdint.h>

/* One 8-point pass: v[0..7] are the eight inputs, each a register of lanes, and receive the
 * eight results. */
template <class Ops, class V>
inline void ZuvoIdctPass(V v[8]) {
  const V x0 = v[0], x1 = v[1], x2 = v[2], x3 = v[3], x4 = v[4], x5 = v[5], x6 = v[6], x7 = v[7];
  const V a0 = Ops::Add(x0, x4), a1 = Ops::Sub(x0, x4), a2 = Ops::Add(x2, x6);
  const V a3 = Ops::Sub(Ops::MulShift(Ops::Sub(x2, x6), 2896), a2);
  const V b0 = Ops::Add(a0, a2), b3 = Ops::Sub(a0, a2), b1 = Ops::Add(a1, a3), b2 = Ops::Sub(a1, a3);
  const V s1 = Ops::Add(x5, x3), d1 = Ops::Sub(x5, x3), s2 = Ops::Add(x1, x7), d2 = Ops::Sub(x1, x7);
  const V c0 = Ops::Add(s2, s1);
  const V e = Ops::MulShift(Ops::Add(d2, d1), 3784);
  const V c1 = Ops::Add(Ops::Sub(Ops::MulShift(d1, -5352), c0), e);
  const V c2 = Ops::Sub(Ops::MulShift(Ops::Sub(s2, s1), 2896), c1);
  const V c3 = Ops::Add(Ops::Sub(Ops::MulShift(d2, 2217), e), c2);
  v[0] = Ops::Add(b0, c0);
  v[1] = Ops::Add(b1, c1);
  v[2] = Ops::Add(b2, c2);
  v[3] = Ops::Sub(b3, c3);
  v[4] = Ops::Add(b3, c3);
  v[5] = Ops::Sub(b2, c2);
  v[6] = Ops::Sub(b1, c1);
  v[7] = Ops::Sub(b0, c0);
}

/* The block's samples, the low 8 bits of each in its lane, transposed: m[h][j] holds column
 * j (h * L .. h * L + L - 1 for L lanes a register) of rows 0 .. 7.
 *   Ops::Load(coef, table, i, h)  row i's dequantised coefficients of piece h;
 *   Ops::Transpose(m)             m transposed, in the same layout;
 *   Ops::Sample(v)                (v + 127) >> 8, its low 8 bits.
 * The loops are unrolled so that the block stays in registers.  ZuvoIdctColumnSamplesFrom takes
 * the dequantised rows from load(i, h) instead. */
template <class Ops, class Load>
__attribute__((always_inline)) inline void ZuvoIdctColumnSamplesFrom(Load load, typename Ops::V m[Ops::kHalves][8]) {
#pragma GCC unroll 2
  for (int h = 0; h < Ops::kHalves; h++) {
#pragma GCC unroll 8
    for (int i = 0; i < 8; i++) m[h][i] = load(i, h);
    ZuvoIdctPass<Ops>(m[h]);
  }
  Ops::Transpose(m);
#pragma GCC unroll 2
  for (int h = 0; h < Ops::kHalves; h++) {
    ZuvoIdctPass<Ops>(m[h]);
#pragma GCC unroll 8
    for (int i = 0; i < 8; i++) m[h][i] = Ops::Sample(m[h][i]);
  }
}

template <class Ops>
__attribute__((always_inline)) inline void ZuvoIdctColumnSamples(const int16_t coef[64], const uint32_t table[64],
                                                                 typename Ops::V m[Ops::kHalves][8]) {
  ZuvoIdctColumnSamplesFrom<Ops>(
      [&](int i, int h) __attribute__((always_inline)) { return Ops::Load(coef, table, i, h); }, m);
}

/* The same in the block's layout: m[h][i] is row i. */
template <class Ops>
__attribute__((always_inline)) inline void ZuvoIdctSamples(const int16_t coef[64], const uint32_t table[64],
                                                           typename Ops::V m[Ops::kHalves][8]) {
  ZuvoIdctColumnSamples<Ops>(coef, table, m);
  Ops::Transpose(m);
}

#endif
