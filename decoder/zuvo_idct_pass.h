/* The inverse DCT's 8-point pass over vectors (internal): v[0..7] are the eight inputs, each a
 * register of lanes, and receive the eight results.  Ops gives the lane arithmetic of the
 * portable pass: Add and Sub wrapping at 32 bits, MulShift the low 32 bits of the product
 * shifted right arithmetically by 11.  The SIMD kernels share it, so their butterfly is the
 * portable one line for line. */
#ifndef ZUVO_DECODER_IDCT_PASS_H
#define ZUVO_DECODER_IDCT_PASS_H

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

#endif
