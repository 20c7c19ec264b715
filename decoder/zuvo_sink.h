/* A sound track's output record, the process-wide choice of sound output, and the feed that
 * moves decoded sound from each track's ring to its device.
 *
 * The decoder appends 16-bit PCM to a sink's ring under the movie's sound task mutex; the
 * feed (on the sound service thread or the caller's thread) tries the same mutex and hands
 * the ring's bytes to the output through the sink's operations, converting to unsigned 8 bits
 * for an 8-bit track.  Compiles as C and as C++. */
#ifndef ZUVO_DECODER_SINK_H
#define ZUVO_DECODER_SINK_H

#include <stdint.h>

#include "decoder/zuvo_sound.h"
#include "decoder/zuvo_video.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { ZUVO_SINK_OUTPUT_BYTES = 256 }; /* room for an output's own fields */

typedef struct ZuvoSoundSink {
  int (*ready)(struct ZuvoSoundSink *sink);
  int (*lock)(struct ZuvoSoundSink *sink, uint8_t **place, uint32_t *bytes);
  int (*unlock)(struct ZuvoSoundSink *sink, uint32_t device_bytes);
  int (*pause)(struct ZuvoSoundSink *sink, int flag);
  int (*onoff)(struct ZuvoSoundSink *sink, int flag);
  void (*close)(struct ZuvoSoundSink *sink);
  /* At the end of a movie: starts whatever is held back for a start threshold and keeps the
   * device from playing anything stale; with the ring empty, 1 once everything handed over has
   * been heard (or nothing will play: off, no device), else 0. */
  int (*drain)(struct ZuvoSoundSink *sink, int ring_empty);
  uint32_t ring_size;
  uint8_t *ring_start;
  uint8_t *ring_end;
  uint8_t *write_pos;
  uint8_t *read_pos;
  ZuvoAudioDecoder *decoder;
  uint32_t ring_bytes;
  uint32_t eight_bit;
  int32_t last_full_frame;
  uint32_t prefill;
  uint32_t min_feed;
  uint32_t align_mask;
  volatile uint32_t underrun;
  uint32_t on;
  uint32_t latency_ms;
  uint32_t rate, bits, channels;
  /* the output's own fields */
  union {
    uint8_t bytes[ZUVO_SINK_OUTPUT_BYTES];
    uint64_t align;
  } output;
} ZuvoSoundSink;

/* Set by an output when its device ran dry; read and cleared by playback on its thread. */
static inline void ZuvoSinkSetUnderrun(ZuvoSoundSink *sink) {
  __atomic_store_n(&sink->underrun, 1u, __ATOMIC_RELEASE);
}

/* Track-open function: 1 when the sink is open (the output's fields and operations filled). */
typedef int (*ZuvoTrackOpenFn)(ZuvoSoundSink *sink, uint32_t rate, uint32_t bits,
                               uint32_t channels, ZuvoVideo *video);
/* Output function: the track-open function, or null when the output cannot be used. */
typedef ZuvoTrackOpenFn (*ZuvoSoundOutputFn)(void *parameter);

/* Selects the output before movies are opened; 1 when a track-open function is set. */
int ZuvoSelectSoundOutput(ZuvoSoundOutputFn output, void *parameter);
/* The current track-open function (null when none) and the open-track count. */
ZuvoTrackOpenFn ZuvoCurrentTrackOpen(void);
uint32_t ZuvoOpenTrackCount(void);
/* Back to no output (tests; only with no track open). */
void ZuvoSoundOutputReset(void);

/* Hands buffered sound of every open track to its device; skips the pass when the sound task
 * mutex is busy. */
void ZuvoFeedSound(ZuvoVideo *video);
/* At the end of a movie, or before a loop pass restarts the sound: hands every byte of the
 * rings to the devices (whatever its size) and lets them play out.  1 once every open track
 * has been heard to its end (at once without tracks or with sound off), 0 while sound is
 * still playing; call it again until then.  Skips the pass when the sound task mutex is busy. */
int ZuvoDrainSound(ZuvoVideo *video);
/* Puts silence ahead of the ring's content up to the prefill. */
void ZuvoSilenceFill(ZuvoSoundSink *sink);
/* Appends bytes of 16-bit samples to the ring; when it lacks room the oldest bytes go. */
void ZuvoSinkAppend(ZuvoSoundSink *sink, const uint8_t *data, uint32_t bytes);
/* Decodes one sound packet (its decoded byte count word onwards, packet_bytes long) into the
 * ring.  The caller holds the sound task mutex. */
void ZuvoSinkDecodePacket(ZuvoSoundSink *sink, const uint8_t *packet, uint32_t packet_bytes);
/* Empties the ring. */
void ZuvoSinkEmpty(ZuvoSoundSink *sink);

#ifdef __cplusplus
}
#endif

#endif
