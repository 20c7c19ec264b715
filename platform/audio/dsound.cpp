/* The looping buffer: the device pulls from the play cursor onwards while the buffer plays;
 * the write cursor is the play cursor (everything before it has left for the device). */
#include "platform/audio/dsound.h"

#include <string.h>

#include <mutex>
#include <new>

#include "platform/audio/pcm.h"

// Records only the cooperative level passed in.
struct ZuvoDirectSound {
  int cooperative;
};

struct ZuvoDsBuffer {
  // Guards play, playing, locked and lost, which pull reads and writes from the stream's side
  // while the Zuvo calls do so from the caller's side.
  std::mutex lock;
  bool primary;
  // A primary buffer keeps data null, size 0 and stream null, so the calls that touch data reject
  // it.
  uint8_t *data;
  uint32_t size;
  uint32_t play; /* play cursor */
  bool playing;
  bool locked;
  uint32_t frequency;
  int32_t pan, volume;
  uint32_t lost; /* simulated losses still to come */
  // The byte that means silence: 128 for unsigned 8-bit samples, 0 for 16-bit.
  uint8_t silence;
  const ZuvoPcmBackend *backend;
  void *stream;
};

namespace {
// Stream callback: while stopped it fills out with silence and returns 0; while playing it copies
// with wraparound, so size 1000, play 900 and 300 bytes copy 100, then 200 from the start, leaving
// play at 200.
uint32_t pull(void *ctx, uint8_t *out, uint32_t bytes) {
  ZuvoDsBuffer *b = static_cast<ZuvoDsBuffer *>(ctx);
  std::lock_guard<std::mutex> guard(b->lock);
  if (!b->playing) {
    memset(out, b->silence, bytes);
    return 0;
  }
  uint32_t done = 0;
  while (done < bytes) {
    uint32_t run = b->size - b->play;
    if (run > bytes - done) run = bytes - done;
    memcpy(out + done, b->data + b->play, run);
    done += run;
    b->play = (b->play + run) % b->size;
  }
  return done;
}

// Each call uses up one pending simulated loss, so Play and Lock fail with BUFFERLOST once per
// loss.
bool take_lost(ZuvoDsBuffer *b) {
  if (b->lost == 0) return false;
  b->lost--;
  return true;
}
}  // namespace

extern "C" int32_t ZuvoDirectSoundCreate(ZuvoDirectSound **out) {
  if (!out) return ZUVO_DSERR_INVALIDPARAM;
  *out = new (std::nothrow) ZuvoDirectSound{0};
  return *out ? ZUVO_DS_OK : ZUVO_DSERR_GENERIC;
}

extern "C" void ZuvoDirectSoundRelease(ZuvoDirectSound *ds) { delete ds; }

extern "C" int32_t ZuvoDsSetCooperativeLevel(ZuvoDirectSound *ds, void *, uint32_t level) {
  if (!ds) return ZUVO_DSERR_INVALIDPARAM;
  ds->cooperative = int(level);
  return ZUVO_DS_OK;
}

extern "C" int32_t ZuvoDsCreateBuffer(ZuvoDirectSound *ds, uint32_t flags, uint32_t size,
                                      uint32_t rate, uint32_t bits, uint32_t channels,
                                      ZuvoDsBuffer **out) {
  if (!ds || !out) return ZUVO_DSERR_INVALIDPARAM;
  *out = nullptr;
  ZuvoDsBuffer *b = new (std::nothrow) ZuvoDsBuffer();
  if (!b) return ZUVO_DSERR_GENERIC;
  b->primary = (flags & ZUVO_DSBCAPS_PRIMARYBUFFER) != 0;
  b->data = nullptr;
  b->size = 0;
  b->play = 0;
  b->playing = b->locked = false;
  b->frequency = rate;
  b->pan = b->volume = 0;
  b->lost = 0;
  b->silence = bits == 8 ? 128 : 0;
  b->backend = zuvo_pcm_backend();
  b->stream = nullptr;
  if (!b->primary) {
    // Bytes per sample frame: with 16-bit stereo, align is 4 and a size of 1002 is rejected.
    uint32_t align = (bits / 8) * channels;
    if (size == 0 || align == 0 || size % align || (bits != 8 && bits != 16)) {
      delete b;
      return ZUVO_DSERR_INVALIDPARAM;
    }
    b->data = new (std::nothrow) uint8_t[size];
    if (!b->data) {
      delete b;
      return ZUVO_DSERR_GENERIC;
    }
    memset(b->data, b->silence, size);
    b->size = size;
    // The stream is opened last, after data is filled with silence, and is given b as the context
    // that pull receives.
    b->stream = b->backend->open(b->backend->ctx, rate, bits, channels, pull, b);
    if (!b->stream) {
      delete[] b->data;
      delete b;
      return ZUVO_DSERR_GENERIC;
    }
  }
  *out = b;
  return ZUVO_DS_OK;
}

extern "C" void ZuvoDsBufferRelease(ZuvoDsBuffer *b) {
  if (!b) return;
  // The stream is closed before data is freed, since pull reads data through that stream's
  // context.
  if (b->stream) b->backend->close(b->stream);
  delete[] b->data;
  delete b;
}

extern "C" int32_t ZuvoDsSetFormat(ZuvoDsBuffer *b, uint32_t, uint32_t, uint32_t) {
  return b ? ZUVO_DS_OK : ZUVO_DSERR_INVALIDPARAM;
}

extern "C" int32_t ZuvoDsPlay(ZuvoDsBuffer *b, uint32_t) {
  if (!b) return ZUVO_DSERR_INVALIDPARAM;
  if (b->primary) return ZUVO_DS_OK;
  {
    std::lock_guard<std::mutex> guard(b->lock);
    // playing is set before the backend runs, so the first pull copies data instead of silence.
    if (take_lost(b)) return ZUVO_DSERR_BUFFERLOST;
    b->playing = true;
  }
  b->backend->run(b->stream, 1);
  return ZUVO_DS_OK;
}

extern "C" int32_t ZuvoDsStop(ZuvoDsBuffer *b) {
  if (!b) return ZUVO_DSERR_INVALIDPARAM;
  if (b->primary) return ZUVO_DS_OK;
  // The backend is stopped first, then playing is cleared under the lock.
  b->backend->run(b->stream, 0);
  std::lock_guard<std::mutex> guard(b->lock);
  b->playing = false;
  return ZUVO_DS_OK;
}

extern "C" int32_t ZuvoDsRestore(ZuvoDsBuffer *b) { return b ? ZUVO_DS_OK : ZUVO_DSERR_INVALIDPARAM; }

extern "C" int32_t ZuvoDsGetStatus(ZuvoDsBuffer *b, uint32_t *status) {
  if (!b || !status) return ZUVO_DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> guard(b->lock);
  *status = b->playing ? (ZUVO_DSBSTATUS_PLAYING | ZUVO_DSBSTATUS_LOOPING) : 0;
  return ZUVO_DS_OK;
}

extern "C" int32_t ZuvoDsGetCurrentPosition(ZuvoDsBuffer *b, uint32_t *play, uint32_t *write) {
  if (!b || b->primary) return ZUVO_DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> guard(b->lock);
  if (play) *play = b->play;
  // The write cursor is always reported equal to the play cursor.
  if (write) *write = b->play;
  return ZUVO_DS_OK;
}

extern "C" int32_t ZuvoDsGetDeviceHeld(ZuvoDsBuffer *b, uint32_t *bytes) {
  if (!b || b->primary || !bytes) return ZUVO_DSERR_INVALIDPARAM;
  *bytes = b->backend->held_bytes ? b->backend->held_bytes(b->stream) : 0;
  return ZUVO_DS_OK;
}

extern "C" int32_t ZuvoDsSetCurrentPosition(ZuvoDsBuffer *b, uint32_t play) {
  // The new play cursor must lie inside the buffer, from 0 to size - 1.
  if (!b || b->primary || play >= b->size) return ZUVO_DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> guard(b->lock);
  b->play = play;
  return ZUVO_DS_OK;
}

extern "C" int32_t ZuvoDsLock(ZuvoDsBuffer *b, uint32_t offset, uint32_t bytes, void **p1,
                              uint32_t *n1, void **p2, uint32_t *n2) {
  if (!b || b->primary || !p1 || !n1 || offset >= b->size || bytes > b->size)
    return ZUVO_DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> guard(b->lock);
  if (take_lost(b)) return ZUVO_DSERR_BUFFERLOST;
  // A region that wraps splits in two: size 1000, offset 900, 300 bytes give 100 bytes at 900 and
  // 200 at the start; without a wrap, p2 is null and n2 is 0.
  uint32_t first = b->size - offset;
  if (first > bytes) first = bytes;
  *p1 = b->data + offset;
  *n1 = first;
  if (p2) *p2 = bytes > first ? b->data : nullptr;
  if (n2) *n2 = bytes - first;
  b->locked = true;
  return ZUVO_DS_OK;
}

extern "C" int32_t ZuvoDsUnlock(ZuvoDsBuffer *b, void *, uint32_t, void *, uint32_t) {
  if (!b) return ZUVO_DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> guard(b->lock);
  b->locked = false;
  return ZUVO_DS_OK;
}

extern "C" int32_t ZuvoDsSetFrequency(ZuvoDsBuffer *b, uint32_t hz) {
  if (!b || hz == 0) return ZUVO_DSERR_INVALIDPARAM;
  b->frequency = hz;
  return ZUVO_DS_OK;
}

extern "C" int32_t ZuvoDsSetPan(ZuvoDsBuffer *b, int32_t pan) {
  if (!b || pan < -10000 || pan > 10000) return ZUVO_DSERR_INVALIDPARAM;
  b->pan = pan;
  return ZUVO_DS_OK;
}

extern "C" int32_t ZuvoDsSetVolume(ZuvoDsBuffer *b, int32_t volume) {
  if (!b || volume < -10000 || volume > 0) return ZUVO_DSERR_INVALIDPARAM;
  b->volume = volume;
  return ZUVO_DS_OK;
}

extern "C" void ZuvoDsSimulateLost(ZuvoDsBuffer *b, uint32_t n) {
  if (!b) return;
  std::lock_guard<std::mutex> guard(b->lock);
  // The count is replaced, not added to.
  b->lost = n;
}
