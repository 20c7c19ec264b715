/* Handing out a frame's sound per track: plain, DPCM and sound codec chunks. */
#include <algorithm>
#include <cstring>

#include "decoder/zuvo_sound.h"
#include "vantor/vant_dpcm.h"
#include "vantor/vant_internal.h"

namespace {

/* The track of the lowest bit set among VANT_TRACK_BIT(0..6), or -1. */
int track_of(uint32_t track_bit) {
  const uint32_t bits = (track_bit & VANT_TRACK_BITS) >> 13;
  return bits ? __builtin_ctz(bits) : -1;
}

/* Decoded bytes one codec frame reports for a track format: 15/16 of 2 x N x channels. */
uint32_t codec_frame_use(uint32_t format) {
  const uint32_t rate = format & VANT_FORMAT_RATE_MASK;
  const uint32_t n = rate < 22050 ? 512 : rate < 44100 ? 1024 : 2048;
  const uint32_t bytes = 2 * n * ((format & VANT_FORMAT_STEREO) ? 2 : 1);
  return bytes - bytes / 16;
}

/* The frame that follows frame k in playing order. */
uint32_t following(const Vant *v, uint32_t k) {
  const uint32_t count = v->header.frame_count;
  const bool ring = (v->header.flags & VANT_FLAG_RING) != 0;
  if (k + 1 < count || (k + 1 == count && ring)) return k + 1;
  return ring ? 1 : 0;
}

uint32_t codec_sound(Vant *v, int t, const uint8_t *data, uint32_t bytes, uint32_t unpacked, uint8_t *out,
                     uint32_t capacity) {
  const uint32_t format = v->header.track_formats[t];
  ZuvoAudioDecoder *&dec = v->track_decoders[t];
  if (!dec) {
    dec = ZuvoAudioDecoderOpen(format & VANT_FORMAT_RATE_MASK, (format & VANT_FORMAT_STEREO) ? 2 : 1,
                               (format & VANT_FORMAT_CODEC_DCT) ? ZUVO_SOUND_DCT_VARIANT : 0);
    if (!dec) return 0;
  } else if (v->track_next[t] != v->current_frame + 1) {
    dec->first_frame = 1; /* not the frame that follows the last one decoded: no cross-fade */
  }
  v->track_next[t] = following(v, v->current_frame) + 1;
  uint32_t produced = 0, pos = 0;
  while (produced < unpacked && pos < bytes) {
    const int16_t *samples;
    uint32_t use = 0, taken = 0;
    const int32_t r = ZuvoAudioDecodePacket(dec, data + pos, bytes - pos, &samples, &use, &taken);
    const uint32_t n = std::min(use, capacity - produced);
    std::memcpy(out + produced, samples, n);
    produced += n;
    pos += taken;
    if (r != ZUVO_SOUND_OK || taken == 0 || n < use) break;
  }
  return produced;
}

}  // namespace

uint32_t VantReadTrackSound(Vant *v, void *buffer, uint32_t capacity, uint32_t track_bit) {
  const int t = track_of(track_bit);
  if (!v || !buffer || t < 0 || !v->frame_ok || !v->track_chunks[t]) return 0;
  const uint8_t *chunk = v->track_chunks[t];
  const uint32_t length = v->track_bytes[t];
  const uint32_t format = v->header.track_formats[t];
  auto *out = static_cast<uint8_t *>(buffer);
  if (!(format & VANT_FORMAT_COMPRESSED)) {
    const uint32_t n = std::min(length - 4, capacity);
    std::memcpy(out, chunk + 4, n);
    return n;
  }
  if (length < 8) return 0;
  const uint32_t unpacked = VantLoad32(chunk + 4);
  if (unpacked == 0 || unpacked == 0xFFFFFFFFu) return 0;
  if (format & VANT_FORMAT_CODEC_MASK) return codec_sound(v, t, chunk + 8, length - 8, unpacked, out, capacity);
  return VantDecompressSoundTo(chunk + 8, length - 8, unpacked, out, capacity);
}

uint32_t VantTrackSoundSize(Vant *v, uint32_t track_bit) {
  const int t = track_of(track_bit);
  if (!v || t < 0 || !v->frame_ok || !v->track_chunks[t]) return 0;
  const uint8_t *chunk = v->track_chunks[t];
  const uint32_t length = v->track_bytes[t];
  const uint32_t format = v->header.track_formats[t];
  if (!(format & VANT_FORMAT_COMPRESSED)) return length - 4;
  if (length < 8) return 0;
  const uint32_t unpacked = VantLoad32(chunk + 4);
  if (unpacked == 0 || unpacked == 0xFFFFFFFFu) return 0;
  if (!(format & VANT_FORMAT_CODEC_MASK)) return unpacked;
  /* whole codec frames, and never more frames than the chunk's words can hold */
  const uint64_t use = codec_frame_use(format);
  const uint64_t frames = std::min<uint64_t>((unpacked + use - 1) / use, (length - 8 + 3) / 4);
  return uint32_t(std::min<uint64_t>(frames * use, UINT32_MAX));
}
