/* Queued, polled PCM blocks over a PCM device stream, in the manner of the waveOut calls.
 *
 * Blocks (headers) are written to the queue and played in order; a played block gets its
 * done mark, which the caller polls.  While nothing is queued the device plays silence.
 * Compiles as C and as C++. */
#ifndef ZUVO_PLATFORM_AUDIO_WAVEOUT_H
#define ZUVO_PLATFORM_AUDIO_WAVEOUT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZUVO_WHDR_DONE 0x1u
#define ZUVO_WHDR_PREPARED 0x2u
#define ZUVO_WHDR_INQUEUE 0x10u

typedef struct ZuvoWaveHeader {
  uint8_t *data;
  uint32_t length;          /* bytes to play */
  uint32_t flags;           /* read through ZuvoWaveOutDone while the device may play it */
  struct ZuvoWaveHeader *next;
  uint32_t played;          /* bytes of it already played */
  uint32_t reserved;
} ZuvoWaveHeader;

typedef struct ZuvoWaveOut ZuvoWaveOut;

/* Null when the device cannot be opened. */
ZuvoWaveOut *ZuvoWaveOutOpen(uint32_t rate, uint32_t bits, uint32_t channels);
int ZuvoWaveOutPrepareHeader(ZuvoWaveOut *w, ZuvoWaveHeader *h);
int ZuvoWaveOutUnprepareHeader(ZuvoWaveOut *w, ZuvoWaveHeader *h);
/* Queues a prepared block; it loses its done mark until it has played. */
int ZuvoWaveOutWrite(ZuvoWaveOut *w, ZuvoWaveHeader *h);
/* 1 when the block carries its done mark. */
int ZuvoWaveOutDone(ZuvoWaveOut *w, const ZuvoWaveHeader *h);
int ZuvoWaveOutPause(ZuvoWaveOut *w);
int ZuvoWaveOutRestart(ZuvoWaveOut *w);
/* 1 while blocks are queued or the device has not yet played out the last bytes it pulled
 * (its own buffers): a stream closed after this returned 0 has been heard to its end. */
int ZuvoWaveOutPlaying(ZuvoWaveOut *w);
/* Drops every queued block (each gets its done mark). */
int ZuvoWaveOutReset(ZuvoWaveOut *w);
void ZuvoWaveOutClose(ZuvoWaveOut *w);

#ifdef __cplusplus
}
#endif

#endif
