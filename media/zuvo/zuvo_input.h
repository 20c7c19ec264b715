/* Zuvo movies as conversion input: the calls that olmutil's conversion layer makes on an open
 * ZuvoVideo besides the playback calls.
 *
 * olmutil opens every movie with ZUVO_OPEN_NO_IO_THREAD and ZUVO_OPEN_SELECT_TRACKS and selects
 * no sound output, so no track's sink opens there; sound is read instead through an extraction
 * track per sound track, which decodes the current frame's packet of that track straight into
 * the caller's buffer.  A caller reading pictures goes to a frame with ZuvoGotoFrame, then
 * ZuvoDecodeFrame and ZuvoConvertFrame, then ZuvoAdvanceFrame; a caller reading sound switches
 * picture decoding off (ZuvoSetVideoDecoding), and per frame calls ZuvoExtractFrameSound and
 * ZuvoAdvanceFrame.  The track's format word and id are ZuvoTrackFormat and ZuvoTrackId of
 * decoder/zuvo_video.h.  Internal to olmutil (nothing here is exported).  Compiles as C and as
 * C++. */
#ifndef ZUVO_MEDIA_ZUVO_INPUT_H
#define ZUVO_MEDIA_ZUVO_INPUT_H

#include <stdint.h>

#include "decoder/zuvo_sound.h"
#include "decoder/zuvo_video.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ZuvoFindKeyFrame modes: a direction in the low seven bits, and ZUVO_KEY_OTHER to ask for a
 * frame other than the one given. */
#define ZUVO_KEY_AT_OR_BEFORE 0u
#define ZUVO_KEY_AFTER 1u
#define ZUVO_KEY_NEAREST 2u
#define ZUVO_KEY_OTHER 0x80u

/* ZuvoGotoFrame flags; both together jump to the frame without decoding anything. */
#define ZUVO_GOTO_KEY 1u         /* the frame counts as a key frame: no picture before it is decoded */
#define ZUVO_GOTO_NO_PREROLL 2u  /* no second of sound decoded in front of the frame */

/* One sound track opened for extraction. */
typedef struct ZuvoExtractTrack {
  uint32_t rate;         /* sample rate, Hz */
  uint32_t bits;         /* 16 or 8: the width of the samples delivered */
  uint32_t channels;     /* 1 or 2 */
  uint32_t buffer_size;  /* bytes a frame's sound takes at most (largest decoded count of the track) */
  ZuvoVideo *movie;
  ZuvoAudioDecoder *decoder;
  uint32_t track_index;  /* 0-based position in the file's track arrays */
} ZuvoExtractTrack;

/* Converts the whole decoded picture into the destination at (dst_x, dst_y): ZuvoConvertRect
 * over the full shown size.  Returns ZuvoConvertRect's result. */
int ZuvoConvertFrame(ZuvoVideo *video, uint8_t *dst, int32_t pitch, uint32_t dst_height, uint32_t dst_x,
                     uint32_t dst_y, uint32_t flags);

/* The 1-based key frame at or before, after, or nearest to frame (the earlier one on equal
 * distance); 0 when there is none, for a null video and for a frame outside 1..frame count.
 * Looking back, frame 1 is taken as a key frame without looking at its index entry. */
uint32_t ZuvoFindKeyFrame(const ZuvoVideo *video, uint32_t frame, uint32_t mode);

/* Makes frame (1-based; 0 means 1, beyond the end the last) current, ready for the next
 * ZuvoDecodeFrame: the frames from its key frame on are decoded (with sound tracks open, one
 * second before it too, their pictures only from the key frame on).  The frame itself is left
 * undecoded. */
void ZuvoGotoFrame(ZuvoVideo *video, uint32_t frame, uint32_t flags);

/* Stores the picture-decoding switch (on after ZuvoOpen; while it is off ZuvoDecodeFrame
 * decodes only sound) and returns on.  A null video is ignored. */
uint32_t ZuvoSetVideoDecoding(ZuvoVideo *video, uint32_t on);

/* Opens track index (0-based) of the movie for extraction: null for a null video, a track the
 * movie does not have, a format word without a codec variant, or when memory runs out.  The
 * record counts in the movie's memory total. */
ZuvoExtractTrack *ZuvoExtractOpen(ZuvoVideo *video, uint32_t index);
/* Frees the track's decoder and the record; null is ignored.  Close tracks before their movie. */
void ZuvoExtractClose(ZuvoExtractTrack *track);

/* Decodes the current frame's packet of the track into buffer, writing at most capacity bytes
 * (a buffer of buffer_size bytes holds every packet of an undamaged file).  Returns the bytes
 * written: 0 when the frame has no sound for the track or its packet does not fit in the frame
 * record; a damaged packet gives silence where its sound frames fall short. */
uint32_t ZuvoExtractFrameSound(ZuvoExtractTrack *track, void *buffer, uint32_t capacity);

#ifdef __cplusplus
}
#endif

#endif
