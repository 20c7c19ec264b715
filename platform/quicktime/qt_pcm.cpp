// The PCM conversion of the stored sample forms into unsigned 8-bit or little-endian signed
// 16-bit samples.
#include <cmath>
#include <cstring>

#include "platform/quicktime/qt_movie.h"
#include "platform/quicktime/qt_sound.h"

namespace zuvo_qt {

namespace {

// A 32-bit float sample (its bits in v) at 16 bits: rounded to the nearest, ties to even,
// and held to the 16-bit range; not a number gives 0.
int32_t float_sample(uint32_t v) {
  float x;
  std::memcpy(&x, &v, 4);
  if (!(x == x)) return 0;  // not a number
  double s = std::nearbyint(double(x) * 32768.0);
  return s >= 32767.0 ? 32767 : s <= -32768.0 ? -32768 : int32_t(s);
}

}  // namespace

void convert_sound(const SoundFormat &f, const uint8_t *in, uint64_t frames, uint8_t *out) {
  const uint64_t samples = frames * f.channels;
  const uint32_t step = f.stored_bits / 8;
  if (f.out_bits == 8) {
    for (uint64_t i = 0; i < samples; i++) out[i] = f.is_unsigned ? in[i] : uint8_t(in[i] ^ 0x80);
    return;
  }
  if (f.is_float) {
    for (uint64_t i = 0; i < samples; i++, in += 4, out += 2) {
      int32_t s = float_sample(f.little_endian ? le32(in) : be32(in));
      out[0] = uint8_t(s);
      out[1] = uint8_t(uint32_t(s) >> 8);
    }
    return;
  }
  // Integer samples of 2, 3 or 4 bytes keep their top 16 bits: their two most significant
  // bytes, stored low byte first.
  const uint32_t high = f.little_endian ? step - 1 : 0, low = f.little_endian ? step - 2 : 1;
  for (uint64_t i = 0; i < samples; i++, in += step, out += 2) {
    out[0] = in[low];
    out[1] = in[high];
  }
}

}  // namespace zuvo_qt
