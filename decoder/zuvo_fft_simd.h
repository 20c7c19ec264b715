/* SSE2 path of the FFT's butterfly stages (internal). */
#ifndef ZUVO_DECODER_FFT_SIMD_H
#define ZUVO_DECODER_FFT_SIMD_H

#ifdef __cplusplus
extern "C" {
#endif

/* One radix-2 stage over blocks of len >= 8 points of the complex FFT of m points; tw is the
 * quarter-wave twiddle table of the complex length M. */
void ZuvoFftStageSse2(int m, int len, float *a, const float *tw, int M, int inverse);

#ifdef __cplusplus
}
#endif

#endif
