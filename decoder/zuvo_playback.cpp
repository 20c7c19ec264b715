/* Decoding a frame, the early test, advancing, pausing and sound off and on. */
#include "decoder/zuvo_playback.h"

#include <string.h>

#include "decoder/zuvo_playback_internal.h"
#include "decoder/zuvo_plane_video.h"
#include "decoder/zuvo_timer.h"
#include "platform/clock/clock.h"

namespace zuvo_playback {

uint32_t RingFillPercent(const ZuvoVideo *v) {
  uint64_t buffered = __atomic_load_n(&v->reader.buffered, __ATOMIC_ACQUIRE);
  uint64_t target = __atomic_load_n(&v->reader.fill_target, __ATOMIC_RELAXED); /* the reader stores it */
  return uint32_t((buffered + 1) * 100 / (target + 1));
}

bool TryIdleFill(ZuvoVideo *v) {
  ZuvoReader *r = &v->reader;
  if (!r->IdleFill) return true;
  if (r->TryLock && !r->TryLock(r)) return false;
  r->IdleFill(r);
  if (r->TryLock && r->Unlock) r->Unlock(r);
  return true;
}

void TopUpRing(ZuvoVideo *v) {
  if (!ReadsThroughRing(v) || v->reader.background_read || RingFillPercent(v) >= 75) return;
  if (!TryIdleFill(v) && !(v->flags & ZUVO_OPEN_NO_IO_THREAD)) zuvo_sleep_ms(0);
}

}  // namespace zuvo_playback

using namespace zuvo_playback;

namespace {

/* Moves the statistics ring index one slot back and stores the running counters there. */
void StoreRings(ZuvoVideo *v, uint32_t now) {
  uint32_t R = v->stats_length ? v->stats_length : 1;
  uint32_t i = v->stats_index == 0 || v->stats_index >= R ? R - 1 : v->stats_index - 1;
  v->stats_index = i;
  const uint32_t values[ZUVO_STAT_RINGS] = {now,
                                            v->sound_ms,
                                            v->video_ms,
                                            v->convert_ms,
                                            v->reader.read_frame_ms,
                                            __atomic_load_n(&v->reader.idle_ms_outside, __ATOMIC_RELAXED),
                                            __atomic_load_n(&v->reader.idle_ms_during, __ATOMIC_RELAXED)};
  for (int k = 0; k < ZUVO_STAT_RINGS; k++)
    if (v->stats[k]) v->stats[k][i] = values[k];
}

/* Hands every non-empty packet of an opened track to its sink, under the sound task's mutex
 * (taken once per frame). */
void DecodeSound(ZuvoVideo *v) {
  if (v->open_track_count == 0 || !v->open_tracks) return;
  const uint8_t *rec = v->frame_data;
  uint64_t size = v->frame_bytes, pos = 0;
  bool locked = false;
  for (uint32_t t = 0; t < v->track_count; t++) {
    if (pos + 4 > size) break;
    uint32_t p = ZuvoLoad32(rec + pos);
    if (pos + 4 + uint64_t(p) > size) break; /* damaged record: no more packets */
    if (p >= 4) {
      for (uint32_t i = 0; i < v->open_track_count; i++) {
        if (v->open_tracks[i] != t) continue;
        if (!locked) {
          ServiceTaskLock(&v->sound_task);
          locked = true;
        }
        SinkDecodePacket(v, i, rec + pos, uint32_t(4 + p));
      }
    }
    pos += 4 + uint64_t(p);
  }
  if (locked) ServiceTaskUnlock(&v->sound_task);
}

/* Decodes the planes into the other plane set, which becomes current.  A damaged record
 * keeps the picture on show and marks nothing changed. */
void DecodePictures(ZuvoVideo *v) {
  if (!v->keep_change_map && v->change_map) memset(v->change_map, 0, v->change_size);
  TopUpRing(v);
  ZuvoFrameParts parts;
  int has_y_length = !(v->flags & ZUVO_OPEN_NO_Y_LENGTH);
  uint32_t unchanged = 0;
  if (v->frame_data &&
      ZuvoFrameWalk(v->frame_data, v->frame_bytes, v->track_count, v->header_flags, has_y_length,
                    &parts, nullptr, 0) &&
      ZuvoDecodeVideoPlanes(v, parts.plane_offset, &unchanged) == 0) {
    v->unchanged_blocks = unchanged;
    v->plane_set ^= 1u;
    return;
  }
  if (v->change_map) memset(v->change_map, 0, v->change_size);
  v->unchanged_blocks = v->change_size;
}

/* Takes the sound task's mutex and the read-ahead mutex, whichever comes free first, then
 * waits for the other. */
void LockBoth(ZuvoVideo *v) {
  ZuvoReader *r = &v->reader;
  for (;;) {
    if (ServiceTaskTryLock(&v->sound_task)) {
      if (r->Lock) r->Lock(r);
      return;
    }
    if (!r->TryLock || r->TryLock(r)) {
      ServiceTaskLock(&v->sound_task);
      return;
    }
    zuvo_sleep_ms(0);
  }
}

void UnlockBoth(ZuvoVideo *v) {
  ZuvoReader *r = &v->reader;
  if (r->Unlock) r->Unlock(r);
  ServiceTaskUnlock(&v->sound_task);
}

/* Sound ran dry: switch it off, refill the read-ahead ring to 90 % and restart sound and
 * the frame clock together. */
void Rebuffer(ZuvoVideo *v) {
  v->sound_skips++;
  LockBoth(v);
  ZuvoSetSoundEnabled(v, 0);
  ZuvoReader *r = &v->reader;
  if (ReadsThroughRing(v) && r->IdleFill) {
    /* A fill that reports busy or nothing to do ends the wait, so it cannot spin. */
    while (RingFillPercent(v) < 90 && r->IdleFill(r) > 0) {
    }
  }
  v->base_time = 0;
  v->adjustment = 0;
  ZuvoSetSoundEnabled(v, 1);
  UnlockBoth(v);
}

}  // namespace

extern "C" int ZuvoDecodeFrame(ZuvoVideo *v) {
  if (!v || v->last_decoded == v->current_frame) return 0;
  if (v->resync) {
    v->resync = 0;
    if (v->sound_on) {
      ZuvoSetSoundEnabled(v, 0);
      ZuvoSetSoundEnabled(v, 1);
    }
    v->base_time = 0;
    v->adjustment = 0;
  }
  v->frame_skipped = 0;
  __atomic_store_n(&v->reader.decoder_call, 1u, __ATOMIC_RELAXED);
  uint32_t now = OLMTimerRead();
  v->decode_start = now;
  if (v->frames_decoded == 0) {
    /* Idle fills of the open do not count in the playback's statistics. */
    __atomic_store_n(&v->reader.idle_ms_outside, 0u, __ATOMIC_RELAXED);
    __atomic_store_n(&v->reader.idle_ms_during, 0u, __ATOMIC_RELAXED);
  }
  StoreRings(v, now);
  if (v->frames_decoded == 0) {
    uint32_t R = v->stats_length ? v->stats_length : 1;
    uint32_t period = v->file_rate_num ? uint32_t(1000ull * v->file_rate_den / v->file_rate_num) : 0;
    if (v->stats[0]) v->stats[0][(v->stats_index + 1) % R] = now - period;
    v->play_start = now;
  } else if (v->open_track_count) {
    StartClock(v, now);
  }
  v->slow_frame_start = now;
  if (v->reader.read_error) v->stop = 1;
  if (v->stop) {
    __atomic_store_n(&v->reader.decoder_call, 0u, __ATOMIC_RELAXED);
    return 1;
  }

  DecodeSound(v);

  uint32_t video_start = OLMTimerRead();
  if (v->decode_pictures) DecodePictures(v);

  now = OLMTimerRead();
  if (v->open_track_count) StartClock(v, now);
  v->rect_count = -1;
  v->frames_decoded++;
  StartClock(v, now);

  v->decode_end = now;
  v->sound_ms += video_start - v->decode_start;
  v->video_ms += v->decode_end - video_start;
  v->last_decoded = v->current_frame;
  v->last_fetched = v->current_frame;
  __atomic_store_n(&v->reader.decoder_call, 0u, __ATOMIC_RELAXED);
  return 0;
}

extern "C" int ZuvoIsEarly(ZuvoVideo *v) {
  if (!v || (v->frames_decoded == 0 && !v->paused) || v->stop) return 0;
  uint32_t now = OLMTimerRead();
  StartClock(v, now);
  if (v->open_track_count) ZuvoVideoFeedSound(v);
  AddConvertTime(v, now);
  ZuvoSlowFrameStats(v, now);

  bool wait = v->paused || (v->open_track_count && !v->sound_on);
  if (!wait) {
    if (v->rate_num == 0) return 0; /* as fast as possible */
    uint32_t due = DueMs(v);
    uint32_t elapsed = ElapsedMs(v, now);
    if (elapsed >= due) {
      uint32_t late = elapsed - due;
      if (late > v->late_tolerance) {
        if (!v->open_track_count) {
          v->base_time = now;
          v->base_frame = v->frames_decoded - 1;
        } else {
          v->adjustment = int32_t(late);
          v->adjustment_step = int32_t(uint64_t(late) * v->rate_den / v->rate_num);
        }
      }
      if (v->adjustment < v->adjustment_step)
        v->adjustment = 0;
      else
        v->adjustment -= v->adjustment_step;
      return 0;
    }
  }
  if (ReadsThroughRing(v)) TryIdleFill(v);
  return 1;
}

extern "C" void ZuvoAdvanceFrame(ZuvoVideo *v) {
  if (!v) return;
  v->frame_skipped = 0;
  bool underrun = false;
  for (uint32_t i = 0; i < v->open_track_count; i++) {
    uint32_t last_full = 0;
    if (SinkTakeUnderrun(v, i, &last_full) && v->current_frame > 1 &&
        v->current_frame <= last_full)
      underrun = true;
  }
  if (underrun) Rebuffer(v);
  __atomic_store_n(&v->reader.decoder_call, 1u, __ATOMIC_RELAXED);
  if (v->open_track_count) ZuvoVideoFeedSound(v);
  AddConvertTime(v, OLMTimerRead());
  ZuvoFetchFrameData(v, v->current_frame >= v->frame_count ? 1 : v->current_frame + 1);
  __atomic_store_n(&v->reader.decoder_call, 0u, __ATOMIC_RELAXED);
}

extern "C" uint32_t ZuvoSetPaused(ZuvoVideo *v, uint32_t pause) {
  if (!v) return pause;
  uint32_t now = OLMTimerRead();
  AddConvertTime(v, now);
  ZuvoSlowFrameStats(v, now);
  if (v->paused && !pause) {
    v->base_time = 0;
    v->adjustment = 0;
  }
  v->paused = pause;
  if (v->open_track_count) {
    ServiceTaskLock(&v->sound_task);
    for (uint32_t i = 0; i < v->open_track_count; i++) SinkPause(v, i, pause);
    ServiceTaskUnlock(&v->sound_task);
  }
  if (v->frames_decoded && v->open_track_count) ZuvoVideoFeedSound(v);
  return v->paused;
}

/* The on/off decision is made once for all tracks: sound is on when any track's output took
 * the request; when none did while sound was on, every track that answered has its ring
 * emptied and sound is off. */
extern "C" int ZuvoSetSoundEnabled(ZuvoVideo *v, uint32_t on) {
  if (!v || v->open_track_count == 0) return 0;
  uint64_t answered = 0; /* tracks whose output has the operation (bit per sink) */
  bool accepted = false;
  uint32_t n = v->open_track_count < 64 ? v->open_track_count : 64;
  ServiceTaskLock(&v->sound_task);
  for (uint32_t i = 0; i < n; i++) {
    int r = SinkOnOff(v, i, on);
    if (r < 0) continue;
    answered |= uint64_t(1) << i;
    if (r > 0) accepted = true;
  }
  int result = 0;
  if (accepted) {
    result = 1;
    if (!v->sound_on) {
      v->sound_on = 1;
      v->base_time = 0;
      v->adjustment = 0;
    }
  } else if (answered && v->sound_on) {
    bool silence = !(v->current_frame == 1 && v->last_decoded == 1);
    for (uint32_t i = 0; i < n; i++)
      if (answered & (uint64_t(1) << i)) SinkEmptyRing(v, i, silence);
    v->sound_on = 0;
  }
  ServiceTaskUnlock(&v->sound_task);
  return result;
}
