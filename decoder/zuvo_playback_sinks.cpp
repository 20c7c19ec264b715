/* Where the sound outputs join playback.  No sound output exists in this build yet, so
 * ZuvoOpen opens no sink and these are never reached with a real movie: each does nothing
 * and reports that the sink has no such operation.  The sound outputs replace the bodies
 * (decoding a packet into the track's ring, the on/off, pause and underrun operations). */
#include "decoder/zuvo_playback_internal.h"

namespace zuvo_playback {

void SinkDecodePacket(ZuvoVideo *v, uint32_t i, const uint8_t *packet, uint32_t bytes) {
  (void)v, (void)i, (void)packet, (void)bytes; /* skipped over */
}

bool SinkTakeUnderrun(ZuvoVideo *v, uint32_t i, uint32_t *last_full) {
  (void)v, (void)i;
  *last_full = 0;
  return false;
}

int SinkOnOff(ZuvoVideo *v, uint32_t i, uint32_t on) {
  (void)v, (void)i, (void)on;
  return -1;
}

void SinkEmptyRing(ZuvoVideo *v, uint32_t i, bool silence) { (void)v, (void)i, (void)silence; }

void SinkPause(ZuvoVideo *v, uint32_t i, uint32_t pause) { (void)v, (void)i, (void)pause; }

}  // namespace zuvo_playback
