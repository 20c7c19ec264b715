// Sound descriptions: versions 0, 1 and 2, with the 'enda' byte-order extension.
#include "platform/quicktime/qt_sound.h"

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
  // The first 'enda' atom found decides the answer; a 'wave' atom settles it only when its
  // contents say little-endian, otherwise the search goes on past it, and the depth limit of 4
  // bounds the recursion. The damaged flag is not consulted.
  while (next_atom(&extensions, &a, &damaged)) {
    // Any nonzero bit in the first two body bytes means little-endian; an 'enda' body shorter than
    // 2 bytes is passed over.
    if (a.type == fourcc("enda") && a.body.size >= 2) return (a.body.data[0] | a.body.data[1]) != 0;
    if (a.type == fourcc("wave") && depth < 4 && little_endian_extension(a.body, depth + 1)) return true;
  }
  return false;
}

}  // namespace

bool parse_sound(const std::vector<uint8_t> &d, SoundFormat *f) {
  *f = SoundFormat{};
  // Version 0 fields: format at 4, version at 16, channels at 24, bits at 26, and the rate at 32
  // as 16.16 fixed point, so the shift keeps the integer part (44100 Hz stored as 0xAC440000 gives
  // 44100).
  if (d.size() < 36) return false;
  f->format = be32(&d[4]);
  uint32_t version = be16(&d[16]);
  f->channels = be16(&d[24]);
  f->stored_bits = be16(&d[26]);
  f->rate = be32(&d[32]) >> 16;
  size_t extensions = 36;
  if (version == 1) {
    if (d.size() < 52) return false;
    // Version 1 only moves the extensions 16 bytes further; its added fields are not read.
    extensions = 52;
  } else if (version == 2) {
    if (d.size() < 72) return false;
    double rate;
    uint64_t bits = be64(&d[40]);
    std::memcpy(&rate, &bits, 8);
    // A rate below 1, not a number, or 2^32 or more becomes 0, which the rate check below rejects.
    f->rate = rate >= 1.0 && rate < 4294967296.0 ? uint32_t(rate) : 0;
    f->channels = be32(&d[48]);
    f->stored_bits = be32(&d[56]);
    extensions = 72;
  } else if (version != 0) {
    return false;
  }
  switch (f->format) {
    case fourcc("raw "):
      // Only 8-bit 'raw ' is unsigned; 16-bit 'raw ' stays signed big-endian, like 'twos'.
      f->is_unsigned = f->stored_bits == 8;
      break;
    case fourcc("twos"):
      break;
    case fourcc("sowt"):
      f->little_endian = true;
      break;
    case fourcc("in24"):
      // These formats take their width from the format code, whatever the description's bit field
      // says.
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
  // Stereo 'in24': 2 x 24 / 8 = 6 stored bytes per frame, delivered as 16 bits, so 2 x 16 / 8 = 4
  // bytes out.
  f->stored_frame_bytes = f->channels * f->stored_bits / 8;
  f->out_bits = f->stored_bits == 8 ? 8 : 16;
  f->out_frame_bytes = f->channels * f->out_bits / 8;
  return true;
}

uint32_t sound_frame_bytes(const std::vector<uint8_t> &description) {
  SoundFormat f;
  return parse_sound(description, &f) ? f.stored_frame_bytes : 0;
}

}  // namespace zuvo_qt
