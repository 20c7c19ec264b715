/* Conversion of transform output to 16-bit samples: the portable kernels and the table. */
#include <cmath>

#include "decoder/zuvo_cpu.h"
#include "decoder/zuvo_sound.h"
#include "decoder/zuvo_sound_pcm.h"

namespace {

/* x scale taken exactly (a float product fits a double), to nearest with ties to even, then
 * clamped; a value that is not a number gives -32768 as the SIMD conversion does. */
inline int16_t to_pcm(float v, float scale) {
  double p = double(v) * double(scale);
  if (!(p == p)) return -32768;
  if (p >= 32767.0) return 32767;
  if (p <= -32768.0) return -32768;
  return int16_t(std::nearbyint(p));
}

void mono(const float *in, uint32_t count, float scale, int16_t *out) {
  for (uint32_t i = 0; i < count; i++) out[i] = to_pcm(in[i], scale);
}

void stereo(const float *left, const float *right, uint32_t count, float scale, int16_t *out) {
  for (uint32_t i = 0; i < count; i++) {
    out[2 * i] = to_pcm(left[i], scale);
    out[2 * i + 1] = to_pcm(right[i], scale);
  }
}

}  // namespace

extern "C" void ZuvoPcmDspInit(ZuvoPcmDsp *dsp, uint32_t cpu_flags) {
  dsp->mono = mono;
  dsp->stereo = stereo;
#if ZUVO_SIMD_X86
  if (cpu_flags & ZUVO_CPU_SSE2) ZuvoPcmDspInitSse2(dsp);
#else
  (void)cpu_flags;
#endif
}

extern "C" const ZuvoPcmDsp *ZuvoPcmDspGet(uint32_t cpu_flags) {
  static const ZuvoCpuTables<ZuvoPcmDsp> tables(ZuvoPcmDspInit);
  return tables.get(cpu_flags);
}

extern "C" void ZuvoFloatToPcm16(const float *in, uint32_t count, float scale, int16_t *out) {
  ZuvoPcmDspGet(ZuvoCpuFlags())->mono(in, count, scale, out);
}

extern "C" void ZuvoFloatToPcm16Stereo(const float *left, const float *right, uint32_t count, float scale,
                                       int16_t *out) {
  ZuvoPcmDspGet(ZuvoCpuFlags())->stereo(left, right, count, scale, out);
}
