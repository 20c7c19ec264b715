/* Damaged sound packets into the decoder: the first byte picks the track format (rate class,
 * channels, variant, output bits), the rest is the packet after its length word. */
#include <cstdint>
#include <cstring>
#include <vector>

#include "decoder/zuvo_sound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  static const uint32_t rates[] = {8000, 11025, 22050, 44100, 48000, 65535, 1, 32000};
  const uint8_t sel = data[0];
  const uint32_t rate = rates[sel & 7];
  const uint32_t word = ZuvoSoundFormatWord(rate, sel & 8 ? 2 : 1, sel & 16 ? 8 : 16, sel & 32 ? 1 : 0);
  ZuvoAudioDecoder *dec = ZuvoSoundDecoderOpenTrack(word);
  if (!dec) return 0;
  /* exact-size copy so that any read past the packet is caught */
  std::vector<uint8_t> packet(data + 1, data + size);
  /* the decoded count is bounded by the output the caller has, as the container's ring is */
  std::vector<uint8_t> out(16 * 1024);
  uint32_t written = 0;
  const uint32_t bits = sel & 16 ? 8 : 16;
  /* two packets in a row keep the cross-fade state going */
  for (int i = 0; i < 2; i++)
    ZuvoSoundDecodeTrackPacket(dec, packet.data(), uint32_t(packet.size()), out.data(), uint32_t(out.size()), bits,
                               &written);
  const int16_t *s;
  uint32_t use, taken;
  ZuvoAudioDecodePacket(dec, packet.data(), uint32_t(packet.size()), &s, &use, &taken);
  ZuvoSoundDecoderClose(dec);
  return 0;
}
