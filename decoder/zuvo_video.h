/* The handle of an open Zuvo movie, its reader, and opening and closing.
 *
 * ZuvoOpen turns a Zuvo file (decoder/zuvo_format.h), named by path, by an open descriptor
 * (read from its current position) or as a complete image in memory, into a ZuvoVideo on which
 * the playback calls work.  Reading goes through a ZuvoReader with six operations; the default
 * reader keeps a read-ahead ring filled in 16 KB blocks.  A few process-wide settings are set
 * before an open and consumed by the next open whose flags ask for them.  Failures leave a
 * text in the last-error buffer.  Compiles as C and as C++. */
#ifndef ZUVO_DECODER_VIDEO_H
#define ZUVO_DECODER_VIDEO_H

#include <stdint.h>

#include "decoder/zuvo_format.h"
#include "decoder/zuvo_task.h"
#include "display/zuvo_rect.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Open flags (kept in ZuvoVideo.flags with the bits that opening adds). */
#define ZUVO_OPEN_RATE_OVERRIDE 0x1000u   /* use the frame-rate override setting */
#define ZUVO_OPEN_PRELOAD 0x2000u         /* whole file in memory (also set when the ring would be >= 90 %) */
#define ZUVO_OPEN_SELECT_TRACKS 0x4000u   /* use the selected-track setting, else track id 0 */
#define ZUVO_OPEN_NO_Y_LENGTH 0x8000u     /* set for versions f, g, h: records have no Y length word */
#define ZUVO_OPEN_CHROMA_SWAP 0x10000u    /* set for versions f, g: chroma planes swapped */
#define ZUVO_OPEN_GREY 0x20000u           /* show without colour (also set for grey files) */
#define ZUVO_OPEN_NO_MMX 0x40000u         /* portable code paths only */
#define ZUVO_OPEN_NEVER_SKIP 0x80000u     /* never skip a late frame */
#define ZUVO_OPEN_ALPHA 0x100000u         /* alpha plane wanted (cleared when the file has none) */
#define ZUVO_OPEN_NO_FILL 0x200000u       /* do not fill the read-ahead ring before returning */
#define ZUVO_OPEN_READ_SPEED 0x400000u    /* use the simulated read speed setting */
#define ZUVO_OPEN_HANDLE 0x800000u        /* the source is an open descriptor */
#define ZUVO_OPEN_BUFFER_SIZE 0x1000000u  /* use the read buffer size setting */
#define ZUVO_OPEN_READER_FN 0x2000000u    /* use the reader-open function setting */
#define ZUVO_OPEN_MEMORY 0x4000000u       /* the source is a complete file image in memory */
#define ZUVO_OPEN_NO_IO_THREAD 0x8000000u /* no I/O service thread for this movie */
#define ZUVO_OPEN_DISPLAY_SHIFT 28
#define ZUVO_OPEN_DISPLAY_MASK 0x70000000u /* 0 = the file's option, 1..6 = this one, 7 = none */

enum {
  ZUVO_RING_BLOCK = 16384,   /* the read-ahead ring's block */
  ZUVO_MAX_SELECTED = 8,     /* selected track ids */
  ZUVO_MAX_RECTS = 8,        /* changed rectangles */
  ZUVO_STAT_RINGS = 7,       /* statistics rings */
  ZUVO_WORK_BUFFERS = 9,     /* the plane decoder's work buffers */
  ZUVO_LAST_ERROR_BYTES = 256
};


struct ZuvoVideo;
struct ZuvoSoundSink; /* a sound track's output record (sound outputs) */

/* The reader.  Every operation takes the reader as its first argument. */
typedef struct ZuvoReader {
  /* position -1 continues; returns the bytes read, a short read sets read_error */
  uint32_t (*ReadAt)(struct ZuvoReader *r, int64_t position, void *buffer, uint32_t bytes);
  /* frame is 0-based (the default reader ignores it); returns the bytes delivered */
  uint32_t (*ReadFrame)(struct ZuvoReader *r, uint32_t frame, int64_t position, void *buffer,
                        uint32_t bytes);
  /* the ring size the reader will use for a wanted size */
  uint32_t (*RoundRingSize)(struct ZuvoReader *r, uint32_t wanted);
  /* ring memory (may be null with size 0), its size, the file size, bytes per second (0 = none) */
  void (*SetRing)(struct ZuvoReader *r, uint8_t *ring, uint32_t size, uint64_t file_size,
                  uint32_t speed);
  /* reads one block ahead: bytes read, 0 when there is nothing to do, -1 when busy */
  int32_t (*IdleFill)(struct ZuvoReader *r);
  void (*Close)(struct ZuvoReader *r);

  struct ZuvoVideo *owner;
  volatile uint32_t read_error;
  volatile uint32_t background_read;
  uint64_t bytes_read;             /* total bytes read from the file */
  volatile uint32_t decoder_call;  /* a playback call runs on the caller's thread */
  uint32_t read_ms;                /* ms spent in file reads */
  uint32_t read_frame_ms;          /* ms spent in ReadFrame calls */
  uint32_t idle_ms_outside;        /* idle-fill ms outside decoder calls */
  uint32_t idle_ms_during;         /* idle-fill ms during decoder calls */
  uint32_t capacity;               /* ring capacity (whole blocks) */
  uint32_t high_water;             /* most bytes buffered at once */
  uint32_t fill_target;
  uint32_t buffered;               /* changed only by atomic additions */
  uint32_t free_bytes;             /* changed only by atomic additions */
  int fd;                          /* file descriptor */
  uint64_t file_position;          /* next byte read from the file (relative to base) */
  uint64_t logical_position;       /* next byte handed out */
  uint8_t *read_ptr;
  uint8_t *ring_base;
  uint8_t *ring_end;
  uint8_t *write_ptr;
  uint32_t handle_given;           /* the descriptor is the caller's and is not closed */
  uint64_t base_offset;            /* position of the file start inside the descriptor */
  uint64_t file_size;
  uint32_t speed;                  /* simulated read speed, bytes per second, 0 = none */
  int32_t throttle_debt;           /* ms */
  void (*Lock)(struct ZuvoReader *r);    /* ZuvoReaderLock */
  int (*TryLock)(struct ZuvoReader *r);  /* ZuvoReaderTryLock */
  void (*Unlock)(struct ZuvoReader *r);  /* ZuvoReaderUnlock */
  void (*Yield)(struct ZuvoReader *r);   /* ZuvoReaderYield */
  ServiceTask task;                      /* the read-ahead task */
} ZuvoReader;

/* The movie handle: one zeroed block, fields in this order. */
typedef struct ZuvoVideo {
  uint32_t width, height;          /* shown size (coded size doubled by the display option) */
  uint32_t frame_count;
  uint32_t current_frame;          /* 1-based: fetched, decoded next */
  uint32_t last_fetched;
  uint32_t rate_num, rate_den;     /* playback rate */
  uint32_t stop;                   /* set after a read error */
  uint32_t flags;                  /* open flags plus what opening adds */
  uint32_t header_flags;
  uint32_t size_minus_8;
  ZuvoRect rects[ZUVO_MAX_RECTS];
  int32_t rect_count;              /* -1 = not yet computed for this frame */
  uint32_t plane_set;              /* current plane set, 0 or 1 */
  uint8_t *planes[2];              /* Y, then the two chroma planes */
  uint8_t *alpha[2];
  uint32_t luma_pitch, luma_height, chroma_width, chroma_height;
  uint8_t *change_map;             /* one byte per 16x16 block, 16 spare bytes, a zero byte */
  uint32_t change_pitch;           /* luma pitch / 16 */
  uint32_t change_size;            /* pitch x luma height / 16 */
  uint32_t largest_frame, index_size, track_count;
  uint32_t peak_rate;              /* most bytes in a one-second window */
  uint32_t peak_first;             /* first frame (0-based) of that window */
  uint32_t paused;
  uint8_t *frame_data;             /* the current frame's record */
  uint8_t *preloaded;              /* whole-file buffer or the image's first record; else null */
  const uint8_t *index;            /* F + 1 little-endian entries (ZuvoIndexEntry) */
  ZuvoReader reader;
  uint8_t *ring;
  uint32_t ring_size;
  uint32_t coded_width, coded_height;
  uint32_t *open_tracks;           /* positions in the track arrays of the opened tracks */
  const uint8_t *track_largest;    /* T little-endian words each */
  const uint8_t *track_formats;
  const uint8_t *track_ids;
  uint32_t frames_decoded;
  /* timing, ms from OLMTimerRead */
  uint32_t play_start;
  uint32_t decode_start;
  uint32_t decode_end;
  uint32_t base_time;
  uint32_t base_frame;
  uint32_t late_tolerance;
  uint32_t slow_frame_start;
  uint32_t slowest_ms, second_slowest_ms;
  uint32_t slowest_frame, second_slowest_frame;
  uint32_t sound_on;
  uint32_t decode_pictures;        /* picture-decoding switch, 1 after open */
  uint32_t memory_total;
  uint32_t video_ms, sound_ms, convert_ms, open_ms;
  uint32_t file_rate_num, file_rate_den;
  uint32_t stats_length;           /* R: frames in about one second, at least 1 */
  uint32_t stats_index;
  uint32_t *stats[ZUVO_STAT_RINGS];
  uint32_t last_convert_flags;
  uint32_t last_decoded;
  uint32_t loop_mark;              /* time of the first fetch of frame 1 */
  uint32_t resync;
  uint32_t unchanged_blocks;
  uint32_t unchanged_threshold;    /* change map size / 4 */
  uint32_t open_track_count;
  uint32_t sound_skips;
  struct ZuvoSoundSink *sinks;     /* at least one element */
  uint32_t keep_change_map;
  uint32_t frame_skipped;
  uint32_t skipped_conversions;
  uint8_t *work[ZUVO_WORK_BUFFERS];
  uint32_t late_count;
  int32_t adjustment;
  int32_t adjustment_step;
  uint32_t read_task_pass;
  uint32_t sound_task_pass;
  ServiceTask sound_task;
  /* Kept by the container for bounded access: */
  uint32_t frame_bytes;            /* size of the current record (frame_data is padded behind it) */
  uint32_t selected_count;         /* selected tracks at open (size of the sink array) */
  uint32_t listed_tracks;          /* entries of open_tracks before the sinks are opened */
  uint64_t file_bytes;             /* bytes available: the real file size or the image size */
  uint32_t seeking;                /* set while ZuvoGotoFrame runs */
} ZuvoVideo;

/* Index entry i (0 <= i <= index_size) as stored, key bit included. */
static inline uint32_t ZuvoIndexEntry(const ZuvoVideo *v, uint32_t i) {
  return ZuvoLoad32(v->index + 4ull * i);
}
/* Track array words of track t (0-based); 0 for a null video or a track it does not have. */
static inline uint32_t ZuvoTrackFormat(const ZuvoVideo *v, uint32_t t) {
  return v && t < v->track_count ? ZuvoLoad32(v->track_formats + 4ull * t) : 0;
}
static inline uint32_t ZuvoTrackId(const ZuvoVideo *v, uint32_t t) {
  return v && t < v->track_count ? ZuvoLoad32(v->track_ids + 4ull * t) : 0;
}
static inline uint32_t ZuvoTrackLargest(const ZuvoVideo *v, uint32_t t) {
  return v && t < v->track_count ? ZuvoLoad32(v->track_largest + 4ull * t) : 0;
}

/* Reader-open function: fills the six operations (and whatever they need) for name, or for
 * the descriptor fd when flags has ZUVO_OPEN_HANDLE.  Nonzero on success; it may set the
 * last-error text before failing. */
typedef int (*ZuvoReaderOpenFn)(ZuvoReader *reader, const char *name, int fd, uint32_t flags);

/* Opens a movie by path. */
ZuvoVideo *ZuvoOpen(const char *name, uint32_t flags);
/* Opens a movie from an open descriptor, read from its current position (never closed). */
ZuvoVideo *ZuvoOpenHandle(int fd, uint32_t flags);
/* Opens a movie from a complete file image of size bytes, used in place (not copied); the
 * image must outlive the movie. */
ZuvoVideo *ZuvoOpenMemory(const void *image, uint64_t size, uint32_t flags);
/* Closes a movie and frees everything it holds; null is ignored. */
void ZuvoClose(ZuvoVideo *video);

/* Decoder settings, consumed by the next open that asks for them. */
void ZuvoOverrideFrameRate(int32_t numerator, int32_t denominator);
/* The count is cut to 8 and the kept count returned; 0 (or no ids) selects no track. */
uint32_t ZuvoSelectSoundTracks(uint32_t count, const uint32_t *ids);
/* The selection that opens reset to: one track, id 0. */
void ZuvoSelectDefaultTrack(void);
void ZuvoSetSimulatedReadSpeed(int32_t bytes_per_second);
void ZuvoSetReadBufferSize(int32_t bytes);
void ZuvoSetReaderOpen(ZuvoReaderOpenFn fn);

/* The settings as they stand (process-wide; for the open path and tests). */
typedef struct ZuvoDecoderSettings {
  int32_t rate_num;                 /* -1 = no override */
  int32_t rate_den;
  uint32_t track_count;             /* 0..8 */
  uint32_t track_ids[ZUVO_MAX_SELECTED];
  int32_t read_speed;               /* -1 = none */
  int32_t buffer_size;              /* -1 = none */
  ZuvoReaderOpenFn reader_open;
} ZuvoDecoderSettings;
ZuvoDecoderSettings *ZuvoSettings(void);
/* Back to the initial values (tests). */
void ZuvoSettingsReset(void);

/* The last-error text: at most 255 characters are kept. */
void ZuvoSetLastError(const char *text);
const char *ZuvoGetLastError(void);

/* The default reader-open function (descriptor reads with a read-ahead ring). */
int ZuvoFileReaderOpen(ZuvoReader *reader, const char *name, int fd, uint32_t flags);

/* The four lock callbacks over the read-ahead task's mutex. */
void ZuvoReaderLock(ZuvoReader *r);
int ZuvoReaderTryLock(ZuvoReader *r);
void ZuvoReaderUnlock(ZuvoReader *r);
void ZuvoReaderYield(ZuvoReader *r);

/* Peak bytes over any window of w frames (index of n + 1 little-endian entries); *first gets
 * the window's first frame, *all_key whether every frame is a key frame (either may be null). */
uint32_t ZuvoPeakDataRate(const uint8_t *index, uint32_t n, uint32_t w, uint32_t *first,
                          uint32_t *all_key);

/* Makes frame k (1-based, 0 counts as 1, clamped to the frame count) current and fetches its
 * record into frame_data / frame_bytes. */
void ZuvoFetchFrameData(ZuvoVideo *video, uint32_t k);
/* Fetches the next frame, frame 1 after the last. */
void ZuvoFetchNextFrame(ZuvoVideo *video);
/* 1 when fetching frame 1 now would resynchronise sound and pictures (the movie has looped for
 * more than five minutes since the last time): the next decode restarts the sound. */
int ZuvoLoopResyncDue(const ZuvoVideo *video);

/* A GroupAllocMake whose extra and registered sizes are added to the video's memory total. */
void *ZuvoCountedAlloc(ZuvoVideo *video, uint32_t extra);

/* Task functions given to the service threads. */
uint32_t ZuvoReadAheadPriority(ServiceTask *task, uint32_t pass);
void ZuvoReadAheadWork(ServiceTask *task, uint32_t pass);
uint32_t ZuvoSoundTaskPriority(ServiceTask *task, uint32_t pass);
void ZuvoSoundTaskWork(ServiceTask *task, uint32_t pass);

/* The places where the service threads, the sound outputs, playback and the blit driver join
 * the open and close paths (decoder/zuvo_video_hooks.cpp).  Until those parts exist they do
 * nothing: no sink opens and no thread starts. */
uint32_t ZuvoSoundSinkBytes(void);            /* size of one ZuvoSoundSink */
void ZuvoOpenSoundTracks(ZuvoVideo *video);   /* opens the listed tracks' sinks */
void ZuvoCloseSoundTracks(ZuvoVideo *video);  /* closes them */
void ZuvoStartServiceTasks(ZuvoVideo *video); /* registers the sound and read-ahead tasks */
void ZuvoStopServiceTasks(ZuvoVideo *video);  /* removes them */
void ZuvoVideoFeedSound(ZuvoVideo *video);    /* moves decoded sound to the outputs */
void ZuvoVideoPause(ZuvoVideo *video);        /* pauses before close */
void ZuvoFreeTempLines(void);                 /* the blit driver's temporary line pair */

#ifdef __cplusplus
}
#endif

#endif
