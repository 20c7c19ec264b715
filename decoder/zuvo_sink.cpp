/* The choice of sound output, the sound rings and the feed to the outputs. */
#include "decoder/zuvo_sink.h"

#include <string.h>

#include <vector>

#include "decoder/zuvo_format.h"

namespace {

/* Used only from the thread that selects the output and opens and closes movies. */
ZuvoSoundOutputFn current_output = nullptr;
ZuvoTrackOpenFn track_open = nullptr;
uint32_t open_tracks = 0;

/* Copies m ring bytes from the read position to out (converted to 8 bits when asked) and
 * moves the read position behind them. */
void take_from_ring(ZuvoSoundSink *s, uint8_t *out, uint32_t m) {
  while (m) {
    uint32_t run = uint32_t(s->ring_end - s->read_pos);
    if (run > m) run = m;
    if (s->eight_bit) {
      const uint8_t *in = s->read_pos;
      for (uint32_t k = 0; k + 1 < run; k += 2) *out++ = uint8_t(in[k + 1] + 128);
    } else {
      memcpy(out, s->read_pos, run);
      out += run;
    }
    s->read_pos += run;
    if (s->read_pos >= s->ring_end) s->read_pos = s->ring_start;
    m -= run;
  }
}

/* Hands the ring's bytes to the device while it takes them; in the final part of the movie
 * (or at its end) whatever the ring holds goes out, however little. */
void feed_sink(ZuvoVideo *v, ZuvoSoundSink *s, bool at_end) {
  if (!s->ready || !s->ring_start) return;
  uint32_t frame = __atomic_load_n(&v->current_frame, __ATOMIC_RELAXED);
  bool final_part = at_end || int64_t(frame) > int64_t(s->last_full_frame);
  while (s->ready(s) == 1) {
    if (s->ring_bytes <= s->min_feed && !(final_part && s->ring_bytes != 0)) return;
    uint8_t *place = nullptr;
    uint32_t granted = 0;
    if (!s->lock(s, &place, &granted)) return;
    uint64_t m = s->eight_bit ? uint64_t(granted) * 2 : granted;
    if (m > s->ring_bytes) m = s->ring_bytes;
    uint32_t mask = s->eight_bit ? s->align_mask << 1 : s->align_mask;
    if (!final_part) m &= mask;
    if (s->eight_bit) m &= ~uint64_t(1); /* whole 16-bit samples */
    s->ring_bytes -= uint32_t(m);
    take_from_ring(s, place, uint32_t(m));
    s->unlock(s, s->eight_bit ? uint32_t(m / 2) : uint32_t(m));
    if (m == 0) return;
  }
}

}  // namespace

extern "C" int ZuvoSelectSoundOutput(ZuvoSoundOutputFn output, void *parameter) {
  if (!output) return 0;
  if (current_output && current_output != output && open_tracks != 0) return 0;
  current_output = output;
  ZuvoTrackOpenFn fn = output(parameter);
  if (fn) track_open = fn;
  return track_open != nullptr;
}

extern "C" ZuvoTrackOpenFn ZuvoCurrentTrackOpen(void) { return track_open; }
extern "C" uint32_t ZuvoOpenTrackCount(void) { return open_tracks; }

extern "C" void ZuvoSoundOutputReset(void) {
  if (open_tracks) return;
  current_output = nullptr;
  track_open = nullptr;
}

/* Counted by the open and close paths of the container. */
void ZuvoSinkCountOpen(int delta) { open_tracks += uint32_t(delta); }

extern "C" void ZuvoFeedSound(ZuvoVideo *v) {
  if (!v || !v->sinks) return;
  if (!ServiceTaskTryLock(&v->sound_task)) return;
  for (uint32_t i = 0; i < v->open_track_count; i++) feed_sink(v, &v->sinks[i], false);
  ServiceTaskUnlock(&v->sound_task);
}

extern "C" int ZuvoDrainSound(ZuvoVideo *v) {
  if (!v || !v->sinks || v->open_track_count == 0 || !v->sound_on) return 1;
  if (!ServiceTaskTryLock(&v->sound_task)) return 0;
  int done = 1;
  for (uint32_t i = 0; i < v->open_track_count; i++) {
    ZuvoSoundSink *s = &v->sinks[i];
    feed_sink(v, s, true);
    if (s->drain && !s->drain(s, s->ring_bytes == 0)) done = 0;
  }
  ServiceTaskUnlock(&v->sound_task);
  return done;
}

extern "C" void ZuvoSilenceFill(ZuvoSoundSink *s) {
  if (!s || !s->ring_start || s->ring_bytes >= s->prefill) return;
  uint32_t gap = s->prefill - s->ring_bytes;
  uint32_t back = uint32_t(s->read_pos - s->ring_start);
  if (back >= gap) {
    s->read_pos -= gap;
    memset(s->read_pos, 0, gap);
  } else {
    uint32_t tail = gap - back;
    s->read_pos = s->ring_end - tail;
    memset(s->read_pos, 0, tail);
    memset(s->ring_start, 0, back);
  }
  s->ring_bytes += gap;
}

extern "C" void ZuvoSinkAppend(ZuvoSoundSink *s, const uint8_t *data, uint32_t bytes) {
  if (!s || !s->ring_start || s->ring_size == 0) return;
  if (bytes > s->ring_size) { /* only the newest ring-full survives */
    data += bytes - s->ring_size;
    bytes = s->ring_size;
  }
  uint32_t room = s->ring_size - s->ring_bytes;
  if (bytes > room) { /* drop the oldest bytes */
    uint32_t drop = bytes - room;
    uint32_t to_end = uint32_t(s->ring_end - s->read_pos);
    s->read_pos = drop < to_end ? s->read_pos + drop : s->ring_start + (drop - to_end);
    s->ring_bytes -= drop;
  }
  s->ring_bytes += bytes;
  while (bytes) {
    uint32_t run = uint32_t(s->ring_end - s->write_pos);
    if (run > bytes) run = bytes;
    memcpy(s->write_pos, data, run);
    s->write_pos += run;
    if (s->write_pos >= s->ring_end) s->write_pos = s->ring_start;
    data += run;
    bytes -= run;
  }
}

extern "C" void ZuvoSinkDecodePacket(ZuvoSoundSink *s, const uint8_t *packet,
                                     uint32_t packet_bytes) {
  if (!s || !s->decoder || !packet || packet_bytes < 4) return;
  uint32_t d = ZuvoLoad32(packet);
  if (d == 0 || d > uint32_t(ZUVO_PACKET_MAX_DECODED)) return;
  thread_local std::vector<uint8_t> pcm;
  if (pcm.size() < d) pcm.resize(d);
  uint32_t written = 0;
  int32_t r = ZuvoSoundDecodeTrackPacket(s->decoder, packet, packet_bytes, pcm.data(),
                                         uint32_t(pcm.size()), 16, &written);
  if (r == ZUVO_SOUND_BAD_CALL || written > d) return;
  ZuvoSinkAppend(s, pcm.data(), written & ~1u);
}

extern "C" void ZuvoSinkEmpty(ZuvoSoundSink *s) {
  if (!s) return;
  s->read_pos = s->write_pos = s->ring_start;
  s->ring_bytes = 0;
}
