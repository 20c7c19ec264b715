/* zuvomake: the Zuvo compressor library.
 *
 * A caller creates a compressor for one output file with ZuvoMake, hands it the frames one by
 * one with ZuvoMakePutVideo (32-bit pixels: blue, green, red, alpha from the lowest byte up),
 * may make the file on disk complete up to the frames written so far with ZuvoMakeFlush (also
 * from another thread), and finishes with ZuvoMakeClose, which renames the temporary file
 * "<output>.tmp" into place.  Sound is pulled through each track's read callback.  ZuvoMix
 * copies an existing movie with some of its sound tracks kept, replaced, removed or added.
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
 * "Out of memory!"; from ZuvoMix it points at a ZuvoMixProgress record. */
typedef int (*ZuvoStatusCallback)(uint32_t type, ZuvoMakeState *who, const char *text);

/* Fills buffer with signed 16-bit interleaved samples at the track's rate; returns the bytes
 * delivered, fewer than wanted when the track's sound has ended.  who is the ZuvoMakeState, or
 * the ZuvoMixProgress record for ZuvoMix. */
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

/* n from 1 to 32 sets the number of processors used (other values change nothing); returns
 * the count before the call. */
ZUVO_EXPORT(MAKE) uint32_t ZuvoMakeSetMaxCPUs(uint32_t n);

/* width, height: the picture in pixels (1 to 65,536).  source_pitch: bytes from the start of
 * one row of ZuvoMakePutVideo's pixels to the next row down, at least 4 x width; negative for
 * a bottom-up picture.  frame_count: the frames that will be put.  key_interval: at most this
 * many frames from one key frame to the next (0: key frames only where asked and the first).
 * rate_numerator / rate_denominator: frames per second, both nonzero.  mode: last two digits
 * the display option (0..6), a nonzero hundreds digit grey, 1000 or more an alpha plane.
 * window: frames compressed together, clamped to 2..64.  Null on failure (reported through
 * status). */
ZUVO_EXPORT(MAKE) ZuvoMakeState *ZuvoMake(const char *output_name, int32_t source_pitch, uint32_t width,
                                          uint32_t height, uint32_t frame_count, uint32_t key_interval,
                                          uint32_t mode, uint32_t rate_numerator, uint32_t rate_denominator,
                                          uint32_t track_count, const ZuvoTrackDesc *tracks, int32_t window,
                                          ZuvoStatusCallback status);

/* Converts and queues one frame (pixels: its top row, rows source_pitch bytes apart);
 * compresses the queued frames once the window is full or the last frame is in.  target_bytes:
 * what this frame adds, in bytes, to the budget of the window's frames (shared out among them
 * by how hard each is to compress, sound first; what they fall short or over carries on);
 * maximum_bytes: the most bytes this frame's pictures may take.  key_flag nonzero: a key
 * frame. */
ZUVO_EXPORT(MAKE) void ZuvoMakePutVideo(ZuvoMakeState *state, uint32_t target_bytes, uint32_t maximum_bytes,
                                        uint32_t key_flag, const void *pixels);

/* Rewrites header, track arrays and index and flushes: 1, or 0 when the writer lock was not
 * had within 250 ms (nothing was flushed then).  May run on another thread than
 * ZuvoMakePutVideo, but not from inside a sound callback (the frame writer holds the lock). */
ZUVO_EXPORT(MAKE) uint32_t ZuvoMakeFlush(ZuvoMakeState *state);

/* Finishes the file (abort 0) or deletes it (abort nonzero), frees the state; returns the file's
 * size before it was closed. */
ZUVO_EXPORT(MAKE) uint64_t ZuvoMakeClose(ZuvoMakeState *state, uint32_t abort_flag);

/* What ZuvoMix passes as who to the status callback and to the tracks' read callbacks. */
struct ZuvoMakeTrack;
typedef struct ZuvoMixProgress {
  uint32_t frame;            /* the frame being copied (0-based) */
  uint32_t bytes_written;    /* bytes of the new file before that frame (low 32 bits) */
  uint32_t input_size;       /* size of the input file (low 32 bits) */
  uint32_t width, height;
  const struct ZuvoMakeTrack *first_track; /* the first track encoded anew; null when none */
  uint32_t frames;           /* frames of the input */
  uint32_t rate_numerator, rate_denominator; /* after the override */
} ZuvoMixProgress;

/* Copies the movie whose header starts movie_offset bytes into the input file to output_name
 * with new sound.  Each description's id selects the input track it replaces (read callback
 * given) or removes (none); a description without a matching track adds a track (read
 * callback given) or is ignored.  Video and kept tracks are copied byte for byte.  The rate
 * (frames per second) replaces the movie's when both parts are nonzero.  delay puts silence
 * in front of every new track: d > 0 gives d - 1 frames, d < 0 gives -d ms.  Every
 * description's rate field is set to 0 once it was used or passed over.  The status callback
 * gets who = the ZuvoMixProgress record: a progress call with an empty text before each frame
 * (a nonzero answer stops after that frame and deletes the new file) and error calls.  Returns
 * the new file's size; 0 when nothing was written (or track_count is 0). */
ZUVO_EXPORT(MAKE) uint32_t ZuvoMix(const char *input_name, const char *output_name, uint64_t movie_offset,
                                   uint32_t rate_numerator, uint32_t rate_denominator, int32_t delay,
                                   uint32_t track_count, ZuvoTrackDesc *tracks, ZuvoStatusCallback status);

#ifdef __cplusplus
}
#endif

#endif
