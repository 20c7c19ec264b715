/* Sound sources: one record over anything that carries sound (WAVE and headerless PCM files,
 * list files and numbered sequences of sound files, Vantor and Zuvo movies, AVI files,
 * QuickTime movies), cut to a start and an end and delivered as PCM in a format fixed at open.
 *
 * SFileOpen probes the name, picks one sound track, applies the cut and chooses the output
 * format; SFileGet delivers the sound converted to the output rate, sample width and channel
 * count; SFileReset rewinds to the start of the cut; SFileClose frees everything.
 * SFileCommandLine turns the sound switches of a command line into SFileOpen's arguments.
 *
 * The record is public: callers read the name, the output format and the total length from it.
 * Numbers are 32-bit unless stated; pointers are native.  One thread at a time per record.
 * Compiles as C and as C++. */
#ifndef ZUVO_MEDIA_SOUND_SFILE_H
#define ZUVO_MEDIA_SOUND_SFILE_H

#include <stdint.h>

#include "media/olm_message.h"
#include "platform/export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SFILE_NAME_SIZE 128
#define SFILE_ENTRY_SIZE 256

/* Kinds of source (the kind field). */
enum {
  SFILE_KIND_WAVE = 1, /* WAVE or headerless PCM */
  SFILE_KIND_VANTOR = 2,
  SFILE_KIND_AVI = 3,
  SFILE_KIND_LIST = 4,
  SFILE_KIND_QUICKTIME = 5,
  SFILE_KIND_ZUVO = 6
};

/* Raw type word of SFileOpen: the file is headerless PCM of this format. */
#define SFILE_RAW_STEREO 0x1u
#define SFILE_RAW_16BIT 0x2u
#define SFILE_RAW_RATE_SHIFT 3

struct AVISTREAM;
struct OLMFile;
struct QTSFile;
struct SFileNumbers;
struct Vant;
struct ZuvoExtractTrack;
struct ZuvoVideo;

typedef struct SFile {
  char name[SFILE_NAME_SIZE];      /* the name as finally opened */
  char type_name[SFILE_NAME_SIZE]; /* "List", "Wave", "Vantor", "AVI", "QuickTime" or empty */
  uint32_t ended;                  /* the last sample frame has been delivered */
  uint32_t output_rate;            /* what SFileGet delivers */
  uint32_t output_bits;            /* 8 or 16 */
  uint32_t output_channels;        /* 1 or 2 */
  uint32_t output_bytes_per_frame;
  uint64_t output_frames;          /* output sample frames produced in this pass */
  uint32_t source_rate;            /* the track as read */
  uint32_t source_bits;
  uint32_t source_channels;
  uint32_t source_bytes_per_frame;
  uint64_t source_frames;          /* source sample frames fetched in this pass */
  uint8_t *block;                  /* raw source bytes, allocated on the first fetch */
  uint8_t *block_end;
  uint8_t *block_read;
  uint32_t block_size;
  uint32_t vantor_track_bit;       /* 0x2000 << track, as VantReadTrackSound takes it */
  uint32_t kind;                   /* SFILE_KIND_* */
  int32_t next_left, next_right;   /* raising the rate: the upcoming source sample */
  int32_t accum_left, accum_right; /* raising the rate: the interpolated value, 1/1024 units */
  int32_t step_left, step_right;   /* raising the rate: the step, 1/1024 units */
  MessageCallback callback;        /* may be null */
  uint64_t remaining;              /* source bytes (a list: output bytes) still to deliver */
  uint64_t total;                  /* the length of the cut sound, in the same unit */
  struct OLMFile *file;            /* WAVE or raw */
  uint64_t data_start;             /* WAVE or raw: file position of the first byte delivered */
  int program_file;                /* descriptor of a program file with a movie appended, -1 none */
  struct Vant *vantor;
  struct ZuvoVideo *zuvo;
  struct ZuvoExtractTrack *zuvo_track;
  uint64_t skip;                   /* bytes still to throw away before the first delivered byte */
  uint64_t initial_skip;           /* the skip as set at open, restored by SFileReset */
  struct OLMFile *list_file;
  struct SFile *member;            /* the list entry being played */
  char number_pattern[SFILE_NAME_SIZE]; /* a name with '?' placeholders being enumerated */
  uint32_t next_number;            /* the next number to insert */
  uint32_t end_number;             /* the last number + 1 (0: no range) */
  struct AVISTREAM *avi_stream;
  int32_t avi_start;               /* the stream's first sample */
  int32_t avi_position;            /* next sample, relative to the stream start */
  int32_t avi_first_position;      /* its value after the start cut */
  struct QTSFile *quicktime;
  uint32_t quicktime_start;        /* start time in milliseconds */
  int32_t repeat_count;            /* further plays of the remembered list entry */
  char remembered_entry[SFILE_ENTRY_SIZE];
  int32_t remembered_start, remembered_end; /* its /S and /E values */
  /* kept by the reader besides the fields above */
  uint32_t source_done;            /* the reader has handed out its last source frame */
  uint32_t held;                   /* raising the rate: the last source frame was held once */
  uint32_t open_end;               /* the total is an estimate: read to the movie's last frame */
  struct SFileNumbers *numbers;    /* a long number range: the numbers that name a file */
  const struct SFile *outer;       /* the list whose member this source is, or null */
} SFile;

/* rate: output rate in Hz, 0 = the source's.  bits: 8 or 16, else the source's.  channels: 1
 * or 2, else the source's.  start, end: 0 = none; n > 0 milliseconds; -n frame n (1-based) of
 * a source with frames, else n milliseconds.  track: Vantor 1..7 (0 = the first with sound),
 * Zuvo and AVI the index from 0, QuickTime the 1-based audible track (0 = 1).  raw_type: 0 =
 * probe; else headerless PCM of SFILE_RAW_* with the rate from bit 3 up.  skip_high, skip_low:
 * the upper and lower 32 bits of the bytes left out at the start of a raw file.  Null on
 * failure (the reason goes to callback, kind 2). */
ZUVO_EXPORT(OLM) SFile *SFileOpen(const char *name, uint32_t rate, uint32_t bits, uint32_t channels,
                                  int32_t start, int32_t end, uint32_t track, uint32_t raw_type,
                                  uint32_t skip_low, uint32_t skip_high, MessageCallback callback);
/* Writes at most bytes (rounded down to whole output sample frames) of converted sound:
 * interleaved PCM at output_rate Hz, 8-bit unsigned or 16-bit signed little-endian samples;
 * returns the bytes written, 0 once ended. */
ZUVO_EXPORT(OLM) uint32_t SFileGet(SFile *sfile, void *buffer, uint32_t bytes);
/* Back to the start of the cut sound. */
ZUVO_EXPORT(OLM) void SFileReset(SFile *sfile);
/* Closes whatever the source holds and frees the record; null is ignored. */
ZUVO_EXPORT(OLM) void SFileClose(SFile *sfile);
/* Reads /R /C /B /S /E /T /Y (with /D and /K after a /Y of 1..5) out of the command line,
 * removing them, into SFileOpen's arguments in its units; every pointer may be null. */
ZUVO_EXPORT(OLM) void SFileCommandLine(char *command_line, uint32_t *rate, uint32_t *bits,
                                       uint32_t *channels, int32_t *start, int32_t *end,
                                       uint32_t *track, uint32_t *raw_type, uint32_t *skip);

#ifdef __cplusplus
}
#endif

#endif
