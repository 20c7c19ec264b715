/* The waveOut output: 16 blocks of 1/16 s, polled through their done marks.  Half a second
 * (or the whole sound of a shorter movie) is queued before the device starts; when every
 * block has played out the sink reports an underrun and prebuffers again. */
#include <string.h>

#include "decoder/zuvo_alloc.h"
#include "decoder/zuvo_soundout.h"
#include "platform/audio/waveout.h"

namespace {

constexpr int kBlocks = 16;

struct WaveFields {
  uint32_t started;
  uint32_t paused;
  int32_t current;
  int32_t last;
  uint32_t queued;
  uint32_t threshold;
  uint64_t total;
  uint32_t block_bytes;
  ZuvoWaveOut *device;
  ZuvoWaveHeader **headers;
  uint8_t *memory;
  uint32_t byte_rate;
  uint32_t pending; /* filled blocks not yet given to the device (bit per block) */
};
static_assert(sizeof(WaveFields) <= ZUVO_SINK_OUTPUT_BYTES, "waveOut fields");

WaveFields *fields(ZuvoSoundSink *s) { return reinterpret_cast<WaveFields *>(s->output.bytes); }

uint32_t round32(uint64_t v) { return uint32_t((v + 31) & ~uint64_t(31)); }

bool header_free(WaveFields *w, int i) {
  return !(w->pending & (1u << i)) && ZuvoWaveOutDone(w->device, w->headers[i]);
}

void device_close(ZuvoSoundSink *s) {
  WaveFields *w = fields(s);
  if (w->device) {
    ZuvoWaveOutReset(w->device);
    for (int i = 0; i < kBlocks; i++) {
      w->headers[i]->length = w->block_bytes;
      ZuvoWaveOutUnprepareHeader(w->device, w->headers[i]);
      w->headers[i]->flags |= ZUVO_WHDR_DONE;
    }
    ZuvoWaveOutClose(w->device);
    w->device = nullptr;
  }
  if (w->memory) {
    utilfree(w->memory);
    w->memory = nullptr;
    w->headers = nullptr;
  }
}

int device_open(ZuvoSoundSink *s) {
  WaveFields *w = fields(s);
  w->block_bytes = round32(uint64_t(w->byte_rate) * 1000 / 16000) & ~31u;
  if (w->block_bytes == 0) w->block_bytes = 32;
  uint64_t threshold = round32(uint64_t(w->byte_rate) * 1000 / 2000) & ~31u;
  w->threshold = uint32_t(threshold < w->total ? threshold : w->total);
  w->current = w->last = -1;
  w->started = 0;
  w->queued = 0;
  w->pending = 0;
  uint64_t each = uint64_t(w->block_bytes) + sizeof(ZuvoWaveHeader *) + sizeof(ZuvoWaveHeader);
  w->memory = static_cast<uint8_t *>(utilmalloc(each * kBlocks));
  if (!w->memory) return 0;
  uint8_t *data = w->memory;
  w->headers = reinterpret_cast<ZuvoWaveHeader **>(data + uint64_t(w->block_bytes) * kBlocks);
  ZuvoWaveHeader *records = reinterpret_cast<ZuvoWaveHeader *>(w->headers + kBlocks);
  memset(data, s->bits == 16 ? 0 : 128, uint64_t(w->block_bytes) * kBlocks);
  for (int i = 0; i < kBlocks; i++) {
    memset(&records[i], 0, sizeof records[i]);
    records[i].data = data + uint64_t(w->block_bytes) * i;
    w->headers[i] = &records[i];
  }
  w->device = ZuvoWaveOutOpen(s->rate, s->bits, s->channels);
  if (!w->device) {
    utilfree(w->memory);
    w->memory = nullptr;
    w->headers = nullptr;
    return 0;
  }
  for (int i = 0; i < kBlocks; i++) {
    w->headers[i]->length = w->block_bytes;
    ZuvoWaveOutPrepareHeader(w->device, w->headers[i]);
    w->headers[i]->flags |= ZUVO_WHDR_DONE;
  }
  return 1;
}

int wave_ready(ZuvoSoundSink *s) {
  WaveFields *w = fields(s);
  if (w->paused || !s->on || !w->device) return 0;
  if (w->started) {
    bool all_done = true;
    for (int i = 0; i < kBlocks && all_done; i++)
      all_done = ZuvoWaveOutDone(w->device, w->headers[i]) != 0;
    if (all_done) {
      ZuvoSinkSetUnderrun(s);
      w->started = 0;
      w->queued = 0;
      w->current = w->last = -1;
    }
  }
  int next = (w->last + 1) % kBlocks;
  if (!header_free(w, next)) {
    next = -1;
    for (int i = 0; i < kBlocks; i++) {
      if (header_free(w, i)) {
        next = i;
        break;
      }
    }
  }
  if (next < 0) return 0;
  w->current = next;
  return 1;
}

int wave_lock(ZuvoSoundSink *s, uint8_t **place, uint32_t *bytes) {
  WaveFields *w = fields(s);
  if (w->current < 0) return 0;
  *place = w->headers[w->current]->data;
  *bytes = w->block_bytes;
  return 1;
}

/* Starts the device: the blocks filled so far go to it, oldest first. */
void start_pending(WaveFields *w) {
  w->started = 1;
  for (int i = 0; i < kBlocks; i++) {
    int k = (w->last + 1 + i) % kBlocks;
    if (w->pending & (1u << k)) ZuvoWaveOutWrite(w->device, w->headers[k]);
  }
  w->pending = 0;
}

/* Each block plays its own filled length, so a partial block never plays stale bytes. */
int wave_unlock(ZuvoSoundSink *s, uint32_t n) {
  WaveFields *w = fields(s);
  if (w->current < 0) return 0;
  w->last = w->current;
  w->current = -1;
  w->queued += n;
  ZuvoWaveHeader *h = w->headers[w->last];
  h->length = n < w->block_bytes ? n : w->block_bytes;
  if (w->started) {
    ZuvoWaveOutWrite(w->device, h);
    return 1;
  }
  w->pending |= 1u << w->last;
  /* start at the threshold, or when no block is left to fill */
  if (w->queued >= w->threshold || w->pending == (1u << kBlocks) - 1) start_pending(w);
  return 1;
}

/* At the end the blocks held back for the start threshold play too; done once the device has
 * played everything out. */
int wave_drain(ZuvoSoundSink *s, int ring_empty) {
  WaveFields *w = fields(s);
  if (!s->on || !w->device) return 1;
  if (w->paused) return 0;
  if (!w->started && w->pending) start_pending(w);
  return ring_empty && !ZuvoWaveOutPlaying(w->device);
}

int wave_pause(ZuvoSoundSink *s, int flag) {
  WaveFields *w = fields(s);
  if (flag) {
    if (w->device) ZuvoWaveOutPause(w->device);
    w->paused = 1;
  } else {
    if (w->device) ZuvoWaveOutRestart(w->device);
    w->paused = 0;
  }
  return int(w->paused);
}

/* A device that cannot be opened again leaves the sink on but without a device: it plays
 * nothing, reports no underrun and so never keeps playback waiting. */
int wave_onoff(ZuvoSoundSink *s, int flag) {
  WaveFields *w = fields(s);
  if (flag && !s->on) {
    device_open(s);
    s->on = 1;
    if (w->device && w->paused) ZuvoWaveOutPause(w->device);
  } else if (!flag && s->on) {
    device_close(s);
    s->on = 0;
  }
  return int(s->on);
}

void wave_close(ZuvoSoundSink *s) { device_close(s); }

}  // namespace

extern "C" int ZuvoWaveOutOpenTrack(ZuvoSoundSink *s, uint32_t rate, uint32_t bits,
                                    uint32_t channels, ZuvoVideo *v) {
  memset(s, 0, sizeof *s);
  if ((bits != 8 && bits != 16) || (channels != 1 && channels != 2) || rate == 0) return 0;
  s->rate = rate;
  s->bits = bits;
  s->channels = channels;
  WaveFields *w = fields(s);
  w->byte_rate = uint32_t(uint64_t(bits / 8) * rate * channels);
  if (v && v->rate_num && v->rate_den)
    w->total = uint64_t(w->byte_rate) * v->frame_count * v->rate_den / v->rate_num;
  else
    w->total = w->byte_rate;
  w->paused = 0;
  s->on = 1;
  s->ready = wave_ready;
  s->lock = wave_lock;
  s->unlock = wave_unlock;
  s->pause = wave_pause;
  s->onoff = wave_onoff;
  s->close = wave_close;
  s->drain = wave_drain;
  if (!device_open(s)) {
    memset(s, 0, sizeof *s);
    return 0;
  }
  s->min_feed = bits == 16 ? w->block_bytes : w->block_bytes * 2;
  s->latency_ms = 0;
  return 1;
}

extern "C" ZuvoTrackOpenFn ZuvoWaveOutOutput(void *) { return ZuvoWaveOutOpenTrack; }
