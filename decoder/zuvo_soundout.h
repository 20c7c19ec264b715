/* The two sound outputs: waveOut-style queued blocks and a DirectSound-style looping buffer,
 * both over the PCM device layer (platform/audio).  The player selects one of them with
 * ZuvoSelectSoundOutput (decoder/zuvo_sink.h) before the first movie is opened.
 * Compiles as C and as C++. */
#ifndef ZUVO_DECODER_SOUNDOUT_H
#define ZUVO_DECODER_SOUNDOUT_H

#include "decoder/zuvo_sink.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Output functions for ZuvoSelectSoundOutput.  The waveOut output ignores its parameter; the
 * DirectSound output takes the caller's object (ZuvoDirectSound *), or null to create one. */
ZuvoTrackOpenFn ZuvoWaveOutOutput(void *parameter);
ZuvoTrackOpenFn ZuvoDirectSoundOutput(void *parameter);

/* Track-open functions. */
int ZuvoWaveOutOpenTrack(ZuvoSoundSink *sink, uint32_t rate, uint32_t bits, uint32_t channels,
                         ZuvoVideo *video);
int ZuvoDirectSoundOpenTrack(ZuvoSoundSink *sink, uint32_t rate, uint32_t bits,
                             uint32_t channels, ZuvoVideo *video);

/* Process-wide DirectSound facts (tests): open DirectSound tracks and holds of the object. */
uint32_t ZuvoDirectSoundTrackCount(void);
uint32_t ZuvoDirectSoundHoldCount(void);

#ifdef __cplusplus
}
#endif

#endif
