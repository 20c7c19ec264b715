/*
 * Builds a sound track for a container fixture: a tone is encoded into one packet per picture
 * frame, and each packet is decoded straight back to give reference PCM. The encoder and the track
 * decoder live across all frames; if either fails to open, the track is still added but gets no
 * packets.
 */
#include "tests/support/zuvo_sound_fixture.h"

#include <cmath>
#include <cstring>

#include "compressor/zuvo_soundenc.h"
#include "decoder/zuvo_alloc.h"
#include "decoder/zuvo_sound.h"

void ZuvoFixtureAddTone(ZuvoFixture *fx, uint32_t rate, uint32_t channels, uint32_t bits,
                        std::vector<uint8_t> *decoded, uint32_t per_picture) {
  uint32_t format = ZuvoSoundFormatWord(rate, channels, bits, 1);
  fx->tracks.push_back({format, 0});
  ZuvoSoundEncoder *enc = ZuvoSoundEncoderOpen(rate, channels, 1);
  ZuvoAudioDecoder *dec = ZuvoSoundDecoderOpenTrack(format);
  uint64_t t = 0;
  bool first = true;
  for (size_t k = 0; k < fx->frames.size() && enc && dec; k++) {
    ZuvoFixturePacket p;
    for (uint32_t f = 0; f < per_picture; f++) {
      // Only the first coded frame fills the whole input; later ones fill only what follows the
      // encoder's overlap bytes.
      uint32_t start = first ? 0 : enc->overlap_bytes;
      first = false;
      uint32_t want = enc->frame_bytes - start;
      int16_t *in = enc->input + start / 2;
      for (uint32_t i = 0; i < want / 2; i++, t++)
        in[i] = int16_t(9000 * std::sin(double(t / channels) * 0.031 + 2.0 * double(t % channels)));
      const uint8_t *coded = nullptr;
      uint32_t coded_bytes = 0, d = 0;
      ZuvoSoundEncodePacket(enc, 10, want, &coded, &coded_bytes, &d);
      p.decoded += d;
      p.frames.insert(p.frames.end(), coded, coded + coded_bytes);
    }
    // Each packet is the 4-byte decoded count followed by the coded frames.
    std::vector<uint8_t> packet(4 + p.frames.size());
    std::memcpy(packet.data(), &p.decoded, 4);
    std::memcpy(packet.data() + 4, p.frames.data(), p.frames.size());
    fx->frames[k].packets.push_back(p);
    std::vector<uint8_t> out(p.decoded + 4096);
    uint32_t written = 0;
    if (ZuvoSoundDecodeTrackPacket(dec, packet.data(), uint32_t(packet.size()), out.data(), uint32_t(out.size()),
                                   bits, &written) == ZUVO_SOUND_OK)
      decoded->insert(decoded->end(), out.begin(), out.begin() + written);
  }
  utilfree(enc);
  ZuvoSoundDecoderClose(dec);
}
