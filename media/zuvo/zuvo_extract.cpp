/* Sound extraction: one frame's packet of one track decoded straight into a caller's buffer. */
#include <string.h>

#include "decoder/zuvo_alloc.h"
#include "media/zuvo/zuvo_input.h"

namespace {

/* The packet of track t in the current frame record: *packet points at its length word P and
 * *bytes = P.  False when the track has no packet there (P = 0) or the record is too short to
 * hold it. */
bool FindPacket(const ZuvoVideo *v, uint32_t t, const uint8_t **packet, uint32_t *bytes) {
  const uint8_t *rec = v->frame_data;
  uint64_t size = v->frame_bytes, pos = 0;
  if (!rec) return false;
  for (uint32_t i = 0;; i++) {
    if (pos + 4 > size) return false;
    uint32_t p = ZuvoLoad32(rec + pos);
    if (pos + 4 + uint64_t(p) > size) return false;
    if (i == t) {
      if (p == 0) return false;
      *packet = rec + pos;
      *bytes = p;
      return true;
    }
    pos += 4 + uint64_t(p);
  }
}

}  // namespace

extern "C" ZuvoExtractTrack *ZuvoExtractOpen(ZuvoVideo *v, uint32_t index) {
  if (!v || index >= v->track_count) return nullptr;
  uint32_t format = ZuvoTrackFormat(v, index);
  /* null for a word without a codec variant bit */
  ZuvoAudioDecoder *dec = ZuvoSoundDecoderOpenTrack(format);
  if (!dec) return nullptr;
  ZuvoExtractTrack *t = static_cast<ZuvoExtractTrack *>(ZuvoCountedAlloc(v, sizeof(ZuvoExtractTrack)));
  if (!t) {
    ZuvoSoundDecoderClose(dec);
    return nullptr;
  }
  t->rate = format & ZUVO_TRACK_RATE_MASK;
  t->bits = (format & ZUVO_TRACK_16BIT) ? 16 : 8;
  t->channels = (format & ZUVO_TRACK_STEREO) ? 2 : 1;
  uint64_t largest = (uint64_t(ZuvoTrackLargest(v, index)) + 3) & ~uint64_t(3);
  if (t->bits == 8) largest /= 2;
  t->buffer_size = largest > 0xFFFFFFFCu ? 0xFFFFFFFCu : uint32_t(largest);
  t->movie = v;
  t->decoder = dec;
  t->track_index = index;
  return t;
}

extern "C" void ZuvoExtractClose(ZuvoExtractTrack *t) {
  if (!t) return;
  ZuvoSoundDecoderClose(t->decoder);
  memset(t, 0, sizeof *t);
  utilfree(t);
}

extern "C" uint32_t ZuvoExtractFrameSound(ZuvoExtractTrack *t, void *buffer, uint32_t capacity) {
  if (!t || !t->movie || !buffer) return 0;
  const uint8_t *packet;
  uint32_t p;
  if (!FindPacket(t->movie, t->track_index, &packet, &p) || p < 4) return 0;
  uint32_t decoded = ZuvoLoad32(packet + 4);
  if (decoded == 0) return 0;
  uint32_t written = 0;
  ZuvoSoundDecodeFrames(t->decoder, packet + 8, p - 4, decoded, buffer, capacity, t->bits, &written);
  return written;
}
