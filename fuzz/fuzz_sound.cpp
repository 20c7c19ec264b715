/* Damaged sound packets into the decoder: the first byte picks the track format (rate class,
 * channels, variant, output bits) and the SIMD or the portable paths, the rest is the packet
 * after its length word. */
#include <cstdint>
#include <cstring>

#include "decoder/zuvo_cpu.h"
#include "decoder/zuvo_sound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  static const uint32_t rates[] = {8000, 11025, 22050, 44100, 48000, 65535, 1, 32000};
  const uint8_t sel = data[0];
  const uint32_t rate = rates[sel & 7];
  const uint32_t word = ZuvoSoundFormatWord(rate, sel & 8 ? 2 : 1, sel & 16 ? 8 : 16, sel & 32 ? 1 : 0);
  /* One decoder per format for the whole run, reset for every input: its tables are built
   * once instead of for every input. */
  static ZuvoAudioDecoder *decoders[64];
  static bool opened[64];
  if (!opened[sel & 63]) {
    decoders[sel & 63] = ZuvoSoundDecoderOpenTrack(word);
    opened[sel & 63] = true;
  }
  ZuvoAudioDecoder *dec = decoders[sel & 63];
  if (!dec) return 0;
  ZuvoAudioDecoderReset(dec);
  ZuvoCpuSetMask(sel & 64 ? 0u : ~0u);
  /* libFuzzer's input is an allocation of exactly its size: a read past the packet is caught */
  const uint8_t *packet = data + 1;
  const uint32_t packet_bytes = uint32_t(size - 1);
  /* the decoded count is bounded by the output the caller has, as the container's ring is;
   * 8 KB holds every frame size and bounds the frames one packet decodes */
  static uint8_t out[8 * 1024];
  uint32_t written = 0;
  const uint32_t bits = sel & 16 ? 8 : 16;
  /* two packets in a row keep the cross-fade state going */
  for (int i = 0; i < 2; i++)
    ZuvoSoundDecodeTrackPacket(dec, packet, packet_bytes, out, uint32_t(sizeof out), bits, &written);
  const int16_t *s;
  uint32_t use, taken;
  ZuvoAudioDecodePacket(dec, packet, packet_bytes, &s, &use, &taken);
  return 0;
}
