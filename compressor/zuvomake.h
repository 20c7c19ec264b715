/* zuvomake: the Zuvo compressor library.
 *
 * A caller creates a compressor for one output file with ZuvoMake, hands it the frames one by
 * one with ZuvoMakePutVideo (32-bit pixels: blue, green, red, alpha from the lowest byte up),
 * may make the file on disk complete up to the frames written so far with ZuvoMakeFlush (also
 * from another thread), and finishes with ZuvoMakeClose, which renames the temporary file
 * "<output>.tmp" into place.  Sound is pulled through each track's read callback.
 * Compiles as C and as C++. */
#ifndef ZUVO_COMPRESSOR_ZUVOMAKE_H
#define ZUVO_COMPRESSOR_ZUVOMAKE_H

#include <stdint.h>

#include "decoder/olm_timer.h"
#include "platform/export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The compressor of one output file.  Its first fields are public: a callback may read them
 * through ZuvoMakeHead(who). */
typedef struct ZuvoMakeState ZuvoMakeState;

typedef struct ZuvoMakeStateHead {
  uint32_t error_flag;     /* 1 once a write failed or a frame was not compressed */
  uint32_t frame_count;    /* frames announced to ZuvoMake */
  uint32_t frames_written; /* frame records written so far */
  uint32_t bytes_written;  /* file size after the last frame record (low 32 bits) */
  int32_t current_frame;   /* frame of the last status call; -1 during the plane steps */
} ZuvoMakeStateHead;

static inline const ZuvoMakeStateHead *ZuvoMakeHead(const ZuvoMakeState *state) {
  return (const ZuvoMakeStateHead *)(const void *)state;
}

enum { ZUVO_STATUS_PROGRESS = 1, ZUVO_STATUS_ERROR = 2 };

/* type 1 progress (nonzero answer cancels), 2 error (answer ignored).  who may be null for
 * "Out of memory!". */
typedef int (*ZuvoStatusCallback)(uint32_t type, ZuvoMakeState *who, const char *text);

/* Fills buffer with signed 16-bit interleaved samples at the track's rate; returns the bytes
 * delivered, fewer than wanted when the track's sound has ended.  who is the ZuvoMakeState. */
typedef uint32_t (*ZuvoSoundCallback)(void *who, void *user_data, void *buffer, uint32_t bytes_wanted);

typedef struct ZuvoTrackDesc {
  uint32_t id;
  uint32_t rate;     /* Hz, below 65536 */
  uint32_t bits;     /* 16 or 8 (the callback always delivers 16-bit samples) */
  uint32_t channels; /* 1 or 2 */
  uint32_t quality;  /* below 100: the DCT variant, else the DFT variant; level = quality % 100 */
  void *user_data;
  ZuvoSoundCallback read;
} ZuvoTrackDesc;

/* n from 1 to 32 sets the number of processors used; returns the count before the call. */
ZUVO_EXPORT(MAKE) uint32_t ZuvoMakeSetMaxCPUs(uint32_t n);

/* mode: last two digits the display option (0..6), a nonzero hundreds digit grey, 1000 or more
 * an alpha plane.  window is clamped to 2..64.  Null on failure (reported through status). */
ZUVO_EXPORT(MAKE) ZuvoMakeState *ZuvoMake(const char *output_name, int32_t source_pitch, uint32_t width,
                                          uint32_t height, uint32_t frame_count, uint32_t key_interval,
                                          uint32_t mode, uint32_t rate_numerator, uint32_t rate_denominator,
                                          uint32_t track_count, const ZuvoTrackDesc *tracks, int32_t window,
                                          ZuvoStatusCallback status);

/* Converts and queues one frame; compresses the oldest queued frame once the window is full. */
ZUVO_EXPORT(MAKE) void ZuvoMakePutVideo(ZuvoMakeState *state, uint32_t target_bytes, uint32_t maximum_bytes,
                                        uint32_t key_flag, const void *pixels);

/* Rewrites header, track arrays and index and flushes: 1, or 0 when the writer lock was not
 * had within 250 ms (nothing was flushed then).  May run on another thread than
 * ZuvoMakePutVideo, but not from inside a sound callback (the frame writer holds the lock). */
ZUVO_EXPORT(MAKE) uint32_t ZuvoMakeFlush(ZuvoMakeState *state);

/* Finishes the file (abort 0) or deletes it (abort nonzero), frees the state; returns the file's
 * size before it was closed. */
ZUVO_EXPORT(MAKE) uint64_t ZuvoMakeClose(ZuvoMakeState *state, uint32_t abort_flag);

#ifdef __cplusplus
}
#endif

#endif
