/* Scalar steps of the FFT's kernels that the portable forms and the ends of the SIMD forms
 * share (internal). */
#ifndef ZUVO_DECODER_FFT_STEPS_H
#define ZUVO_DECODER_FFT_STEPS_H

namespace zuvo_fft {

/* The ends of the spectrum in the inverse real-data step: a[0] and a[1] (the values at 0 and
 * at the middle) become the first complex pair. */
inline void real_inverse_ends(float *a) {
  float d1 = 0.5f * (a[0] - a[1]);
  a[1] = d1;
  a[0] = a[0] - d1;
}

/* The inverse real-data step of the pairs k and m - k, 0 < k < m / 2, with the cosine and
 * sine (wr, wi) of the quarter-wave angle of k. */
inline void real_inverse_pair(float *a, int m, int k, float wr, float wi) {
  float xr = a[2 * k], xi = a[2 * k + 1];
  float yr = a[2 * (m - k)], yi = -a[2 * (m - k) + 1]; /* conj X[m-k] */
  float er = 0.5f * (xr + yr), ei = 0.5f * (xi + yi);
  float vr = 0.5f * (xr - yr), vi = 0.5f * (xi - yi); /* w O */
  float orr = wr * vr + wi * vi, oi = wr * vi - wi * vr; /* conj(w) (w O) */
  /* Z[k] = E + i O, Z[m-k] = conj(E - i O) */
  a[2 * k] = er - oi;
  a[2 * k + 1] = ei + orr;
  a[2 * (m - k)] = er + oi;
  a[2 * (m - k) + 1] = -(ei - orr);
}

}  // namespace zuvo_fft

#endif
