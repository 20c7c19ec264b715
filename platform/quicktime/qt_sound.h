// Sound sample descriptions and their PCM, turned into what the sound sources take: unsigned
// 8-bit samples, or little-endian signed 16-bit ones.
#ifndef ZUVO_PLATFORM_QUICKTIME_QT_SOUND_H
#define ZUVO_PLATFORM_QUICKTIME_QT_SOUND_H

#include <cstdint>
#include <vector>

namespace zuvo_qt {

struct SoundFormat {
  uint32_t format = 0;           // 'raw ', 'twos', 'sowt', 'in24', 'in32' or 'fl32'
  uint32_t channels = 0;         // 1 or 2
  uint32_t rate = 0;             // Hz, the integer part
  uint32_t stored_bits = 0;      // 8, 16, 24 or 32
  bool little_endian = false;    // 'sowt', or an 'enda' extension
  bool is_float = false;
  bool is_unsigned = false;      // 8-bit 'raw '
  uint32_t stored_frame_bytes = 0;
  uint32_t out_bits = 0;         // 8 or 16
  uint32_t out_frame_bytes = 0;
};

// A sound description (from its size field on); false when this reader does not take it.
bool parse_sound(const std::vector<uint8_t> &description, SoundFormat *f);
// Stored bytes of one sample frame, 0 when the description is not read here.
uint32_t sound_frame_bytes(const std::vector<uint8_t> &description);
// frames sample frames from in (stored form) to out (delivered form).
void convert_sound(const SoundFormat &f, const uint8_t *in, uint64_t frames, uint8_t *out);

}  // namespace zuvo_qt

#endif
