/* The DirectSound output: one looping buffer of 600 ms per track.  The feed keeps the room
 * between the write position and the play cursor filled; an underrun (room of 90 % or more,
 * or no cursor reading for 540 ms) skips the write position to two blocks of silence past
 * the write cursor.  Every wait is bounded at about a second and then counts as an
 * underrun; the wait of a start for the play cursor happens in the feed, never in a call. */
#include <stdint.h>
#include <string.h>

#include "decoder/zuvo_soundout.h"
#include "decoder/zuvo_timer.h"
#include "platform/audio/dsound.h"
#include "platform/clock/clock.h"

namespace {

constexpr uint32_t kWaitLimitMs = 1000;
constexpr uint32_t kGuardBytes = 1024;

struct DsFields {
  ZuvoDsBuffer *buffer;
  uint32_t size;
  uint32_t block;
  uint32_t rate, bits, channels;
  uint32_t playing;
  uint32_t paused;
  uint32_t write_pos;
  uint32_t lock_size;
  uint32_t initial_lock;
  uint32_t last_write;
  uint32_t last_play;
  uint32_t underrun_threshold;
  uint32_t last_read_ms;
  uint32_t age_limit;
  void *region1;
  uint32_t bytes1;
  void *region2;
  uint32_t bytes2;
  /* After a start, the feed waits until the play cursor has come round to the first block. */
  uint32_t starting;
  uint32_t start_began; /* ms of the start */
  uint32_t play_time;   /* ms of the last Play */
  uint32_t play_cursor; /* play cursor just after the last Play */
  /* For the end of a movie: sound bytes written that the play cursor has not passed yet, the
   * bytes it has moved on since it passed the last of them, and what the device holds behind
   * the cursor before it is heard. */
  uint32_t unplayed;
  uint32_t tail;
  uint32_t held;
};
static_assert(sizeof(DsFields) <= ZUVO_SINK_OUTPUT_BYTES, "DirectSound fields");

DsFields *fields(ZuvoSoundSink *s) { return reinterpret_cast<DsFields *>(s->output.bytes); }

/* Process-wide state, used only from the thread that selects and opens. */
const intptr_t kNone = -1;
intptr_t object = kNone; /* -1 none, 0 to be created here, else a ZuvoDirectSound */
int created_here = 0;
uint32_t track_count = 0;
uint32_t holds = 0;
int primary_format = 0;
ZuvoDsBuffer *primary = nullptr;

ZuvoDirectSound *ds_object() { return reinterpret_cast<ZuvoDirectSound *>(object); }

bool acquire() {
  if (object == kNone) return false; /* no output selected */
  if (++holds != 1) return true;
  if (object == 0) {
    ZuvoDirectSound *ds = nullptr;
    if (ZuvoDirectSoundCreate(&ds) != ZUVO_DS_OK || !ds) {
      holds--;
      return false;
    }
    object = reinterpret_cast<intptr_t>(ds);
    /* no window of ours to name: the level is set without one */
    primary_format = ZuvoDsSetCooperativeLevel(ds, nullptr, ZUVO_DSSCL_PRIORITY) == ZUVO_DS_OK;
  }
  return true;
}

void release() {
  if (holds == 0 || --holds != 0) return;
  if (created_here && object != 0 && object != kNone) {
    if (primary) {
      ZuvoDsBufferRelease(primary);
      primary = nullptr;
    }
    ZuvoDirectSoundRelease(ds_object());
    object = 0; /* the next track creates it anew */
  }
}

/* Play and Lock retried after a lost buffer, for about a second at most. */
int32_t play(DsFields *d) {
  int32_t r = ZuvoDsPlay(d->buffer, ZUVO_DSBPLAY_LOOPING);
  for (uint32_t waited = 0; r == ZUVO_DSERR_BUFFERLOST && waited < kWaitLimitMs; waited += 10) {
    zuvo_sleep_ms(10);
    ZuvoDsRestore(d->buffer);
    r = ZuvoDsPlay(d->buffer, ZUVO_DSBPLAY_LOOPING);
  }
  return r;
}

int32_t lock(DsFields *d, uint32_t offset, uint32_t bytes) {
  d->region1 = d->region2 = nullptr;
  d->bytes1 = d->bytes2 = 0;
  int32_t r = ZuvoDsLock(d->buffer, offset, bytes, &d->region1, &d->bytes1, &d->region2, &d->bytes2);
  for (uint32_t waited = 0; r == ZUVO_DSERR_BUFFERLOST && waited < kWaitLimitMs; waited += 10) {
    zuvo_sleep_ms(10);
    ZuvoDsRestore(d->buffer);
    r = ZuvoDsLock(d->buffer, offset, bytes, &d->region1, &d->bytes1, &d->region2, &d->bytes2);
  }
  if (r != ZUVO_DS_OK) d->region1 = d->region2 = nullptr, d->bytes1 = d->bytes2 = 0;
  return r;
}

void silence(DsFields *d, uint32_t offset, uint32_t bytes) {
  if (bytes > d->size) bytes = d->size;
  if (lock(d, offset % d->size, bytes) != ZUVO_DS_OK) return;
  uint8_t value = d->bits == 8 ? 128 : 0;
  if (d->region1) memset(d->region1, value, d->bytes1);
  if (d->region2) memset(d->region2, value, d->bytes2);
  ZuvoDsUnlock(d->buffer, d->region1, d->bytes1, d->region2, d->bytes2);
}

/* A reading whose cursors each moved less than 1024 bytes between the first and the third
 * call; false when none is had within about a second. */
bool stable_reading(DsFields *d, uint32_t *play_cursor, uint32_t *write_cursor) {
  uint32_t start = OLMTimerRead();
  for (;;) {
    uint32_t p0 = 0, w0 = 0, p = 0, w = 0;
    if (ZuvoDsGetCurrentPosition(d->buffer, &p0, &w0) != ZUVO_DS_OK) return false;
    ZuvoDsGetCurrentPosition(d->buffer, &p, &w);
    ZuvoDsGetCurrentPosition(d->buffer, &p, &w);
    if (p - p0 < kGuardBytes && w - w0 < kGuardBytes) {
      *play_cursor = p;
      *write_cursor = w;
      return true;
    }
    if (OLMTimerRead() - start > kWaitLimitMs) return false;
  }
}

/* A new play cursor reading: what it moved past counts as played. */
void note_cursor(DsFields *d, uint32_t play_cursor, uint32_t write_cursor) {
  uint32_t moved = (play_cursor - d->last_play + d->size) % d->size;
  uint32_t heard = moved < d->unplayed ? moved : d->unplayed;
  d->unplayed -= heard;
  d->tail = moved - heard > 0xFFFFFFFFu - d->tail ? 0xFFFFFFFFu : d->tail + (moved - heard);
  d->last_play = play_cursor;
  d->last_write = write_cursor;
}

/* Starts the buffer looping.  The feed then waits (see start_done) until the play cursor lies
 * within one block of the buffer start; nothing here waits, so the caller's thread goes on
 * answering its window at once. */
void start(ZuvoSoundSink *s) {
  DsFields *d = fields(s);
  d->playing = 1;
  play(d);
  d->paused = 0;
  d->starting = 1;
  d->start_began = d->play_time = OLMTimerRead();
  uint32_t w = 0;
  d->play_cursor = 0;
  ZuvoDsGetCurrentPosition(d->buffer, &d->play_cursor, &w);
  d->last_read_ms = d->start_began;
}

/* True once a start is complete: the play cursor has come round to the first block.  A
 * cursor that has not moved 50 ms after a Play gets another Play; a start that takes about a
 * second counts as an underrun. */
bool start_done(ZuvoSoundSink *s) {
  DsFields *d = fields(s);
  if (!d->starting) return true;
  uint32_t p = 0, w = 0;
  if (ZuvoDsGetCurrentPosition(d->buffer, &p, &w) != ZUVO_DS_OK) {
    d->starting = 0;
    return true;
  }
  note_cursor(d, p, w);
  uint32_t now = OLMTimerRead();
  d->last_read_ms = now;
  if (p <= d->block) {
    d->starting = 0;
    return true;
  }
  if (now - d->start_began > kWaitLimitMs) {
    ZuvoSinkSetUnderrun(s);
    d->starting = 0;
    return true;
  }
  if (p == d->play_cursor && now - d->play_time > 50) { /* not moving since the last Play */
    play(d);
    d->play_time = now;
    ZuvoDsGetCurrentPosition(d->buffer, &d->play_cursor, &w);
  }
  return false;
}

int ds_ready(ZuvoSoundSink *s) {
  DsFields *d = fields(s);
  if (d->paused || !s->on || !d->buffer) return 0;
  if (!d->playing) return 1;
  if (!start_done(s)) return 0;
  uint32_t p = d->last_play;
  uint32_t now = OLMTimerRead();
  bool underrun = false;
  if (now - d->last_read_ms > 12) {
    uint32_t np = 0, nw = 0;
    if (!stable_reading(d, &np, &nw)) {
      underrun = true;
    } else {
      uint32_t ap = (np - d->last_play + d->size) % d->size;
      uint32_t aw = (nw - d->last_write + d->size) % d->size;
      uint32_t diff = ap > aw ? ap - aw : aw - ap;
      if (diff > d->size / 2) return 0;
      note_cursor(d, np, nw);
      if (now - d->last_read_ms >= d->age_limit) underrun = true;
      d->last_read_ms = now;
      p = np;
    }
  }
  for (int round = 0; round < 2; round++) {
    if (underrun) {
      /* Two blocks of silence past the write cursor, or past the last sound written when the
       * play cursor has not reached it yet: that sound still plays. */
      ZuvoSinkSetUnderrun(s);
      uint32_t from = d->unplayed ? d->write_pos : d->last_write;
      silence(d, from, 2 * d->block);
      d->write_pos = (from + 2 * d->block) % d->size;
      underrun = false;
    }
    uint32_t room = (p - d->write_pos + d->size) % d->size;
    room = room < kGuardBytes ? 0 : (room - kGuardBytes) & ~3u;
    if (room < d->block && (d->lock_size == 0 || room == 0)) return 0;
    if (room >= d->underrun_threshold && round == 0) {
      underrun = true;
      continue;
    }
    d->lock_size = room;
    return 1;
  }
  return 0;
}

int ds_lock(ZuvoSoundSink *s, uint8_t **place, uint32_t *bytes) {
  DsFields *d = fields(s);
  if (d->lock_size == 0 || lock(d, d->write_pos, d->lock_size) != ZUVO_DS_OK) return 0;
  if (!d->region1 || !d->bytes1) {
    ZuvoDsUnlock(d->buffer, d->region1, d->bytes1, d->region2, d->bytes2);
    return 0;
  }
  *place = static_cast<uint8_t *>(d->region1);
  *bytes = d->bytes1;
  return 1;
}

int ds_unlock(ZuvoSoundSink *s, uint32_t n) {
  DsFields *d = fields(s);
  d->write_pos = (d->write_pos + n) % d->size;
  d->lock_size = n < d->lock_size ? d->lock_size - n : 0;
  d->unplayed = n > d->size - d->unplayed ? d->size : d->unplayed + n;
  d->tail = 0;
  ZuvoDsUnlock(d->buffer, d->region1, d->bytes1, d->region2, d->bytes2);
  if (!d->playing && d->lock_size == 0 && !d->paused) start(s);
  return 1;
}

int ds_pause(ZuvoSoundSink *s, int flag) {
  DsFields *d = fields(s);
  if (flag) {
    if (d->playing) ZuvoDsStop(d->buffer);
    d->paused = 1;
  } else {
    if (d->buffer && s->on && (d->playing || d->lock_size == 0)) start(s);
    d->paused = 0;
  }
  return int(d->paused);
}

int ds_onoff(ZuvoSoundSink *s, int flag) {
  DsFields *d = fields(s);
  if (flag && !s->on) {
    s->on = 1;
    d->playing = 0;
    d->write_pos = 0;
    d->lock_size = d->initial_lock;
  } else if (!flag && s->on) {
    if (d->buffer && ZuvoDsStop(d->buffer) == ZUVO_DS_OK) {
      uint32_t begin = OLMTimerRead();
      uint32_t status = 0;
      while (ZuvoDsGetStatus(d->buffer, &status) == ZUVO_DS_OK &&
             (status & ZUVO_DSBSTATUS_PLAYING) && OLMTimerRead() - begin <= kWaitLimitMs)
        zuvo_sleep_ms(1);
    }
    if (d->buffer) {
      ZuvoDsSetCurrentPosition(d->buffer, 0);
      silence(d, 0, d->size);
    }
    d->last_play = d->last_write = 0;
    d->unplayed = d->tail = 0;
    d->playing = 0;
    d->starting = 0;
    s->on = 0;
  }
  return int(s->on);
}

/* At the end: an initial fill that the sound never completed starts as it stands, the buffer
 * behind the last bytes is kept silent (the loop would play it again), and the sink is done
 * once the cursor and the device behind it have played the last byte. */
int ds_drain(ZuvoSoundSink *s, int ring_empty) {
  DsFields *d = fields(s);
  if (!s->on || !d->buffer) return 1;
  if (d->paused) return 0;
  if (!d->playing) {
    if (d->unplayed == 0) return ring_empty;
    start(s);
  }
  if (!start_done(s) || !ring_empty) return 0;
  if (ds_ready(s) == 1 && d->lock_size) {
    silence(d, d->write_pos, d->lock_size);
    d->write_pos = (d->write_pos + d->lock_size) % d->size;
    d->lock_size = 0;
  }
  return d->unplayed == 0 && d->tail >= d->held;
}

void ds_close(ZuvoSoundSink *s) {
  DsFields *d = fields(s);
  if (!d->buffer) return;
  ZuvoDsStop(d->buffer);
  d->paused = 1;
  ZuvoDsBufferRelease(d->buffer);
  d->buffer = nullptr;
  track_count--;
  release();
}

}  // namespace

extern "C" int ZuvoDirectSoundOpenTrack(ZuvoSoundSink *s, uint32_t rate, uint32_t bits,
                                        uint32_t channels, ZuvoVideo *v) {
  memset(s, 0, sizeof *s);
  if ((bits != 8 && bits != 16) || (channels != 1 && channels != 2) || rate == 0) return 0;
  if (!acquire()) return 0;
  DsFields *d = fields(s);
  s->rate = d->rate = rate;
  s->bits = d->bits = bits;
  s->channels = d->channels = channels;
  uint64_t byte_rate = uint64_t(bits / 8) * channels * rate;
  d->size = uint32_t(((byte_rate * 600 / 1000 + 1023) & ~uint64_t(1023)) & 0xFFFFFFFFu);
  d->block = uint32_t((byte_rate * 50 / 1000 + 255) & ~uint64_t(255));
  if (d->size < 4096) d->size = 4096;
  if (d->block == 0) d->block = 256;
  d->underrun_threshold = uint32_t(uint64_t(d->size) * 90 / 100);
  d->age_limit = 540;
  s->latency_ms = 0;
  uint64_t total = d->block;
  if (v && v->rate_num && v->rate_den)
    total = byte_rate * v->frame_count * v->rate_den / v->rate_num;
  ZuvoDirectSound *ds = ds_object();
  if (primary_format) {
    if (!primary &&
        ZuvoDsCreateBuffer(ds, ZUVO_DSBCAPS_PRIMARYBUFFER, 0, rate, bits, channels, &primary) ==
            ZUVO_DS_OK) {
      ZuvoDsSetFormat(primary, rate, bits, channels);
      ZuvoDsPlay(primary, ZUVO_DSBPLAY_LOOPING);
    }
    primary_format = 0;
  }
  if (ZuvoDsCreateBuffer(ds, 0x180e0u, d->size, rate, bits, channels, &d->buffer) != ZUVO_DS_OK) {
    d->buffer = nullptr;
    release();
    memset(s, 0, sizeof *s);
    return 0;
  }
  s->min_feed = bits == 8 ? d->block * 2 : d->block;
  ZuvoDsSetFrequency(d->buffer, rate);
  ZuvoDsSetPan(d->buffer, 0);
  ZuvoDsSetVolume(d->buffer, 0);
  silence(d, 0, d->size);
  d->write_pos = 0;
  d->playing = d->paused = 0;
  d->initial_lock = d->lock_size = uint32_t(total < d->size ? total : d->size);
  s->on = 1;
  track_count++;
  s->ready = ds_ready;
  s->lock = ds_lock;
  s->unlock = ds_unlock;
  s->pause = ds_pause;
  s->onoff = ds_onoff;
  s->close = ds_close;
  s->drain = ds_drain;
  ZuvoDsGetDeviceHeld(d->buffer, &d->held);
  return 1;
}

extern "C" ZuvoTrackOpenFn ZuvoDirectSoundOutput(void *parameter) {
  intptr_t given = reinterpret_cast<intptr_t>(parameter);
  if (object == kNone || object == given) {
    object = given;
  } else if (track_count != 0) {
    return nullptr;
  } else {
    object = given;
  }
  created_here = given == 0;
  if (!acquire()) return nullptr;
  release();
  return ZuvoDirectSoundOpenTrack;
}

extern "C" uint32_t ZuvoDirectSoundTrackCount(void) { return track_count; }
extern "C" uint32_t ZuvoDirectSoundHoldCount(void) { return holds; }
