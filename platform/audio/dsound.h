/* A looping PCM buffer over a PCM device stream, in the manner of DirectSound: a play cursor
 * that the device moves, a write cursor, locked regions that wrap at the buffer end, and
 * volume, pan and frequency settings.  Results are 0 for success or an error code.
 * Compiles as C and as C++. */
#ifndef ZUVO_PLATFORM_AUDIO_DSOUND_H
#define ZUVO_PLATFORM_AUDIO_DSOUND_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZUVO_DS_OK 0
#define ZUVO_DSERR_GENERIC ((int32_t)0x80004005u)
#define ZUVO_DSERR_INVALIDPARAM ((int32_t)0x80070057u)
#define ZUVO_DSERR_BUFFERLOST ((int32_t)0x88780096u)
#define ZUVO_DSBCAPS_PRIMARYBUFFER 0x1u
#define ZUVO_DSBPLAY_LOOPING 0x1u
#define ZUVO_DSBSTATUS_PLAYING 0x1u
#define ZUVO_DSBSTATUS_LOOPING 0x4u
#define ZUVO_DSSCL_PRIORITY 2u

typedef struct ZuvoDirectSound ZuvoDirectSound;
typedef struct ZuvoDsBuffer ZuvoDsBuffer;

int32_t ZuvoDirectSoundCreate(ZuvoDirectSound **out);
void ZuvoDirectSoundRelease(ZuvoDirectSound *ds);
int32_t ZuvoDsSetCooperativeLevel(ZuvoDirectSound *ds, void *window, uint32_t level);
/* A primary buffer (flags with ZUVO_DSBCAPS_PRIMARYBUFFER, no size, no device of its own) or
 * a secondary buffer of size bytes in the given format. */
int32_t ZuvoDsCreateBuffer(ZuvoDirectSound *ds, uint32_t flags, uint32_t size, uint32_t rate,
                           uint32_t bits, uint32_t channels, ZuvoDsBuffer **out);
void ZuvoDsBufferRelease(ZuvoDsBuffer *b);
int32_t ZuvoDsSetFormat(ZuvoDsBuffer *b, uint32_t rate, uint32_t bits, uint32_t channels);
int32_t ZuvoDsPlay(ZuvoDsBuffer *b, uint32_t flags);
int32_t ZuvoDsStop(ZuvoDsBuffer *b);
int32_t ZuvoDsRestore(ZuvoDsBuffer *b);
int32_t ZuvoDsGetStatus(ZuvoDsBuffer *b, uint32_t *status);
int32_t ZuvoDsGetCurrentPosition(ZuvoDsBuffer *b, uint32_t *play, uint32_t *write);
/* Bytes that the device still holds past the play cursor before they are heard. */
int32_t ZuvoDsGetDeviceHeld(ZuvoDsBuffer *b, uint32_t *bytes);
int32_t ZuvoDsSetCurrentPosition(ZuvoDsBuffer *b, uint32_t play);
int32_t ZuvoDsLock(ZuvoDsBuffer *b, uint32_t offset, uint32_t bytes, void **p1, uint32_t *n1,
                   void **p2, uint32_t *n2);
int32_t ZuvoDsUnlock(ZuvoDsBuffer *b, void *p1, uint32_t n1, void *p2, uint32_t n2);
int32_t ZuvoDsSetFrequency(ZuvoDsBuffer *b, uint32_t hz);
int32_t ZuvoDsSetPan(ZuvoDsBuffer *b, int32_t pan);
int32_t ZuvoDsSetVolume(ZuvoDsBuffer *b, int32_t volume);
/* Test hook: the next n Play or Lock calls fail as lost buffers. */
void ZuvoDsSimulateLost(ZuvoDsBuffer *b, uint32_t n);

#ifdef __cplusplus
}
#endif

#endif
