/* Where the sound outputs join playback: decoding a packet into the track's ring and the
 * sink's on/off, pause and underrun operations (decoder/zuvo_sink.h). */
#include "decoder/zuvo_playback_internal.h"
#include "decoder/zuvo_sink.h"

namespace zuvo_playback {

void SinkDecodePacket(ZuvoVideo *v, uint32_t i, const uint8_t *packet, uint32_t bytes) {
  /* the packet starts with its length word P; the sound decoder takes what follows it */
  if (bytes < 8) return;
  ZuvoSinkDecodePacket(&v->sinks[i], packet + 4, bytes - 4);
}

bool SinkTakeUnderrun(ZuvoVideo *v, uint32_t i, uint32_t *last_full) {
  ZuvoSoundSink *s = &v->sinks[i];
  *last_full = s->last_full_frame > 0 ? uint32_t(s->last_full_frame) : 0;
  bool underrun = __atomic_exchange_n(&s->underrun, 0u, __ATOMIC_ACQ_REL) != 0;
  return underrun;
}

int SinkOnOff(ZuvoVideo *v, uint32_t i, uint32_t on) {
  ZuvoSoundSink *s = &v->sinks[i];
  if (!s->onoff) return -1;
  return s->onoff(s, on ? 1 : 0) ? 1 : 0;
}

void SinkEmptyRing(ZuvoVideo *v, uint32_t i, bool silence) {
  ZuvoSoundSink *s = &v->sinks[i];
  ZuvoSinkEmpty(s);
  if (silence) ZuvoSilenceFill(s);
}

void SinkPause(ZuvoVideo *v, uint32_t i, uint32_t pause) {
  ZuvoSoundSink *s = &v->sinks[i];
  if (s->pause) s->pause(s, pause ? 1 : 0);
}

}  // namespace zuvo_playback
