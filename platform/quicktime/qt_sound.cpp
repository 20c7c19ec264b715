// Sound descriptions (versions 0, 1 and 2, with the 'enda' byte-order extension) and the PCM
// conversion into unsigned 8-bit or little-endian signed 16-bit samples.
#include "platform/quicktime/qt_sound.h"

#include <cmath>
#include <cstring>

#include "platform/quicktime/qt_atoms.h"
#include "platform/quicktime/qt_movie.h"

namespace zuvo_qt {

namespace {

// An 'enda' atom (directly, or inside 'wave' atoms, at most a few deep) with a nonzero value:
// little-endian.
bool little_endian_extension(Span extensions, int depth = 0) {
  Atom a;
  bool damaged;
  while (next_atom(&extensions, &a, &damaged)) {
    if (a.type == fourcc("enda") && a.body.size >= 2) return (a.body.data[0] | a.body.data[1]) != 0;
    if (a.type == fourcc("wave") && depth < 4 && little_endian_extension(a.body, depth + 1)) return true;
  }
  return false;
}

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

bool parse_sound(const std::vector<uint8_t> &d, SoundFormat *f) {
  *f = SoundFormat{};
  if (d.size() < 36) return false;
  f->format = be32(&d[4]);
  uint32_t version = be16(&d[16]);
  f->channels = be16(&d[24]);
  f->stored_bits = be16(&d[26]);
  f->rate = be32(&d[32]) >> 16;
  size_t extensions = 36;
  if (version == 1) {
    if (d.size() < 52) return false;
    extensions = 52;
  } else if (version == 2) {
    if (d.size() < 72) return false;
    double rate;
    uint64_t bits = be64(&d[40]);
    std::memcpy(&rate, &bits, 8);
    f->rate = rate >= 1.0 && rate < 4294967296.0 ? uint32_t(rate) : 0;
    f->channels = be32(&d[48]);
    f->stored_bits = be32(&d[56]);
    extensions = 72;
  } else if (version != 0) {
    return false;
  }
  switch (f->format) {
    case fourcc("raw "):
      f->is_unsigned = f->stored_bits == 8;
      break;
    case fourcc("twos"):
      break;
    case fourcc("sowt"):
      f->little_endian = true;
      break;
    case fourcc("in24"):
      f->stored_bits = 24;
      break;
    case fourcc("in32"):
      f->stored_bits = 32;
      break;
    case fourcc("fl32"):
      f->stored_bits = 32;
      f->is_float = true;
      break;
    default:
      return false;
  }
  if (f->format == fourcc("raw ") || f->format == fourcc("twos") || f->format == fourcc("sowt")) {
    if (f->stored_bits != 8 && f->stored_bits != 16) return false;
  } else if (little_endian_extension(Span{d.data() + extensions, d.size() - extensions})) {
    f->little_endian = true;
  }
  if ((f->channels != 1 && f->channels != 2) || f->rate == 0) return false;
  f->stored_frame_bytes = f->channels * f->stored_bits / 8;
  f->out_bits = f->stored_bits == 8 ? 8 : 16;
  f->out_frame_bytes = f->channels * f->out_bits / 8;
  return true;
}

uint32_t sound_frame_bytes(const std::vector<uint8_t> &description) {
  SoundFormat f;
  return parse_sound(description, &f) ? f.stored_frame_bytes : 0;
}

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
