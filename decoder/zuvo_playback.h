/* Playback calls on an open movie: decode the current frame, ask whether the next one is due,
 * convert a rectangle of the decoded picture with the frame-skip decision, list the changed
 * rectangles, go on to the next frame; pausing, sound off and on, and two statistics reports.
 *
 * A player calls, for every frame: ZuvoIsEarly until it returns 0; ZuvoDecodeFrame;
 * ZuvoConvertRect into a locked display buffer; ZuvoChangedRects to present; ZuvoAdvanceFrame.
 * Time is in milliseconds from OLMTimerRead.  All calls run on the caller's thread; only one
 * conversion may run at a time in a process.  Compiles as C and as C++. */
#ifndef ZUVO_DECODER_PLAYBACK_H
#define ZUVO_DECODER_PLAYBACK_H

#include <stdint.h>

#include "decoder/zuvo_video.h"
#include "display/zuvo_rect.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Statistics over the whole playback (ZuvoGetTotals). */
typedef struct ZuvoTotals {
  uint32_t width, height;              /* shown size */
  uint32_t playback_ms;                /* now - first decode */
  uint32_t file_rate_num, file_rate_den;
  uint32_t rate_num, rate_den;         /* playback rate */
  uint32_t open_ms;
  uint32_t frame_count;
  uint32_t frames_decoded;
  uint32_t skipped_frames;             /* always 0: skips are counted as skipped conversions */
  uint32_t skipped_conversions;
  uint32_t sound_skips;                /* rebufferings */
  uint32_t convert_ms;
  uint32_t read_frame_ms;
  uint32_t video_ms;
  uint32_t sound_ms;
  uint32_t idle_ms_outside;            /* idle fills outside decoder calls */
  uint32_t idle_ms_during;             /* idle fills during decoder calls */
  uint32_t read_speed;                 /* bytes read x 1000 / (read ms + 1) */
  uint32_t slowest_ms, second_slowest_ms;
  uint32_t slowest_frame, second_slowest_frame;
  uint32_t average_rate;               /* bytes per second over the frame records */
  uint32_t average_frame;              /* bytes per frame record */
  uint32_t memory_total;
  uint32_t ring_capacity;
  uint32_t ring_high_water;            /* most bytes buffered at once */
  uint32_t peak_rate;
  uint32_t peak_first;                 /* first frame of the peak window, 1-based */
} ZuvoTotals;

/* Statistics over the last n frames (ZuvoGetRecentStats). */
typedef struct ZuvoRecentStats {
  uint32_t last_fetched;
  uint32_t rate_num, rate_den;         /* playback rate */
  uint32_t frames;                     /* n */
  uint32_t ms;                         /* time covered by the n frames, at least 1 */
  uint32_t video_ms;
  uint32_t sound_ms;
  uint32_t read_frame_ms;
  uint32_t idle_ms_outside;
  uint32_t idle_ms_during;
  uint32_t convert_ms;
  uint32_t fill_target;                /* the reader's, bytes */
  uint32_t buffered;                   /* the reader's, bytes */
  uint32_t data_rate;                  /* bytes per second over the n frame records */
} ZuvoRecentStats;

#ifdef __cplusplus
static_assert(sizeof(ZuvoTotals) == 31 * 4, "ZuvoTotals is 31 words");
static_assert(sizeof(ZuvoRecentStats) == 14 * 4, "ZuvoRecentStats is 14 words");
#endif

/* Display buffer flags that ZuvoChangedRects reads. */
#define ZUVO_RECTS_WHOLE_FRAMES 0x4000000u /* the display shows frames directly: no rectangles */
#define ZUVO_RECTS_SCALED 0x8000000u       /* scaled display: one bounding rectangle */

/* Decodes the current frame: 0, or 1 once the movie has stopped on a read error. */
int ZuvoDecodeFrame(ZuvoVideo *video);
/* 0 = show the next frame now, 1 = wait. */
int ZuvoIsEarly(ZuvoVideo *video);
/* Converts the source rectangle (shown pixels) of the decoded picture into the destination at
 * (dst_x, dst_y).  A negative pitch means a bottom-up buffer: row 0 is the last of dst_height
 * rows from dst, and rows go upwards in memory.  Returns 1 when the frame was late beyond the
 * tolerance (skipped, or converted anyway under the never-skip flag), else 0. */
int ZuvoConvertRect(ZuvoVideo *video, uint8_t *dst, int32_t pitch, uint32_t dst_height,
                    uint32_t dst_x, uint32_t dst_y, uint32_t src_x, uint32_t src_y,
                    uint32_t src_width, uint32_t src_height, uint32_t flags);
/* Fills video->rects and returns their count (0..8) for the display buffer's flags. */
int ZuvoChangedRects(ZuvoVideo *video, uint32_t display_flags);
/* Moves to the next frame (frame 1 after the last) and fetches its data. */
void ZuvoAdvanceFrame(ZuvoVideo *video);
/* Pauses (1) or resumes (0); returns the paused flag. */
uint32_t ZuvoSetPaused(ZuvoVideo *video, uint32_t pause);
/* Sound on (1) or off (0); returns 1 when some track's output accepted the request. */
int ZuvoSetSoundEnabled(ZuvoVideo *video, uint32_t on);
/* Totals over the whole playback. */
void ZuvoGetTotals(ZuvoVideo *video, ZuvoTotals *totals);
/* Statistics over the last n frames; n = 0 means about one second of frames. */
void ZuvoGetRecentStats(ZuvoVideo *video, ZuvoRecentStats *stats, uint32_t n);
/* Closes the current frame's time at `now` and keeps the two slowest frames. */
void ZuvoSlowFrameStats(ZuvoVideo *video, uint32_t now);

#ifdef __cplusplus
}
#endif

#endif
