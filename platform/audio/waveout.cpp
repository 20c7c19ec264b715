/*
 * Plays caller-owned headers through a PCM device stream, linking them into a queue through their
 * next fields. On the device thread, pull copies bytes from the queue's head under the mutex,
 * marks each finished header done and pads the rest with silence. quiet_bytes counts the filler
 * pulled since the last real byte, capped at held. ZuvoWaveOutPlaying compares it with held to
 * tell whether the device's own buffers may still hold real sound.
 */
#include "platform/audio/waveout.h"

#include <string.h>

#include <mutex>
#include <new>

#include "platform/audio/pcm.h"

struct ZuvoWaveOut {
  std::mutex lock;
  void *stream;
  const ZuvoPcmBackend *backend;
  ZuvoWaveHeader *head, *tail; /* the queue */
  uint8_t silence;
  bool paused;
  uint32_t held;        /* the device's own buffering, in bytes */
  uint32_t quiet_bytes; /* filler pulled since the last queued byte (up to held) */
};

namespace {
uint32_t pull(void *ctx, uint8_t *out, uint32_t bytes) {
  ZuvoWaveOut *w = static_cast<ZuvoWaveOut *>(ctx);
  std::lock_guard<std::mutex> guard(w->lock);
  uint32_t done = 0;
  while (done < bytes && w->head) {
    ZuvoWaveHeader *h = w->head;
    uint32_t left = h->length - h->played;
    // Takes whichever is smaller: what is left of this header, or the room left in out.
    uint32_t n = left < bytes - done ? left : bytes - done;
    memcpy(out + done, h->data + h->played, n);
    h->played += n;
    done += n;
    // A fully played header leaves the queue with its done mark; tail is cleared on empty so the
    // next Write sets head.
    if (h->played >= h->length) {
      w->head = h->next;
      if (!w->head) w->tail = nullptr;
      h->next = nullptr;
      h->flags = (h->flags & ~ZUVO_WHDR_INQUEUE) | ZUVO_WHDR_DONE;
    }
  }
  memset(out + done, w->silence, bytes - done);
  // Any real byte means the device's buffers hold sound again, so the filler count restarts.
  if (done) w->quiet_bytes = 0;
  uint32_t quiet = bytes - done;
  // A capped add that cannot overflow, relying on quiet_bytes <= held. For example, with held
  // 8192, quiet_bytes 6000 and quiet 4096, 4096 >= 2192, so the result is 8192.
  w->quiet_bytes = quiet >= w->held - w->quiet_bytes ? w->held : w->quiet_bytes + quiet;
  return done;
}

// Caller holds w->lock.
void drop_queue(ZuvoWaveOut *w) {
  for (ZuvoWaveHeader *h = w->head; h;) {
    ZuvoWaveHeader *next = h->next;
    h->next = nullptr;
    h->flags = (h->flags & ~ZUVO_WHDR_INQUEUE) | ZUVO_WHDR_DONE;
    h = next;
  }
  w->head = w->tail = nullptr;
}
}  // namespace

extern "C" ZuvoWaveOut *ZuvoWaveOutOpen(uint32_t rate, uint32_t bits, uint32_t channels) {
  ZuvoWaveOut *w = new (std::nothrow) ZuvoWaveOut();
  if (!w) return nullptr;
  w->backend = zuvo_pcm_backend();
  w->head = w->tail = nullptr;
  // Silence is the midpoint: 128 for unsigned 8-bit, 0 for signed 16-bit.
  w->silence = bits == 8 ? 128 : 0;
  w->paused = false;
  w->stream = w->backend->open(w->backend->ctx, rate, bits, channels, pull, w);
  if (!w->stream) {
    delete w;
    return nullptr;
  }
  w->held = w->backend->held_bytes ? w->backend->held_bytes(w->stream) : 0;
  // Starting at held means a fresh stream does not report playing. held is set before run, since
  // pull reads it.
  w->quiet_bytes = w->held;
  w->backend->run(w->stream, 1);
  return w;
}

extern "C" int ZuvoWaveOutPrepareHeader(ZuvoWaveOut *w, ZuvoWaveHeader *h) {
  if (!w || !h) return 0;
  std::lock_guard<std::mutex> guard(w->lock);
  h->flags |= ZUVO_WHDR_PREPARED;
  return 1;
}

extern "C" int ZuvoWaveOutUnprepareHeader(ZuvoWaveOut *w, ZuvoWaveHeader *h) {
  if (!w || !h) return 0;
  std::lock_guard<std::mutex> guard(w->lock);
  if (h->flags & ZUVO_WHDR_INQUEUE) return 0;
  h->flags &= ~ZUVO_WHDR_PREPARED;
  return 1;
}

extern "C" int ZuvoWaveOutWrite(ZuvoWaveOut *w, ZuvoWaveHeader *h) {
  if (!w || !h) return 0;
  std::lock_guard<std::mutex> guard(w->lock);
  // Re-queueing a queued header would corrupt the list.
  if (!(h->flags & ZUVO_WHDR_PREPARED) || (h->flags & ZUVO_WHDR_INQUEUE)) return 0;
  h->flags = (h->flags & ~ZUVO_WHDR_DONE) | ZUVO_WHDR_INQUEUE;
  // A rewritten header plays again from its start.
  h->played = 0;
  h->next = nullptr;
  if (h->length == 0) { /* nothing to play: done at once */
    h->flags = (h->flags & ~ZUVO_WHDR_INQUEUE) | ZUVO_WHDR_DONE;
    return 1;
  }
  if (w->tail) w->tail->next = h; else w->head = h;
  w->tail = h;
  return 1;
}

extern "C" int ZuvoWaveOutDone(ZuvoWaveOut *w, const ZuvoWaveHeader *h) {
  if (!w || !h) return 0;
  std::lock_guard<std::mutex> guard(w->lock);
  return (h->flags & ZUVO_WHDR_DONE) ? 1 : 0;
}

extern "C" int ZuvoWaveOutPause(ZuvoWaveOut *w) {
  if (!w) return 0;
  w->paused = true;
  w->backend->run(w->stream, 0);
  return 1;
}

extern "C" int ZuvoWaveOutRestart(ZuvoWaveOut *w) {
  if (!w) return 0;
  w->paused = false;
  w->backend->run(w->stream, 1);
  return 1;
}

extern "C" int ZuvoWaveOutPlaying(ZuvoWaveOut *w) {
  if (!w) return 0;
  std::lock_guard<std::mutex> guard(w->lock);
  return w->head || w->quiet_bytes < w->held ? 1 : 0;
}

extern "C" int ZuvoWaveOutReset(ZuvoWaveOut *w) {
  if (!w) return 0;
  std::lock_guard<std::mutex> guard(w->lock);
  drop_queue(w);
  return 1;
}

extern "C" void ZuvoWaveOutClose(ZuvoWaveOut *w) {
  if (!w) return;
  // Closing the stream first means dropping the queue and deleting w cannot race a pull.
  w->backend->close(w->stream); /* no pull runs after this */
  {
    std::lock_guard<std::mutex> guard(w->lock);
    drop_queue(w);
  }
  delete w;
}
