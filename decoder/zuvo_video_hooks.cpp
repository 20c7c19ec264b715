/* Where the service threads and the sound outputs join the open and close paths of a movie:
 * the selected tracks' sinks are opened through the chosen output, the sound task and the
 * read-ahead task are hung on the process-wide service threads, and closing undoes both. */
#include <string.h>

#include "decoder/zuvo_alloc.h"
#include "decoder/zuvo_service.h"
#include "decoder/zuvo_sink.h"
#include "decoder/zuvo_video.h"
#include "display/yuv_blit.h"

void ZuvoSinkCountOpen(int delta);

namespace {

/* The sample rate scaled by the playback rate against the file's (rounded to nearest), so a
 * changed frame rate changes the pitch with the speed. */
uint32_t scaled_rate(const ZuvoVideo *v, uint32_t rate) {
  if (v->rate_num == 0 || v->rate_den == 0 || v->file_rate_num == 0) return rate;
  uint64_t num = uint64_t(rate) * v->file_rate_den * v->rate_num;
  uint64_t den = uint64_t(v->file_rate_num) * v->rate_den;
  if (den == 0) return rate;
  uint64_t r = (num + den / 2) / den;
  return r > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(r);
}

/* Opens the sink for file track t; false leaves the sink zeroed. */
bool open_track(ZuvoVideo *v, ZuvoSoundSink *s, uint32_t t, ZuvoTrackOpenFn open) {
  uint32_t format = ZuvoTrackFormat(v, t);
  memset(s, 0, sizeof *s);
  /* null for a format word without a variant bit: such a track is not played */
  ZuvoAudioDecoder *dec = ZuvoSoundDecoderOpenTrack(format);
  if (!dec) return false;
  uint32_t rate = scaled_rate(v, format & 0xFFFFu);
  uint32_t bits = (format & 0x40000000u) ? 16 : 8;
  uint32_t channels = (format & 0x20000000u) ? 2 : 1;
  if (rate == 0 || !open(s, rate, bits, channels, v)) {
    ZuvoSoundDecoderClose(dec);
    memset(s, 0, sizeof *s);
    return false;
  }
  if (s->align_mask == 0) s->align_mask = 0xFFFFFFFFu;
  /* Room for the largest packet on top of what the feed leaves behind (up to its minimum
   * feed) and a second packet while the device is full: a ring of one packet would drop
   * sound whenever a packet arrives before the feed has taken the previous one. */
  uint64_t largest = (uint64_t(ZuvoTrackLargest(v, t)) + 255) & ~uint64_t(255);
  uint64_t want = 2 * largest + ((uint64_t(s->min_feed) * 2 + 255) & ~uint64_t(255));
  if (want < 256) want = 256;
  if (want > 0x40000000u) want = 0x40000000u;
  uint32_t size = uint32_t(want);
  uint8_t *ring = static_cast<uint8_t *>(utilmalloc(size));
  if (!ring) {
    if (s->close) s->close(s);
    ZuvoSoundDecoderClose(dec);
    memset(s, 0, sizeof *s);
    return false;
  }
  v->memory_total += size;
  ZuvoSinkCountOpen(1);
  s->ring_size = size;
  s->ring_start = s->read_pos = s->write_pos = ring;
  s->ring_end = ring + size;
  s->ring_bytes = 0;
  s->eight_bit = bits == 8;
  uint32_t latency = s->latency_ms < 750 ? s->latency_ms : 750;
  uint64_t prefill = uint64_t(channels) * rate * 2 * (750 - latency) / 1000;
  prefill &= ~uint64_t(3);
  s->prefill = prefill > size ? size : uint32_t(prefill);
  s->decoder = dec;
  int64_t tail = v->file_rate_den ? int64_t(uint64_t(v->file_rate_num) * 3 /
                                            (uint64_t(v->file_rate_den) * 4))
                                  : 0;
  s->last_full_frame = int32_t(int64_t(v->frame_count) - tail);
  return true;
}

}  // namespace

extern "C" uint32_t ZuvoSoundSinkBytes(void) { return sizeof(ZuvoSoundSink); }

extern "C" void ZuvoOpenSoundTracks(ZuvoVideo *v) {
  v->open_track_count = 0;
  v->sound_on = 0;
  ZuvoTrackOpenFn open = ZuvoCurrentTrackOpen();
  if (!open || !v->sinks) return;
  uint32_t kept = 0;
  for (uint32_t i = 0; i < v->listed_tracks && i < v->selected_count; i++) {
    uint32_t t = v->open_tracks[i];
    if (open_track(v, &v->sinks[kept], t, open)) v->open_tracks[kept++] = t;
  }
  v->open_track_count = kept;
}

extern "C" void ZuvoCloseSoundTracks(ZuvoVideo *v) {
  for (uint32_t i = 0; i < v->open_track_count; i++) {
    ZuvoSoundSink *s = &v->sinks[i];
    if (s->close) s->close(s);
    ZuvoSinkCountOpen(-1);
    ZuvoSoundDecoderClose(s->decoder);
    utilfree(s->ring_start);
    memset(s, 0, sizeof *s);
  }
  v->open_track_count = 0;
}

extern "C" void ZuvoStartServiceTasks(ZuvoVideo *v) {
  if (v->open_track_count) {
    v->sound_on = 1;
    ZuvoServiceAddTask(1, &v->sound_task, ZuvoSoundTaskPriority, ZuvoSoundTaskWork);
  }
  if (!(v->flags & ZUVO_OPEN_NO_IO_THREAD) && !v->preloaded)
    ZuvoServiceAddTask(0, &v->reader.task, ZuvoReadAheadPriority, ZuvoReadAheadWork);
}

extern "C" void ZuvoStopServiceTasks(ZuvoVideo *v) {
  ZuvoServiceRemoveTasks(&v->reader.task, &v->sound_task);
}

extern "C" void ZuvoVideoFeedSound(ZuvoVideo *v) { ZuvoFeedSound(v); }

/* Pauses every output before the movie is closed. */
extern "C" void ZuvoVideoPause(ZuvoVideo *v) {
  v->paused = 1;
  if (!v->open_track_count) return;
  ServiceTaskLock(&v->sound_task);
  for (uint32_t i = 0; i < v->open_track_count; i++)
    if (v->sinks[i].pause) v->sinks[i].pause(&v->sinks[i], 1);
  ServiceTaskUnlock(&v->sound_task);
}

extern "C" void ZuvoFreeTempLines(void) { YUV_free_temp_lines(); }
