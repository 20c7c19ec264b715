/* The FFT's kernel table (internal): the radix-2 butterfly stage, the first two stages, and
 * the real-data step of the inverse transform, each in a portable and an SSE2 form with
 * identical results; the stage also in an AVX2 form. */
#ifndef ZUVO_DECODER_FFT_DSP_H
#define ZUVO_DECODER_FFT_DSP_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZuvoFftDsp {
  /* One radix-2 stage over blocks of len >= 8 points of the complex FFT of m points (re, im
   * interleaved); tw is the quarter-wave twiddle table of the complex length M; inverse turns
   * the other way. */
  void (*stage)(int m, int len, float *a, const float *tw, int M, int inverse);
  /* Lengths 2 and 4 of the complex FFT of m >= 4 points, after the bit-reversal permutation:
   * one pass over each group of four points, without multiplications. */
  void (*first_stages)(int m, float *a, int inverse);
  /* The real-data step in front of the inverse complex FFT of the n / 2 pairs of a real
   * transform of n >= 4 points; tab is the quarter-wave cosine table of c entries. */
  void (*real_inverse)(int n, float *a, const float *tab, int c);
} ZuvoFftDsp;

/* Fills dsp for cpu_flags: the portable kernels, then those cpu_flags allow. */
void ZuvoFftDspInit(ZuvoFftDsp *dsp, uint32_t cpu_flags);
/* The table filled once for cpu_flags' level. */
const ZuvoFftDsp *ZuvoFftDspGet(uint32_t cpu_flags);
/* x86 builds: put the SSE2 and the AVX2 kernels in. */
void ZuvoFftDspInitSse2(ZuvoFftDsp *dsp);
void ZuvoFftDspInitAvx2(ZuvoFftDsp *dsp);

#ifdef __cplusplus
}
#endif

#endif
