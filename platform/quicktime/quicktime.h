/* QuickTime movies read by our own atom reader: QTFile gives the frames of a movie's first
 * visual track as 32-bit blue, green, red, alpha pixels, QTSFile a sound track as PCM.
 *
 * Video samples: 'raw ' (1, 2, 4 and 8 bits through a colour table, 16-bit big-endian 5-5-5,
 * 24-bit RGB, 32-bit ARGB), 'jpeg' and 'png '.  Sound: 'raw ', 'twos', 'sowt', 'in24', 'in32'
 * and 'fl32', delivered as unsigned 8-bit or little-endian signed 16-bit samples.  Movie atoms
 * may be compressed (zlib), atoms may have 64-bit sizes and chunk offsets may be 64-bit.  A
 * track may start with an empty edit (a lead-in) and show one stretch of its media.
 *
 * Records are allocated with utilmalloc and zeroed; the close calls free them.  Compiles as C
 * and as C++. */
#ifndef ZUVO_PLATFORM_QUICKTIME_H
#define ZUVO_PLATFORM_QUICKTIME_H

#include <stdint.h>

#include "platform/dib.h"
#include "platform/export.h"

#ifdef __cplusplus
extern "C" {
#endif

struct QTMovie; /* the reader's own state */

typedef struct QTFile {
  uint32_t width, height;      /* the display size of the visual track */
  uint32_t row_bytes;          /* of the pixel buffer: width x 4 */
  uint32_t bits;               /* 32 */
  uint32_t frame_count;
  uint32_t rate_numerator;     /* frames per second: time scale x frame count / duration */
  uint32_t rate_denominator;
  uint32_t frame_data_size;    /* bytes of the visual track's samples in the latest frame's span */
  uint32_t has_sound;          /* 1 when the movie has a sound track that QTSFile reads */
  uint32_t has_alpha;          /* 1 when the first sample description has depth 32 */
  RGBQUAD palette[256];        /* not filled: frames are always 32-bit */
  uint8_t *pixels;             /* top row first, row_bytes apart */
  struct QTMovie *movie;
  uint32_t track;              /* index of the visual track drawn among the movie's tracks */
  uint64_t duration;           /* the movie's duration in its time scale */
  uint64_t current_time;       /* the movie time last drawn */
  uint32_t next_frame;
  uint8_t *pixel_buffer;       /* height x row_bytes, allocated with utilmalloc */
} QTFile;

typedef struct QTSFile {
  uint32_t sample_rate;        /* Hz, the integer part of the description's rate */
  uint32_t sample_bits;        /* 8 (unsigned) or 16 (little-endian signed) as delivered */
  uint32_t channels;           /* 1 or 2 */
  uint64_t total_bytes;        /* duration x bytes per sample frame */
  uint32_t rate_numerator;     /* frames per second of the first enabled video track (0: none) */
  uint32_t rate_denominator;
  uint32_t bytes_per_frame;    /* channels x sample bits / 8 */
  struct QTMovie *movie;
  uint32_t sound_track;        /* index of the sound track among the movie's tracks */
  uint64_t next_sample;        /* the sample frame to deliver next, from the movie's start */
  uint8_t *data;               /* one piece of converted PCM */
  uint32_t data_size;
  uint8_t *pending_data;       /* PCM converted but not yet handed out, inside data */
  uint32_t pending_bytes;
  uint32_t time_scale;         /* sample frames per second */
  uint64_t duration;           /* sample frames from the movie's start to the sound's end */
  uint64_t remaining;          /* sample frames left to deliver */
} QTSFile;

/* Opens the frames of a movie; null when it cannot be read or has no visual track that is
 * drawn here.  The rate pair only serves a visual track that is not a video track and holds
 * one sample (0 in either part: 15/1). */
ZUVO_EXPORT(OLM) QTFile *QTFileOpen(const char *name, uint32_t rate_numerator, uint32_t rate_denominator);
/* Draws the next frame into the pixels; returns 0.  A frame whose sample is damaged is drawn
 * black. */
ZUVO_EXPORT(OLM) int32_t QTFileGet(QTFile *qt);
/* The next frame becomes frame (from 0). */
ZUVO_EXPORT(OLM) void QTFileGoto(QTFile *qt, uint32_t frame);
ZUVO_EXPORT(OLM) void QTFileClose(QTFile *qt);

/* Opens the track-th sound track (from 1; 0 means 1) that is read here; null without one. */
ZUVO_EXPORT(OLM) QTSFile *QTSFileOpen(const char *name, uint32_t track);
/* Delivers up to bytes of PCM; returns the bytes delivered.  When nothing is left, the first
 * 16 bytes of the buffer (no more than asked) are silence and 0 is returned. */
ZUVO_EXPORT(OLM) uint32_t QTSFileGet(QTSFile *qts, void *buffer, uint32_t bytes);
/* Delivery goes on from milliseconds after the movie's start. */
ZUVO_EXPORT(OLM) void QTSFileGoto(QTSFile *qts, uint32_t milliseconds);
ZUVO_EXPORT(OLM) void QTSFileClose(QTSFile *qts);

/* Nothing to stop here: the atom reader keeps no process state. */
ZUVO_EXPORT(OLM) void OLMQTShutdown(void);

#ifdef __cplusplus
}
#endif

#endif
