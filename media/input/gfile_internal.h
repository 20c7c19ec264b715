/* Inside the generic input: the reader seams, the probe steps and the helpers that opening,
 * lists and the readers share.  Internal to olmutil. */
#ifndef ZUVO_MEDIA_INPUT_GFILE_INTERNAL_H
#define ZUVO_MEDIA_INPUT_GFILE_INTERNAL_H

#include <stdint.h>

#include "media/input/gfile.h"

/* Rate of stills, sound-only inputs, and of readers whose file gives a rate of 0. */
#define GFILE_DEFAULT_RATE 15u
/* Largest scaled or window side; larger sizes are refused. */
#define GFILE_MAX_SIDE 65536u
/* Default last frame of the range, and of a list entry or sequence. */
#define GFILE_LAST_FRAME 0xFFFFFFu
#define GFILE_LIST_LAST 0x3FFFFFFF
/* Lists opened inside lists, at most. */
#define GFILE_MAX_NESTING 8

/* What the probe of one reader kind found. */
typedef enum GFileProbeResult {
  GFILE_PROBE_NONE = 0,       /* not this kind: probing goes on */
  GFILE_PROBE_OPENED,         /* opened: the reader and its fields are in the record */
  GFILE_PROBE_FAILED,         /* the open fails; the probe has told the callback why */
  GFILE_PROBE_TO_SOUND,       /* go on with the sound-only probe */
  GFILE_PROBE_TO_QUICKTIME    /* go on with the QuickTime movie probe */
} GFileProbeResult;

/* The name being probed and the arguments that probes look at. */
typedef struct GFileProbeInput {
  const char *name;        /* as given */
  int has_extension;
  uint32_t flags;
  int32_t playback_num, playback_den;
} GFileProbeInput;

typedef GFileProbeResult (*GFileProbeFn)(GFile *g, const GFileProbeInput *in);

/* One reader kind: its type code and how it lets go of the record's reader fields.  close
 * frees the reader and its frame memory; rewind goes back to the first frame (null: the
 * frame side repositions it).  A reader not built yet has probes that find nothing. */
typedef struct GFileReaderOps {
  uint32_t type;
  void (*close)(GFile *g);
  void (*rewind)(GFile *g);
} GFileReaderOps;

extern const GFileReaderOps GFileZuvoReader;
extern const GFileReaderOps GFileVantorReader;
extern const GFileReaderOps GFileRawbReader;
extern const GFileReaderOps GFileAviReader;
extern const GFileReaderOps GFileStillReader;
extern const GFileReaderOps GFileFlicReader;
extern const GFileReaderOps GFileQuickTimeReader;
extern const GFileReaderOps GFileRlaReader;
extern const GFileReaderOps GFileSoundReader;

/* The reader of a type code (codes below GFILE_TYPE_AVI: stills); null for a list or none. */
const GFileReaderOps *GFileReaderOf(uint32_t type);

/* Probes, in the order GFileOpen runs them. */
GFileProbeResult GFileProbeWave(GFile *g, const GFileProbeInput *in);
GFileProbeResult GFileProbeFlic(GFile *g, const GFileProbeInput *in);
GFileProbeResult GFileProbeVantor(GFile *g, const GFileProbeInput *in);
GFileProbeResult GFileProbeZuvo(GFile *g, const GFileProbeInput *in);
GFileProbeResult GFileProbeAppended(GFile *g, const GFileProbeInput *in);
GFileProbeResult GFileProbeRla(GFile *g, const GFileProbeInput *in);
GFileProbeResult GFileProbeBmp(GFile *g, const GFileProbeInput *in);
GFileProbeResult GFileProbePcx(GFile *g, const GFileProbeInput *in);
GFileProbeResult GFileProbeTga(GFile *g, const GFileProbeInput *in);
GFileProbeResult GFileProbeQuickTimeAlpha(GFile *g, const GFileProbeInput *in);
GFileProbeResult GFileProbePng(GFile *g, const GFileProbeInput *in);
GFileProbeResult GFileProbeAvi(GFile *g, const GFileProbeInput *in);
GFileProbeResult GFileProbeTiff(GFile *g, const GFileProbeInput *in);
GFileProbeResult GFileProbeJpeg(GFile *g, const GFileProbeInput *in);
GFileProbeResult GFileProbeQuickTime(GFile *g, const GFileProbeInput *in);
GFileProbeResult GFileProbeGif(GFile *g, const GFileProbeInput *in);
GFileProbeResult GFileProbeSound(GFile *g, const GFileProbeInput *in);
GFileProbeResult GFileProbeRawb(GFile *g, const GFileProbeInput *in);

/* Movies inside a program file opened by descriptor (fd at the movie's first byte), for the
 * appended-movie probe: fill the record like the named probes.  Nonzero when opened. */
int GFileOpenVantorAt(GFile *g, int fd);
int GFileOpenZuvoAt(GFile *g, int fd);

/* Name helpers.  GFileProbeName puts into out the name as a probe tries it: the name as
 * given when it has an extension, else the name with ext; 0 when that does not fit the name
 * field.  GFileExists tells whether a file of that name opens for reading. */
int GFileProbeName(char out[GFILE_NAME_SIZE], const GFileProbeInput *in, const char *ext);
int GFileExists(const char *name);
/* The extension of name equals ext (".xyz"), in any case. */
int GFileExtensionIs(const char *name, const char *ext);
/* Copies text into a field of size bytes; 0 (and nothing copied) when it does not fit. */
int GFileCopyName(char *field, uint32_t size, const char *text);

/* Sets the type code and type name. */
void GFileSetType(GFile *g, uint32_t type, const char *type_name);
/* Source rate from a pair (0 in either: the default rate), reduced. */
void GFileSetSourceRate(GFile *g, uint32_t num, uint32_t den);

/* Sends text (formatted with one %s argument when arg is not null) to the callback; returns
 * the low byte of its result, 0 without a callback. */
int GFileMessage(MessageCallback callback, int kind, const char *format, const char *arg);

/* Lists and sequences.  GFileListNext puts the next entry into name (GFILE_ENTRY_SIZE bytes)
 * with its first and last frame: 1 when it came from a number sequence or a repeat, 0 for
 * an entry of the list (an empty name ends the pass), -1 for a list line that cannot be an
 * entry (the name holds the line). */
int GFileListNext(char *name, GFile *g, int32_t *first, int32_t *last);
/* Gathers the list's entries into the record (step of GFileOpen): 1 done, 0 the open fails. */
int GFileGatherList(GFile *g);
/* Clears the sequence and repeat state, and sets the list file back to its start. */
void GFileListRewind(GFile *g);

/* GFileOpen's common tail from the frame range on: 1 done, 0 refused (reported). */
typedef struct GFileTailArgs {
  int32_t x_offset, y_offset, window_width, window_height, first_frame, last_frame;
  uint32_t flags;
} GFileTailArgs;
int GFileCommonTail(GFile *g, const GFileTailArgs *args);

/* The size and placement rules, as pure functions. */
/* Scaled size of a w x h source from the width and height arguments and the halving flags;
 * 0 when a side would exceed GFILE_MAX_SIDE. */
int GFileScaledSize(int32_t width_arg, int32_t height_arg, uint32_t flags, uint32_t w, uint32_t h,
                    uint32_t *out_w, uint32_t *out_h);
/* Placement of a picture of size `picture` at offset in a window of size `window` along one
 * axis. */
typedef struct GFilePlacement {
  uint32_t crop;
  uint32_t visible;
  uint32_t far_margin;   /* right or bottom */
  int32_t near_margin;   /* left or top: 0 or negative */
} GFilePlacement;
GFilePlacement GFilePlace(int32_t offset, uint32_t window, uint32_t picture);

#endif
