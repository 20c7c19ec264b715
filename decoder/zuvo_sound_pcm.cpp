/* Conversion of transform output to 16-bit samples, portable path and dispatch. */
#include <cmath>

#include "decoder/zuvo_mmx.h"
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

}  // namespace

extern "C" void ZuvoFloatToPcm16Portable(const float *in, uint32_t count, float scale, int16_t *out) {
  for (uint32_t i = 0; i < count; i++) out[i] = to_pcm(in[i], scale);
}

extern "C" void ZuvoFloatToPcm16StereoPortable(const float *left, const float *right, uint32_t count, float scale,
                                               int16_t *out) {
  for (uint32_t i = 0; i < count; i++) {
    out[2 * i] = to_pcm(left[i], scale);
    out[2 * i + 1] = to_pcm(right[i], scale);
  }
}

extern "C" void ZuvoFloatToPcm16(const float *in, uint32_t count, float scale, int16_t *out) {
  if (UseMMX)
    ZuvoFloatToPcm16Sse2(in, count, scale, out);
  else
    ZuvoFloatToPcm16Portable(in, count, scale, out);
}

extern "C" void ZuvoFloatToPcm16Stereo(const float *left, const float *right, uint32_t count, float scale,
                                       int16_t *out) {
  if (UseMMX)
    ZuvoFloatToPcm16StereoSse2(left, right, count, scale, out);
  else
    ZuvoFloatToPcm16StereoPortable(left, right, count, scale, out);
}
