/* The forward DCT over vectors (internal), shared by its SIMD kernels.
 *
 * The portable transform takes its products in 64 bits with multipliers of 2^-11 (1448, 784,
 * 1108, 2676); each of those is a multiplier with a smaller shift (181 >> 8, 49 >> 7, 277 >> 9,
 * 669 >> 9: the same quotient, so the same floor), whose products of 8-bit pixels or residues
 * times 256 stay below 2^30 in both passes.  So every step fits 32-bit lanes exactly.
 *
 * Ops gives, on its vector type Ops::V: Add, Sub, MulShift(a, k, s) = (a * k) >> s (low 32 bits
 * of the product, shifted arithmetically), and Transpose over a block held as
 * V m[Ops::kHalves][8], where m[h][i] is row i, columns h * L .. h * L + L - 1 for L 32-bit lanes
 * a register (kHalves = 8 / L). */
#ifndef ZUVO_COMPRESSOR_FDCT_PASS_H
#define ZUVO_COMPRESSOR_FDCT_PASS_H

/* One 8-point pass: v[0..7] are the eight inputs, each a register of lanes, and receive the
 * eight results. */
template <class Ops, class V>
__attribute__((always_inline)) inline void ZuvoFdctPass(V v[8]) {
  const V a = Ops::Add(v[0], v[7]), b = Ops::Add(v[1], v[6]), c = Ops::Add(v[2], v[5]), d = Ops::Add(v[3], v[4]);
  const V e = Ops::Sub(v[0], v[7]), f = Ops::Sub(v[1], v[6]), g = Ops::Sub(v[2], v[5]), h = Ops::Sub(v[3], v[4]);
  const V ad = Ops::Sub(a, d), bc = Ops::Sub(b, c), ef = Ops::Add(e, f), gh = Ops::Add(g, h);
  v[0] = Ops::Add(Ops::Add(a, d), Ops::Add(b, c));
  v[4] = Ops::Sub(Ops::Add(a, d), Ops::Add(b, c));
  const V t = Ops::MulShift(Ops::Add(ad, bc), 181, 8);
  v[2] = Ops::Add(ad, t);
  v[6] = Ops::Sub(ad, t);
  const V r = Ops::MulShift(Ops::Add(g, f), 181, 8);
  const V u = Ops::MulShift(Ops::Sub(gh, ef), 49, 7);
  const V w = Ops::Add(u, Ops::MulShift(ef, 669, 9)), x = Ops::Add(u, Ops::MulShift(gh, 277, 9));
  const V er = Ops::Add(e, r), e_r = Ops::Sub(e, r);
  v[1] = Ops::Add(er, w);
  v[7] = Ops::Sub(er, w);
  v[3] = Ops::Sub(e_r, x);
  v[5] = Ops::Add(e_r, x);
}

/* The coefficients of the block m (row i of the inputs times 256 in m[h][i]), left in m in the
 * same layout: the row pass on the transposed block, then the column pass. */
template <class Ops>
__attribute__((always_inline)) inline void ZuvoFdctBlock(typename Ops::V m[Ops::kHalves][8]) {
  Ops::Transpose(m);
#pragma GCC unroll 2
  for (int h = 0; h < Ops::kHalves; h++) ZuvoFdctPass<Ops>(m[h]);
  Ops::Transpose(m);
#pragma GCC unroll 2
  for (int h = 0; h < Ops::kHalves; h++) ZuvoFdctPass<Ops>(m[h]);
}

#endif
