/* In-place real discrete Fourier transform and discrete cosine transforms on 32-bit floats.
 *
 * RealFFT (n, dir >= 0): data[2k] = R[k], data[2k+1] = I[k] (0 < k < n/2), data[1] = R[n/2],
 *   with R[k] + i I[k] = sum_j x[j] e^(+2 pi i j k / n).
 * RealFFT (n, dir < 0): the unscaled inverse of that packing; forward, inverse and a factor
 *   2 / n give back the input.
 * RealDCT (n, dir < 0): type II, C[k] = sum_j x[j] cos(pi (j + 1/2) k / n).
 * RealDCT (n, dir >= 0): type III, unscaled, C[k] = sum_j x[j] cos(pi j (k + 1/2) / n).
 *
 * ip and w are the work areas of one length: ip holds at least 2 + sqrt(n / 2) ints, w at least
 * n / 2 floats for RealFFT and 5n / 4 floats for RealDCT.  Set ip[0] = 0 before the first call;
 * ip[0] counts the twiddle values held at the start of w, ip[1] the cosine values behind them.
 * A call with a larger n than the tables serve rebuilds them, a smaller one reuses them.
 * n must be a power of two from 4 to ZUVO_FFT_MAX (RealDCT: up to ZUVO_DCT_MAX); the result
 * is 0, or -1 (data untouched) for any other n.  Compiles as C and as C++. */
#ifndef ZUVO_DECODER_FFT_H
#define ZUVO_DECODER_FFT_H

#ifdef __cplusplus
extern "C" {
#endif

enum { ZUVO_FFT_MAX = 1 << 20, ZUVO_DCT_MAX = 4096 };

int RealFFT(int n, int direction, float *data, int *ip, float *w);
int RealDCT(int n, int direction, float *data, int *ip, float *w);

#ifdef __cplusplus
}
#endif

#endif
